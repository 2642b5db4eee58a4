// export: chooses where each selected table goes (standard output, one file, a folder or a
// name pattern), then streams the chosen tables on the workers: each file of one table is
// written by the worker that reads it; a single output is written in catalog order, by the
// one stream when there is one worker, else by the calling thread from the bytes the
// workers format.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "commands.h"
#include "ordered_hand_over.h"
#include "output_file.h"
#include "output_names.h"
#include "session.h"
#include "workers.h"

namespace rbdump {

namespace {

constexpr const char *kTablePlaceholder = "{table}";

// The dialect of the engine whose rules the export's names and dates follow, if any.
std::optional<SqlDialect> EngineOf(const ExportOptions &options) {
    switch (FormatOf(options.format).engine) {
        case Engine::kNone:
        case Engine::kParquet: break;
        case Engine::kSqlite: return SqlDialect::kSqlite;
        case Engine::kSqlDialect: return options.dialect;
    }
    return std::nullopt;
}

NameRules RulesFor(const ExportOptions &options) {
    const std::optional<SqlDialect> engine = EngineOf(options);
    return engine ? NameRulesFor(*engine, options.postgres) : NameRules::kAsListed;
}

namespace fs = std::filesystem;

bool IsDirectory(const std::string &path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Where each chosen table is written. With perTable, one path per chosen table; otherwise
// `single`, where empty means standard output.
struct OutputPlan {
    bool perTable = false;
    std::string single;
    std::vector<std::string> paths;
};

std::string TableCountText(const std::vector<const TableInfo *> &chosen) {
    std::string names;
    for (const TableInfo *table : chosen) names += (names.empty() ? "" : ", ") + table->name;
    return std::to_string(chosen.size()) + " tables (" + Escaped(names) + ")";
}

// `pattern` with each {table} replaced by `name`, in one pass: a name that holds {table}
// itself stays as it is.
std::string Substituted(const std::string &pattern, const std::string &name) {
    std::string path;
    size_t from = 0;
    for (size_t at; (at = pattern.find(kTablePlaceholder, from)) != std::string::npos;
         from = at + std::strlen(kTablePlaceholder))
        path.append(pattern, from, at - from).append(name);
    return path.append(pattern, from);
}

// The folders the files go to are made here, before any table is read: the folder given,
// or each folder a pattern names.
OutputPlan PlanPerTable(const std::string &output, const FormatRow &format,
                        const std::vector<const TableInfo *> &chosen) {
    const bool pattern = output.find(kTablePlaceholder) != std::string::npos;
    if (!pattern) MakeFolder(output);
    OutputPlan plan;
    plan.perTable = true;
    for (const std::string &name : FileNamesFor(chosen)) {
        if (!pattern) {
            plan.paths.push_back((output.back() == '/' ? output : output + "/") + name +
                                 format.extension);
            continue;
        }
        plan.paths.push_back(Substituted(output, name));
        const std::string folder = fs::path(plan.paths.back()).parent_path().string();
        if (!folder.empty()) MakeFolder(folder);
    }
    return plan;
}

OutputPlan PlanOutputs(const std::string &output, const FormatRow &format,
                       const std::vector<const TableInfo *> &chosen) {
    if (output.empty() || output == kStandardOutputName) {
        if (format.ownFile != nullptr)
            Fail(ExitCode::kUsage, std::string("--format ") + format.name + " writes " +
                                       format.ownFile + ": give it with -o FILE");
        if (chosen.size() > 1 && !format.severalTables)
            Fail(ExitCode::kUsage, std::string(format.shownName) + " holds one table, not " +
                                       TableCountText(chosen) +
                                       ": name one table (export DB TABLE), or write one file "
                                       "per table with -o DIR/");
        return {};
    }
    if (output.find(kTablePlaceholder) != std::string::npos || output.back() == '/' ||
        IsDirectory(output))
        return PlanPerTable(output, format, chosen);
    if (chosen.size() > 1 && !format.severalTables)
        Fail(ExitCode::kUsage, "the database has " + TableCountText(chosen) + " and " + output +
                                   " is one file: give a folder (-o " + output +
                                   "/) or a pattern (-o '" + output + "-{table}" +
                                   format.extension + "')");
    OutputPlan plan;
    plan.single = output;
    return plan;
}

bool SameFile(const std::string &a, const std::string &b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// An output that would replace one of the database's own files is refused before any work.
void RefuseDatabaseFiles(const OutputPlan &plan, const rbhost::DatabasePaths &database) {
    std::vector<std::string> outputs = plan.paths;
    if (!plan.single.empty()) outputs.push_back(plan.single);
    for (const std::string &output : outputs)
        for (const std::string &input : {database.dataFile, database.schemaFile})
            if (SameFile(output, input))
                Fail(ExitCode::kUsage, output +
                                           ": is a file of the database being read; "
                                           "choose another output");
}

// One output document: standard output, a regular file that appears only when complete,
// or a file that is not a regular one, written directly.
class Destination {
public:
    // `path` empty = standard output. A format whose library writes the file itself (SQLite)
    // writes it under the temporary name, not through a buffer.
    Destination(const std::string &path, const FormatRow &format) {
        const OutputTarget target = path.empty() ? OutputTarget{} : ResolveOutputTarget(path);
        const bool buffered = format.ownFile == nullptr;
        if (target.direct && !buffered)
            Fail(ExitCode::kUsage, path + ": is not a regular file, and --format " + format.name +
                                       " writes " + format.ownFile + ": give a file name");
        int fd = 1;
        if (target.direct) {
            direct_ = std::make_unique<DirectFile>(target.path);
            fd = direct_->fd();
        } else if (!path.empty()) {
            file_ = std::make_unique<AtomicFile>(target.path);
            if (!buffered) file_->CloseDescriptor();
            fd = file_->fd();
        }
        if (buffered)
            buffer_ = std::make_unique<OutputBuffer>(fd, path.empty() ? "standard output" : path);
    }

    // What the writer writes: the buffer, or else the file under its temporary name.
    Document document() const {
        if (buffer_) return {buffer_.get(), {}, {}};
        return {nullptr, file_->temporaryPath(), file_->target()};
    }

    // Writes out what is buffered and closes the file; Commit then puts it in place.
    void Close() {
        if (buffer_) buffer_->Flush();
        buffer_.reset();
        if (file_) file_->Close();
    }
    void Commit() {
        if (file_) file_->Commit();
        if (direct_) direct_->Close();
    }
    // The regular file a commit put in place; empty for standard output and other files.
    std::string committedPath() const { return file_ ? file_->target() : std::string(); }

private:
    std::unique_ptr<AtomicFile> file_;
    std::unique_ptr<DirectFile> direct_;
    std::unique_ptr<OutputBuffer> buffer_;
};

// Sends the chosen tables, which arrive in catalog order, to their writers under their
// output names, batch by batch. The per-table setup the writers share (the value
// formatter's table) is done here, once.
class ExportSink final : public rbhost::BatchConsumer {
public:
    ExportSink(const OutputPlan &plan, std::vector<OutputNames> names,
               const ExportOptions &options, ValueFormatter &values)
        : plan_(plan),
          names_(std::move(names)),
          format_(FormatOf(options.format)),
          options_(options),
          values_(values) {
        if (plan_.perTable) return;
        Open(plan_.single, names_.size() > 1);
    }

    void BeginTable(const TableInfo &table) override {
        if (plan_.perTable) Open(plan_.paths[slot_], false);
        table_ = Renamed(table, names_[slot_++]);
        values_.BeginTable(table_);
        writer_->BeginTable(table_);
    }

    void Rows(rbhost::RowBatch &batch) override { writer_->Rows(batch); }

    void EndTable(const rbhost::TableResult &result) override {
        writer_->EndTable(result);
        values_.EndTable(result);
        if (plan_.perTable) Complete();
    }

    // Completes the single output.
    void Finish() {
        if (!plan_.perTable) Complete();
    }

    // The regular file of a table of its own put in place; empty before (or for others).
    const std::string &completedFile() const { return completedFile_; }

private:
    void Open(const std::string &path, bool severalTables) {
        destination_ = std::make_unique<Destination>(path, format_);
        writer_ = format_.make(destination_->document(), values_, options_, severalTables);
    }

    void Complete() {
        writer_->Finish();
        writer_.reset();
        destination_->Close();
        destination_->Commit();
        completedFile_ = destination_->committedPath();
        destination_.reset();
    }

    const OutputPlan &plan_;
    std::vector<OutputNames> names_;  // per chosen table
    const FormatRow &format_;
    const WriterOptions &options_;
    ValueFormatter &values_;
    size_t slot_ = 0;  // the next chosen table
    TableInfo table_;  // the table being written, under its output names
    std::unique_ptr<Destination> destination_;
    std::unique_ptr<FormatWriter> writer_;
    std::string completedFile_;
};

// An ExportSink with the value formatter it writes with, whose notes are the output's.
struct Writing {
    Writing(const OutputPlan &plan, std::vector<OutputNames> names, const ExportOptions &options)
        : values(options.values), sink(plan, std::move(names), options, values) {}

    ValueFormatter values;
    ExportSink sink;
};

// One chosen table written to a file of its own, with a value formatter of its own, so that
// the workers share nothing while they write.
struct TableFile {
    TableFile(const OutputPlan &whole, size_t slot, const OutputNames &names,
              const ExportOptions &options)
        : plan{true, {}, {whole.paths[slot]}}, writing(plan, {names}, options) {}

    OutputPlan plan;
    Writing writing;
};

// Stops a table of its own file once a table before it has failed: a run on one thread
// would never have come to it.
class StopsWithRun final : public rbhost::BatchConsumer {
public:
    StopsWithRun(rbhost::BatchConsumer &sink, const SlotQueue &queue, size_t slot)
        : sink_(sink), queue_(queue), slot_(slot) {}
    void BeginTable(const TableInfo &table) override { sink_.BeginTable(table); }
    void Rows(rbhost::RowBatch &batch) override {
        if (queue_.FailedBefore(slot_)) throw Stopped{};
        sink_.Rows(batch);
    }
    void EndTable(const rbhost::TableResult &result) override { sink_.EndTable(result); }

private:
    rbhost::BatchConsumer &sink_;
    const SlotQueue &queue_;
    size_t slot_;
};

struct ExportRun {
    const Session &session;
    const std::vector<size_t> &chosen;
    const OutputPlan &plan;
    std::vector<OutputNames> names;
    const ExportOptions &options;
    size_t workers;
    std::vector<std::vector<size_t>> columns;  // per chosen table (--columns); empty = all
    rbhost::StreamOptions stream;
};

// The streams' options: PostgreSQL's SQL and Parquet hold ISO dates to the range of their
// date types, and the dates outside come as nulls, counted.
rbhost::StreamOptions StreamOptionsFor(const ExportOptions &options) {
    rbhost::StreamOptions stream;
    if (options.values.dates != DateStyle::kIso) return stream;
    if (EngineOf(options) == SqlDialect::kPostgres) stream.dates = rbhost::kPostgresDates;
    if (FormatOf(options.format).engine == Engine::kParquet)
        stream.dates = rbparquet::kParquetDates;
    return stream;
}

// Parquet holds no table without columns: such a table is left out of its export, with a
// note, before any output is planned.
void LeaveOutTablesWithoutColumns(ChosenTables &chosen, const ExportOptions &options) {
    const FormatRow &format = FormatOf(options.format);
    if (format.engine != Engine::kParquet) return;
    for (size_t slot = chosen.tables.size(); slot-- > 0;) {
        if (rbparquet::CanWrite(chosen.tables[slot])) continue;
        std::fprintf(stderr,
                     "rbdump: %s: note: table %s has no columns and is not exported: %s holds "
                     "no table without them\n",
                     options.sourceFile.c_str(), Escaped(chosen.tables[slot].name).c_str(),
                     format.shownName);
        chosen.positions.erase(chosen.positions.begin() + static_cast<std::ptrdiff_t>(slot));
        chosen.columns.erase(chosen.columns.begin() + static_cast<std::ptrdiff_t>(slot));
        chosen.tables.erase(chosen.tables.begin() + static_cast<std::ptrdiff_t>(slot));
        chosen.names.erase(chosen.names.begin() + static_cast<std::ptrdiff_t>(slot));
    }
}

// Removes the files of the tables after `failed` that workers completed before the failure,
// so that a failed run leaves the files of the tables before the one that failed, as one
// job does.
void RemoveFilesAfter(const std::vector<std::unique_ptr<TableFile>> &files, size_t failed) {
    for (size_t slot = failed + 1; slot < files.size(); ++slot)
        if (files[slot] && !files[slot]->writing.sink.completedFile().empty())
            unlink(files[slot]->writing.sink.completedFile().c_str());
}

// One file per table: each worker writes the tables it takes, largest first, and puts each
// file in place when its table is complete. Parquet's workers that have no table left
// compress the pages of those still writing.
StreamReport ExportFilePerTable(const ExportRun &run, ValueNotes &notes) {
    rbparquet::CompressionHelpers helpers;
    ExportOptions options = run.options;
    std::optional<IdleHelp> idle;
    if (FormatOf(options.format).engine == Engine::kParquet && run.workers > 1) {
        options.parquet.helpers = &helpers;
        idle = IdleHelp{[&] { helpers.Help(); }, [&] { helpers.Release(); }};
    }
    std::vector<std::unique_ptr<TableFile>> files(run.chosen.size());
    std::vector<std::unique_ptr<StopsWithRun>> consumers(run.chosen.size());
    SlotQueue queue(HandOutOrder(run.session, run.chosen, HandOut::kLargestFirst));
    StreamReport report;
    try {
        report = StreamTables(
            run.session, run.chosen, run.stream, run.workers, queue,
            [&](size_t slot, size_t) -> rbhost::BatchConsumer & {
                files[slot] =
                    std::make_unique<TableFile>(run.plan, slot, run.names[slot], options);
                consumers[slot] =
                    std::make_unique<StopsWithRun>(files[slot]->writing.sink, queue, slot);
                return *consumers[slot];
            },
            {}, run.columns, idle ? &*idle : nullptr);
    } catch (...) {
        RemoveFilesAfter(files, queue.failedSlot());
        throw;
    }
    for (const std::unique_ptr<TableFile> &file : files)
        AddNotes(notes, file->writing.values.notes());
    return report;
}

// One output for every table, on one thread: the tables stream one after the other.
StreamReport StreamInOrder(const ExportRun &run, ExportSink &sink, SlotQueue &queue) {
    const StreamReport report =
        StreamTables(run.session, run.chosen, run.stream, 1, queue,
                     [&sink](size_t, size_t) -> rbhost::BatchConsumer & { return sink; }, {},
                     run.columns);
    sink.Finish();
    return report;
}

// One chosen table of a single output, formatted by the worker that reads it into that
// worker's buffer of the hand-over, with a writer and a value formatter of its own: the
// writer goes on from the tables before it, and the last table's writer completes the
// document.
class FormattedTable final : public rbhost::BatchConsumer {
public:
    FormattedTable(const ExportRun &run, size_t slot, OrderedHandOver &handOver,
                   OutputBuffer &buffer)
        : values(run.options.values),
          names_(run.names[slot]),
          slot_(slot),
          last_(slot + 1 == run.chosen.size()),
          handOver_(handOver),
          buffer_(buffer),
          writer_(FormatOf(run.options.format)
                      .make({&buffer, {}, {}}, values, run.options, run.chosen.size() > 1)) {
        writer_->FollowTables(slot);
    }

    void BeginTable(const TableInfo &table) override {
        table_ = Renamed(table, names_);
        values.BeginTable(table_);
        writer_->BeginTable(table_);
    }
    void Rows(rbhost::RowBatch &batch) override { writer_->Rows(batch); }
    void EndTable(const rbhost::TableResult &result) override {
        writer_->EndTable(result);
        values.EndTable(result);
        if (last_) writer_->Finish();
        buffer_.Flush();
        handOver_.EndTable(slot_);
    }

    ValueFormatter values;

private:
    OutputNames names_;
    size_t slot_;
    bool last_;
    OrderedHandOver &handOver_;
    OutputBuffer &buffer_;
    TableInfo table_;  // under its output names
    std::unique_ptr<FormatWriter> writer_;
};

// One output for every table, read and formatted by several workers: the calling thread
// writes the tables' bytes in catalog order as they come in.
StreamReport StreamFromWorkers(const ExportRun &run, ValueNotes &notes) {
    Destination destination(run.plan.single, FormatOf(run.options.format));
    SlotQueue queue(HandOutOrder(run.session, run.chosen, HandOut::kCatalogOrder));
    OrderedHandOver handOver(run.chosen.size(), run.workers, queue);
    std::vector<std::unique_ptr<FormattedTable>> tables(run.chosen.size());
    const auto write = [&] {
        size_t slot = 0;
        try {
            handOver.Drain(*destination.document().buffer, slot);
            destination.Close();
            destination.Commit();
        } catch (const Stopped &) {
        } catch (...) {
            queue.Fail(slot, std::current_exception());
        }
    };
    const StreamReport report = StreamTables(
        run.session, run.chosen, run.stream, run.workers, queue,
        [&](size_t slot, size_t worker) -> rbhost::BatchConsumer & {
            tables[slot] = std::make_unique<FormattedTable>(run, slot, handOver,
                                                            handOver.BufferFor(slot, worker));
            return *tables[slot];
        },
        write, run.columns);
    for (const std::unique_ptr<FormattedTable> &table : tables) AddNotes(notes, table->values.notes());
    return report;
}

// One output for every table, written in catalog order. SQLite's one connection takes the
// rows no faster from workers than from its own stream, so its file is written by one.
StreamReport ExportOneOutput(const ExportRun &run, ValueNotes &notes) {
    if (run.workers > 1 && FormatOf(run.options.format).ownFile == nullptr)
        return StreamFromWorkers(run, notes);
    Writing writing(run.plan, run.names, run.options);
    SlotQueue queue(HandOutOrder(run.session, run.chosen, HandOut::kCatalogOrder));
    const StreamReport report = StreamInOrder(run, writing.sink, queue);
    notes = writing.values.notes();
    return report;
}

}  // namespace

ExitCode RunExport(const CommonOptions &common, const ExportOptions &typed) {
    const Session session(common);
    ExportOptions options = typed;
    options.sourceFile = session.paths().dataFile;
    // The outputs are named and planned from the tables as their streams describe them.
    ChosenTables chosen = ChooseTables(session, common.tables, RulesFor(options), options.columns);
    LeaveOutTablesWithoutColumns(chosen, options);
    // Every table chosen was left out: there is nothing to write.
    if (chosen.positions.empty()) return ReportLostTables(session, "exported");
    const OutputPlan plan = PlanOutputs(options.output, FormatOf(options.format), chosen.list());
    RefuseDatabaseFiles(plan, session.paths());

    NoteRenames(session.paths().dataFile, chosen.renames);
    const ExportRun run{session, chosen.positions, plan, std::move(chosen.names), options,
                        WorkerCount(session.jobs, chosen.positions.size()),
                        std::move(chosen.columns), StreamOptionsFor(options)};
    ValueNotes notes;
    const StreamReport report =
        plan.perTable ? ExportFilePerTable(run, notes) : ExportOneOutput(run, notes);
    return ReportProblems(session, report, notes, "exported");
}

}  // namespace rbdump
