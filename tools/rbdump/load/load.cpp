// load: copies the chosen tables straight into a PostgreSQL server. Connects first (a
// connection or login that fails ends the run before the database is read), checks
// --if-exists for every table before any row is sent, then streams each table through one
// binary COPY. Each table is its own transaction, or the whole run one with
// --one-transaction; a failure rolls back what its transaction held and names the table and
// the record. A damaged table is committed with the records that could be read, and a table
// that declares more columns than can be read with those that can; its comment says so. A
// signal ends the run with one line naming the tables committed, the one rolled back and
// those not loaded.
#include <chrono>
#include <cstdio>

#include "../commands.h"
#include "../output_names.h"
#include "../session.h"
#include "../workers.h"
#include "binary_copy.h"
#include "load_progress.h"
#include "postgres_connection.h"

namespace rbdump {

namespace {

// COPY data goes to libpq in chunks of about this. Small enough that the server always has
// data to parse while rbdump decodes the next chunk (1 MiB chunks left it waiting: a load of
// 1M records took about a third longer), large enough that the calls cost nothing.
constexpr size_t kSendAtBytes = 1 << 16;

// One line per table at the end of the run.
struct LoadedTable {
    std::string name;
    uint64_t records = 0;
    uint32_t recordCount = 0;
    double seconds = 0;
};

class PostgresLoader final : public rbhost::BatchConsumer {
public:
    PostgresLoader(PostgresConnection &server, const LoadOptions &options,
                   const std::vector<OutputNames> &names, ValueFormatter &values,
                   LoadProgress &progress)
        : server_(server),
          options_(options),
          names_(names),
          values_(values),
          progress_(progress),
          copy_(values) {}

    // Session settings, the schema and the --if-exists check, before any row goes out.
    void Prepare(const std::vector<TableInfo> &tables) {
        Run("SET client_encoding = 'UTF8'");
        Run("SET client_min_messages = warning");
        if (options_.oneTransaction) Run("BEGIN");
        if (!options_.names.schema.empty())
            Run("CREATE SCHEMA IF NOT EXISTS " + server_.Identifier(options_.names.schema));
        for (size_t i = 0; i < tables.size(); ++i) {
            qualified_.push_back(Qualified(names_[i].table));
            if (options_.ifExists == IfExists::kFail && Exists(qualified_.back()))
                Fail(ExitCode::kOutput, server_.shownTarget() + ": table " +
                                            Escaped(qualified_.back()) +
                                            " already exists; nothing was loaded (choose "
                                            "--if-exists replace or append)");
        }
    }

    void BeginTable(const TableInfo &table) override {
        current_ = {table.name, 0, table.recordCount, 0};
        leftOut_ = rbhost::ColumnsLeftOut(table) > 0 ? rbhost::ColumnsLeftOutText(table, "loaded")
                                                     : std::string();
        sent_ = 0;
        start_ = std::chrono::steady_clock::now();
        values_.BeginTable(table);
        progress_.Begin(slot_);
        if (!options_.oneTransaction) Run("BEGIN");
        const OutputNames &names = names_[slot_];
        if (options_.ifExists == IfExists::kReplace)
            Run("DROP TABLE IF EXISTS " + qualified_[slot_]);
        Run(CreateStatement(table, names));
        ServerError error;
        if (!server_.StartCopy("COPY " + qualified_[slot_] + ColumnList(names) +
                                   " FROM STDIN (FORMAT binary)",
                               error))
            Stop(error);
        copy_.clear();
        copy_.Header();
    }

    void Rows(rbhost::RowBatch &batch) override {
        copy_.Rows(batch);
        current_.records += batch.rows;
        if (copy_.data().size() >= kSendAtBytes) Send();
    }

    void EndTable(const rbhost::TableResult &result) override {
        copy_.Trailer();
        Send();
        ServerError error;
        if (!server_.EndCopy(error)) Stop(error);
        values_.EndTable(result);
        std::string comment;
        if (result.damaged && result.records < current_.recordCount)
            comment = std::to_string(result.records) + " of " +
                      std::to_string(current_.recordCount) + " records could be read";
        if (!leftOut_.empty()) comment += (comment.empty() ? "" : "; ") + leftOut_;
        if (!comment.empty())
            Run("COMMENT ON TABLE " + qualified_[slot_] + " IS " + server_.Literal(comment));
        if (!options_.oneTransaction) progress_.Commit(slot_ + 1, [this] { Run("COMMIT"); });
        current_.seconds = Seconds();
        loaded_.push_back(current_);
        ++slot_;
    }

    void Finish() {
        if (options_.oneTransaction) progress_.Commit(slot_, [this] { Run("COMMIT"); });
        committed_ = true;
    }

    // One line per table loaded: records loaded, the catalog's count, time.
    void Report() const {
        const bool kept = committed_ || !options_.oneTransaction;
        for (const LoadedTable &table : loaded_)
            std::fprintf(stderr, "rbdump: %s: %s %llu of %u records in %.2f s\n",
                         Escaped(table.name).c_str(), kept ? "loaded" : "rolled back",
                         static_cast<unsigned long long>(table.records), table.recordCount,
                         table.seconds);
    }

private:
    // Every statement names the table with its schema: a table named like a system catalog
    // (pg_class) must never be looked up through the search path, which finds pg_catalog's.
    std::string Qualified(const std::string &table) {
        return server_.Identifier(options_.names.SchemaName()) + "." + server_.Identifier(table);
    }

