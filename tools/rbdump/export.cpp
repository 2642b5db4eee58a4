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
#include "output_names.h"
#include "session.h"

namespace rbdump {

namespace {

constexpr const char *kTablePlaceholder = "{table}";

// The formats one output can hold several tables in. A CSV or TSV reader knows one table
// of one header; JSON Lines says each line's table when there are several.
bool HoldsSeveralTables(Format format) {
    return format != Format::kCsv && format != Format::kTsv;
}

const char *FormatName(Format format) {
    return format == Format::kCsv ? "CSV" : "TSV";
}

NameRules RulesFor(const ExportOptions &options) {
    if (options.format == Format::kSqlite) return NameRules::kSqlite;
    if (options.format != Format::kSql) return NameRules::kAsListed;
    return NameRulesFor(options.dialect);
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
    return std::to_string(chosen.size()) + " tables (" + Printable(names) + ")";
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
    for (const std::string &name : FileNamesFor(chosen)) {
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
    if (output.empty()) {
        if (format == Format::kSqlite)
            Fail(ExitCode::kUsage, "--format sqlite writes a database file: give it with -o FILE");
        if (chosen.size() > 1 && !HoldsSeveralTables(format))
            Fail(ExitCode::kUsage, std::string(FormatName(format)) + " holds one table, not " +
                                       TableCountText(chosen) +
                                       ": name one table (export DB TABLE), or write one file "
                                       "per table with -o DIR/");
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

// One output document: standard output or a file that appears only when complete.
class Destination {
public:
    // `path` empty = standard output. SQLite writes through the library, not a buffer.
    Destination(const std::string &path, bool buffered) {
        if (!path.empty()) file_ = std::make_unique<AtomicFile>(path);
        if (file_ && !buffered) file_->CloseDescriptor();
        if (buffered)
            buffer_ = std::make_unique<OutputBuffer>(file_ ? file_->fd() : 1,
                                                     file_ ? path : "standard output");
    }

    OutputBuffer &buffer() { return *buffer_; }
    const std::string &temporaryPath() const { return file_->temporaryPath(); }
    const std::string &target() const { return file_->target(); }

    void Complete() {
        if (buffer_) buffer_->Flush();
        if (file_) file_->Commit();
    }

private:
    std::unique_ptr<AtomicFile> file_;
    std::unique_ptr<OutputBuffer> buffer_;
};

// Makes the writer of one output; `severalTables` says that more than one table goes to it.
using WriterFactory =
    std::function<std::unique_ptr<FormatWriter>(Destination &, bool severalTables)>;

WriterFactory FactoryFor(const ExportOptions &options, ValueFormatter &values) {
    DelimitedOptions delimited = options.delimited;
    if (!options.lineEndGiven) delimited.lineEnd = options.format == Format::kCsv ? "\r\n" : "\n";
    if (!options.nullGiven && options.format == Format::kTsv) delimited.nullText = "\\N";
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
            return [&values](Destination &d, bool severalTables) {
                return MakeJsonWriter(d.buffer(), values, severalTables);
            };
        case Format::kJsonLines:
            return [&values](Destination &d, bool severalTables) {
                return MakeJsonLinesWriter(d.buffer(), values, severalTables);
            };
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

// Sends the chosen tables, which arrive in catalog order, to their writers under their
// output names, row by row. The per-table setup the writers share (the value formatter's
// table) is done here, once.
class ExportSink final : public rbhost::BatchConsumer {
public:
    ExportSink(const OutputPlan &plan, std::vector<OutputNames> names, Format format,
               ValueFormatter &values, WriterFactory factory)
        : plan_(plan),
          names_(std::move(names)),
          buffered_(format != Format::kSqlite),
          values_(values),
          factory_(std::move(factory)) {
        if (plan_.perTable) return;
        destination_ = std::make_unique<Destination>(plan_.single, buffered_);
        writer_ = factory_(*destination_, names_.size() > 1);
    }

    void BeginTable(const TableInfo &table) override {
        if (plan_.perTable) {
            destination_ = std::make_unique<Destination>(plan_.paths[slot_], buffered_);
            writer_ = factory_(*destination_, false);
        }
        table_ = Renamed(table, names_[slot_++]);
        values_.BeginTable(table_);
        writer_->BeginTable(table_);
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
        values_.EndTable();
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
    std::vector<OutputNames> names_;  // per chosen table
    bool buffered_;
    ValueFormatter &values_;
    WriterFactory factory_;
    size_t slot_ = 0;  // the next chosen table
    TableInfo table_;  // the table being written, under its output names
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

    std::vector<std::string> renames;
    std::vector<OutputNames> names = NamesFor(chosenTables, RulesFor(options), renames);
    NoteRenames(session.paths.dataFile, renames);
    ValueFormatter values(options.values);
    ExportSink sink(plan, std::move(names), options.format, values, FactoryFor(options, values));
    const StreamReport report = StreamTables(session, chosen, rbhost::CellDelivery::kDecoded, sink);
    sink.Finish();
    return ReportProblems(session, report, values.notes(), "exported");
}

}  // namespace rbdump
