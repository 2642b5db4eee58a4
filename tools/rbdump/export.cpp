// export: chooses where each selected table goes (standard output, one file, a folder or a
// name pattern), then streams the database once, writing each table as it arrives and
// stopping after the last chosen one.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "commands.h"
#include "output_file.h"
#include "session.h"

namespace rbdump {

namespace {

constexpr const char *kTablePlaceholder = "{table}";

// The formats one file can hold several tables in. Standard output takes several tables
// in every format but sqlite: CSV and TSV as blocks, JSON Lines one table after another.
bool HoldsSeveralTables(Format format) {
    return format == Format::kJson || format == Format::kSql || format == Format::kSqlite;
}

const char *Extension(Format format) {
    switch (format) {
        case Format::kCsv: return ".csv";
        case Format::kTsv: return ".tsv";
        case Format::kJson: return ".json";
        case Format::kJsonLines: return ".jsonl";
        case Format::kSql: return ".sql";
        case Format::kSqlite: return ".sqlite";
    }
    return "";
}

namespace fs = std::filesystem;

bool IsDirectory(const std::string &path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// A table name as a file name: no folder separators, no control characters, not "." or "..".
std::string FileNameFor(const std::string &table) {
    std::string name = Printable(table);
    for (char &c : name)
        if (c == '/' || c == '\\' || c == '?') c = '_';
    if (name == "." || name == "..") name = "_";
    return name;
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

OutputPlan PlanPerTable(const std::string &output, Format format,
                        const std::vector<const TableInfo *> &chosen) {
    const bool pattern = output.find(kTablePlaceholder) != std::string::npos;
    std::error_code error;
    if (!pattern && !IsDirectory(output) && !fs::create_directory(output, error))
        Fail(ExitCode::kOutput, output + ": cannot make the folder: " +
                                    std::strerror(error ? error.value() : EEXIST));
    OutputPlan plan;
    plan.perTable = true;
    UniqueNames taken;
    for (const TableInfo *table : chosen) {
        const std::string name = taken.Claim(FileNameFor(table->name), "TABLE");
        if (!pattern) {
            plan.paths.push_back((output.back() == '/' ? output : output + "/") + name +
                                 Extension(format));
            continue;
        }
        std::string path = output;
        for (size_t at; (at = path.find(kTablePlaceholder)) != std::string::npos;)
            path.replace(at, std::strlen(kTablePlaceholder), name);
        plan.paths.push_back(path);
    }
    return plan;
}

OutputPlan PlanOutputs(const std::string &output, Format format,
                       const std::vector<const TableInfo *> &chosen) {
    if (output.empty() || output == kStandardOutputName) {
        if (format == Format::kSqlite)
            Fail(ExitCode::kUsage, "--format sqlite writes a database file: give it with -o FILE");
        return {};
    }
    if (output.find(kTablePlaceholder) != std::string::npos || output.back() == '/' ||
        IsDirectory(output))
        return PlanPerTable(output, format, chosen);
    if (chosen.size() > 1 && !HoldsSeveralTables(format))
        Fail(ExitCode::kUsage, "the database has " + TableCountText(chosen) + " and " + output +
                                   " is one file: give a folder (-o " + output +
                                   "/) or a pattern (-o '" + output + "-{table}" +
                                   Extension(format) + "')");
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
    // `path` empty = standard output. SQLite writes through the library, not a buffer, into
    // a database file of its own.
    Destination(const std::string &path, bool buffered) {
        const OutputTarget target = path.empty() ? OutputTarget{} : ResolveOutputTarget(path);
        if (target.direct && !buffered)
            Fail(ExitCode::kUsage, path + ": is not a regular file, and --format sqlite writes "
                                          "a database file: give a file name");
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

    OutputBuffer &buffer() { return *buffer_; }
    const std::string &temporaryPath() const { return file_->temporaryPath(); }
    const std::string &target() const { return file_->target(); }

    void Complete() {
        if (buffer_) buffer_->Flush();
        if (file_) file_->Commit();
        if (direct_) direct_->Close();
    }

private:
    std::unique_ptr<AtomicFile> file_;
    std::unique_ptr<DirectFile> direct_;
    std::unique_ptr<OutputBuffer> buffer_;
};

using WriterFactory = std::function<std::unique_ptr<FormatWriter>(Destination &, bool keyed)>;

WriterFactory FactoryFor(const ExportOptions &options, ValueFormatter &values) {
    DelimitedOptions delimited = options.delimited;
    if (!options.lineEndGiven) delimited.lineEnd = options.format == Format::kCsv ? "\r\n" : "\n";
    const SqlDialect dialect = options.dialect;
    switch (options.format) {
        case Format::kCsv:
            return [&values, delimited](Destination &d, bool) {
                return MakeCsvWriter(d.buffer(), values, delimited);
            };
        case Format::kTsv:
            return [&values, delimited](Destination &d, bool) {
                return MakeTsvWriter(d.buffer(), values, delimited);
            };
        case Format::kJson:
            return [&values](Destination &d, bool keyed) {
                return MakeJsonWriter(d.buffer(), values, keyed);
            };
        case Format::kJsonLines:
            return
                [&values](Destination &d, bool) { return MakeJsonLinesWriter(d.buffer(), values); };
        case Format::kSql:
            return [&values, dialect](Destination &d, bool) {
                return MakeSqlWriter(d.buffer(), values, dialect);
            };
        case Format::kSqlite:
            return [&values](Destination &d, bool) {
                return MakeSqliteWriter(d.temporaryPath(), d.target(), values);
            };
    }
    return {};
}

// Sends the chosen tables, which arrive in catalog order, to their writers, row by row.
// The per-table setup the writers share (the value formatter's table) is done here, once.
class ExportSink final : public rbhost::BatchConsumer {
public:
    ExportSink(const OutputPlan &plan, size_t tableCount, Format format, ValueFormatter &values,
               WriterFactory factory)
        : plan_(plan),
          buffered_(format != Format::kSqlite),
          values_(values),
          factory_(std::move(factory)) {
        if (plan_.perTable) return;
        destination_ = std::make_unique<Destination>(plan_.single, buffered_);
        writer_ = factory_(*destination_, tableCount > 1);
    }

    void BeginTable(const TableInfo &table) override {
        if (plan_.perTable) {
            destination_ = std::make_unique<Destination>(plan_.paths[slot_++], buffered_);
            writer_ = factory_(*destination_, false);
        }
        values_.BeginTable(table);
        writer_->BeginTable(table);
    }

    void Rows(const rbhost::RowBatch &batch) override {
        const size_t columns = batch.columns.size();
        for (size_t row = 0; row < batch.rows; ++row) {
            for (size_t column = 0; column < columns; ++column)
                writer_->Cell(column, batch.Cell(column, row));
            writer_->EndRecord();
        }
    }

    void EndTable(const rbhost::TableResult &) override {
        writer_->EndTable();
        if (plan_.perTable) Complete();
    }

    void Finish() {
        if (!plan_.perTable) Complete();
    }

private:
    void Complete() {
        writer_->Finish();
        writer_.reset();
        destination_->Complete();
        destination_.reset();
    }

    const OutputPlan &plan_;
    bool buffered_;
    ValueFormatter &values_;
    WriterFactory factory_;
    size_t slot_ = 0;  // the next per-table path
    std::unique_ptr<Destination> destination_;
    std::unique_ptr<FormatWriter> writer_;
};

}  // namespace

ExitCode RunExport(const CommonOptions &common, const ExportOptions &options) {
    const Session session(common);
    const std::vector<TableInfo> &catalog = session.catalog();
    const std::vector<size_t> chosen = SelectTables(catalog, common.tables, session.paths.dataFile);
    std::vector<const TableInfo *> chosenTables;
    for (size_t index : chosen) chosenTables.push_back(&catalog[index]);
    const OutputPlan plan = PlanOutputs(options.output, options.format, chosenTables);
    RefuseDatabaseFiles(plan, session.paths);

    ValueFormatter values(options.values);
    ExportSink sink(plan, chosen.size(), options.format, values, FactoryFor(options, values));
    const StreamReport report = StreamTables(session, chosen, rbhost::CellDelivery::kDecoded, sink);
    sink.Finish();
    return ReportProblems(session, report, values.notes(), "exported");
}

}  // namespace rbdump