    // Whether a relation of that name is in the schema (to_regclass of a qualified name
    // looks in that schema alone).
    bool Exists(const std::string &qualified) {
        bool exists = false;
        ServerError error;
        if (!server_.AskBoolean("SELECT to_regclass($1) IS NOT NULL", qualified, exists, error))
            Stop(error);
        return exists;
    }

    std::string CreateStatement(const TableInfo &table, const OutputNames &names) {
        std::string sql = "CREATE TABLE ";
        if (options_.ifExists == IfExists::kAppend) sql += "IF NOT EXISTS ";
        sql += qualified_[slot_] + " (";
        for (size_t i = 0; i < table.columns.size(); ++i)
            sql += (i == 0 ? "" : ", ") + server_.Identifier(names.columns[i]) + " " +
                   SqlType(table.columns[i], SqlDialect::kPostgres, BinaryValues());
        return sql + ")";
    }

    // The types that the binary tuples carry: dates as date, whatever --dates says.
    ValueOptions BinaryValues() const {
        return {DateStyle::kIso, options_.values.currencyDecimals};
    }

    // " (a, b)", or nothing for a table without columns (COPY takes no empty list).
    std::string ColumnList(const OutputNames &names) {
        if (names.columns.empty()) return "";
        std::string list = " (";
        for (size_t i = 0; i < names.columns.size(); ++i)
            list += (i == 0 ? "" : ", ") + server_.Identifier(names.columns[i]);
        return list + ")";
    }

    void Send() {
        ServerError error;
        const std::string_view data = copy_.data();
        if (!server_.Put(data.data(), data.size(), error)) Stop(error);
        sent_ = current_.records;
        copy_.clear();
    }

    void Run(const std::string &sql) {
        ServerError error;
        if (!server_.Run(sql, error)) Stop(error);
    }

    // Rolls back what the transaction held (the connection may be gone) and fails with the
    // table and record the load stopped at.
    [[noreturn]] void Stop(const ServerError &error) {
        ServerError ignored;
        server_.Run("ROLLBACK", ignored);
        std::string where = server_.shownTarget();
        if (!current_.name.empty()) {
            const uint64_t record = error.copyRecord > 0 ? error.copyRecord : sent_ + 1;
            where += ": table " + Escaped(current_.name) +
                     (current_.records == 0 && error.copyRecord == 0
                          ? std::string(", before its first record")
                          : ", record " + std::to_string(record));
        }
        const std::string undone =
            options_.oneTransaction
                ? "nothing was committed"
                : current_.name.empty() ? "nothing was loaded"
                                        : "the table was rolled back (tables before it are "
                                          "committed)";
        Fail(ExitCode::kOutput, where + ": " + error.message + "; " + undone +
                                    "; rerun with --if-exists replace for a complete copy");
    }

    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    PostgresConnection &server_;
    const LoadOptions &options_;
    const std::vector<OutputNames> &names_;
    ValueFormatter &values_;
    LoadProgress &progress_;
    BinaryCopyWriter copy_;
    std::vector<std::string> qualified_;  // per chosen table, schema-qualified and quoted
    size_t slot_ = 0;                     // the chosen table being loaded
    LoadedTable current_;
    std::string leftOut_;  // what columns the current table leaves out, or empty
    uint64_t sent_ = 0;  // records of the current table handed to libpq
    std::chrono::steady_clock::time_point start_;
    std::vector<LoadedTable> loaded_;
    bool committed_ = false;
};

}  // namespace

ExitCode RunLoad(const CommonOptions &common, const LoadOptions &options) {
    PostgresConnection server(options.target);
    const Session session(common);
    const ChosenTables chosen = ChooseTables(session, common.tables,
                                             NameRulesFor(SqlDialect::kPostgres, options.names));
    NoteRenames(session.paths().dataFile, chosen.renames);

    std::vector<std::string> shown;
    for (const TableInfo &table : chosen.tables) shown.push_back(Escaped(table.name));
    LoadProgress progress(server.shownTarget(), std::move(shown));
    ValueFormatter values(options.values);
    PostgresLoader loader(server, options, chosen.names, values, progress);
    loader.Prepare(chosen.tables);
    StreamReport report;
    try {
        SlotQueue queue(HandOutOrder(session, chosen.positions, HandOut::kCatalogOrder));
        rbhost::StreamOptions stream;
        stream.dates = rbhost::kPostgresDates;
        report = StreamTables(session, chosen.positions, stream, 1, queue,
                              [&loader](size_t, size_t) -> rbhost::BatchConsumer & {
                                  return loader;
                              });
        loader.Finish();
    } catch (const Failure &) {
        if (!common.quiet) loader.Report();
        throw;
    }
    if (!common.quiet) loader.Report();
    return ReportProblems(session, report, values.notes(), "loaded");
}

}  // namespace rbdump
