// load: copies the chosen tables straight into a PostgreSQL server. Connects first (a
// connection or login that fails ends the run before any table is read), checks
// --if-exists for every table before any row is sent, then streams each table through one
// binary COPY, the tables on up to --jobs connections at once. Each table is its own
// transaction, committed only after the tables before it, or the whole run one on one
// connection with --one-transaction; a failure rolls back what its transaction held and
// names the table and the record. A damaged table is committed with the records that could
// be read, and a table that declares more columns than can be read with those that can;
// its comment says so. A signal ends the run with one line naming the tables committed,
// those rolled back and those not loaded.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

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

// What the loaders of the tables share: the options and names, the progress, the turn of
// each table's commit and the lines of the report. Each table commits only once every table
// before it has (in catalog order), so that whatever stops the run, the tables committed are
// those a load of one table after the other would have committed.
class LoadRun {
public:
    LoadRun(const LoadOptions &loadOptions, const std::vector<OutputNames> &tableNames,
            LoadProgress &loadProgress, SlotQueue &queue)
        : options(loadOptions),
          names(tableNames),
          progress(loadProgress),
          queue_(queue),
          loaded_(tableNames.size()) {
        // A failure stops the run while a table may be waiting for its turn.
        queue_.OnStop([this] {
            const std::lock_guard<std::mutex> lock(mutex_);
            turn_.notify_all();
        });
    }

    // Waits until every table before `slot` is committed; false when one of them failed,
    // and then no turn comes.
    bool WaitForTurn(size_t slot) {
        std::unique_lock<std::mutex> lock(mutex_);
        turn_.wait(lock, [&] { return committed_ == slot || queue_.FailedBefore(slot); });
        return committed_ == slot;
    }
    // Table `slot`, committed (or, with --one-transaction, complete): the next one's turn.
    void Done(size_t slot, const LoadedTable &table) {
        const std::lock_guard<std::mutex> lock(mutex_);
        loaded_[slot] = table;
        committed_ = slot + 1;
        turn_.notify_all();
    }

    // One line per table loaded before the first that failed: records loaded, the catalog's
    // count, time; `kept` says whether they are committed.
    void Report(bool kept) const {
        for (size_t slot = 0; slot < queue_.failedSlot() && slot < committed_; ++slot) {
            const LoadedTable &table = loaded_[slot];
            std::fprintf(stderr, "rbdump: %s: %s %llu of %u records in %.2f s\n",
                         Escaped(table.name).c_str(), kept ? "loaded" : "rolled back",
                         static_cast<unsigned long long>(table.records), table.recordCount,
                         table.seconds);
        }
    }

    const LoadOptions &options;
    const std::vector<OutputNames> &names;
    std::vector<std::string> qualified;  // per chosen table, schema-qualified and quoted
    LoadProgress &progress;

private:
    SlotQueue &queue_;
    mutable std::mutex mutex_;  // guards committed_ and loaded_
    std::condition_variable turn_;
    size_t committed_ = 0;  // the tables before it are done
    std::vector<LoadedTable> loaded_;
};

// Every statement names the table with its schema: a table named like a system catalog
// (pg_class) must never be looked up through the search path, which finds pg_catalog's.
std::string Qualified(PostgresConnection &server, const LoadOptions &options,
                      const std::string &table) {
    return server.Identifier(options.names.SchemaName()) + "." + server.Identifier(table);
}

// Rolls back what the transaction of `server` held (the connection may be gone) and fails
// with `where` (the server as shown, and the table and record when there is one).
[[noreturn]] void StopLoad(PostgresConnection &server, const LoadOptions &options,
                       const std::string &where, bool inTable, const ServerError &error) {
    ServerError ignored;
    server.Run("ROLLBACK", ignored);
    const std::string undone =
        options.oneTransaction
            ? "nothing was committed"
            : !inTable ? "nothing was loaded"
                       : "the table was rolled back (tables before it are committed)";
    Fail(ExitCode::kOutput, where + ": " + error.message + "; " + undone +
                                "; rerun with --if-exists replace for a complete copy");
}

void Run(PostgresConnection &server, const LoadOptions &options, const std::string &sql) {
    ServerError error;
    if (!server.Run(sql, error)) StopLoad(server, options, server.shownTarget(), false, error);
}

// The session settings of a connection, before its first statement.
void SetUp(PostgresConnection &server, const LoadOptions &options) {
    Run(server, options, "SET client_encoding = 'UTF8'");
    Run(server, options, "SET client_min_messages = warning");
}

// On the first connection, before any row goes out: its settings, the transaction of
// --one-transaction, the schema and the --if-exists check; names the tables.
void Prepare(PostgresConnection &server, LoadRun &run) {
    const LoadOptions &options = run.options;
    SetUp(server, options);
    if (options.oneTransaction) Run(server, options, "BEGIN");
    if (!options.names.schema.empty())
        Run(server, options, "CREATE SCHEMA IF NOT EXISTS " + server.Identifier(options.names.schema));
    for (const OutputNames &names : run.names) {
        run.qualified.push_back(Qualified(server, options, names.table));
        if (options.ifExists != IfExists::kFail) continue;
        bool exists = false;
        ServerError error;
        // to_regclass of a qualified name looks in that schema alone.
        if (!server.AskBoolean("SELECT to_regclass($1) IS NOT NULL", run.qualified.back(), exists,
                               error))
            StopLoad(server, options, server.shownTarget(), false, error);
        if (exists)
            Fail(ExitCode::kOutput, server.shownTarget() + ": table " +
                                        Escaped(run.qualified.back()) +
                                        " already exists; nothing was loaded (choose "
                                        "--if-exists replace or append)");
    }
}

// Loads one chosen table on one connection, in a transaction of its own unless the run is
// one, with a value formatter of its own.
class TableLoader final : public rbhost::BatchConsumer {
public:
    TableLoader(PostgresConnection &server, LoadRun &run, size_t slot)
        : values(run.options.values),
          server_(server),
          run_(run),
          options_(run.options),
          slot_(slot),
          copy_(values) {}

    void BeginTable(const TableInfo &table) override {
        current_ = {table.name, 0, table.recordCount, 0};
        leftOut_ = rbhost::ColumnsLeftOut(table) > 0 ? rbhost::ColumnsLeftOutText(table, "loaded")
                                                     : std::string();
        start_ = std::chrono::steady_clock::now();
        values.BeginTable(table);
        run_.progress.Begin(slot_);
        if (!options_.oneTransaction) Execute("BEGIN");
        const OutputNames &names = run_.names[slot_];
        if (options_.ifExists == IfExists::kReplace)
            Execute("DROP TABLE IF EXISTS " + run_.qualified[slot_]);
        Execute(CreateStatement(table, names));
        ServerError error;
        if (!server_.StartCopy("COPY " + run_.qualified[slot_] + ColumnList(names) +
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

    // Commits in the table's turn; a table after one that failed is rolled back.
    void EndTable(const rbhost::TableResult &result) override {
        copy_.Trailer();
        Send();
        ServerError error;
        if (!server_.EndCopy(error)) Stop(error);
        values.EndTable(result);
        std::string comment;
        if (result.damaged && result.records < current_.recordCount)
            comment = std::to_string(result.records) + " of " +
                      std::to_string(current_.recordCount) + " records could be read";
        if (!leftOut_.empty()) comment += (comment.empty() ? "" : "; ") + leftOut_;
        if (!comment.empty())
            Execute("COMMENT ON TABLE " + run_.qualified[slot_] + " IS " +
                    server_.Literal(comment));
        if (!run_.WaitForTurn(slot_)) {
            ServerError ignored;
            server_.Run("ROLLBACK", ignored);
            throw Stopped{};
        }
        if (!options_.oneTransaction)
            run_.progress.Commit(slot_ + 1, [this] { Execute("COMMIT"); });
        current_.seconds = Seconds();
        run_.Done(slot_, current_);
    }

    ValueFormatter values;

private:
    std::string CreateStatement(const TableInfo &table, const OutputNames &names) {
        std::string sql = "CREATE TABLE ";
        if (options_.ifExists == IfExists::kAppend) sql += "IF NOT EXISTS ";
        sql += run_.qualified[slot_] + " (";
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

    void Execute(const std::string &sql) {
        ServerError error;
        if (!server_.Run(sql, error)) Stop(error);
    }

    // Rolls back what the transaction held (the connection may be gone) and fails with the
    // table and record the load stopped at.
    [[noreturn]] void Stop(const ServerError &error) {
        const uint64_t record = error.copyRecord > 0 ? error.copyRecord : sent_ + 1;
        StopLoad(server_, options_,
                     server_.shownTarget() + ": table " + Escaped(current_.name) +
                         (current_.records == 0 && error.copyRecord == 0
                              ? std::string(", before its first record")
                              : ", record " + std::to_string(record)),
                     true, error);
    }

    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    PostgresConnection &server_;
    LoadRun &run_;
    const LoadOptions &options_;
    size_t slot_;
    BinaryCopyWriter copy_;
    LoadedTable current_;
    std::string leftOut_;  // what columns the table leaves out, or empty
    uint64_t sent_ = 0;    // records handed to libpq
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

ExitCode RunLoad(const CommonOptions &common, const LoadOptions &options) {
    std::vector<std::unique_ptr<PostgresConnection>> servers;
    servers.push_back(std::make_unique<PostgresConnection>(options.target));
    const Session session(common);
    const ChosenTables chosen = ChooseTables(session, common.tables,
                                             NameRulesFor(SqlDialect::kPostgres, options.names));
    NoteRenames(session.paths().dataFile, chosen.renames);
    // One transaction is one connection's.
    const size_t workers =
        options.oneTransaction ? 1 : WorkerCount(session.jobs, chosen.positions.size());
    for (size_t worker = 1; worker < workers; ++worker)
        servers.push_back(std::make_unique<PostgresConnection>(options.target));

    std::vector<std::string> shown;
    for (const TableInfo &table : chosen.tables) shown.push_back(Escaped(table.name));
    LoadProgress progress(servers[0]->shownTarget(), std::move(shown));
    SlotQueue queue(HandOutOrder(session, chosen.positions, HandOut::kCatalogOrder));
    LoadRun run(options, chosen.names, progress, queue);
    Prepare(*servers[0], run);
    for (size_t worker = 1; worker < workers; ++worker) SetUp(*servers[worker], options);
    std::vector<std::unique_ptr<TableLoader>> loaders(chosen.positions.size());
    StreamReport report;
    try {
        rbhost::StreamOptions stream;
        stream.dates = rbhost::kPostgresDates;
        report = StreamTables(session, chosen.positions, stream, workers, queue,
                              [&](size_t slot, size_t worker) -> rbhost::BatchConsumer & {
                                  loaders[slot] =
                                      std::make_unique<TableLoader>(*servers[worker], run, slot);
                                  return *loaders[slot];
                              });
        if (options.oneTransaction)
            progress.Commit(loaders.size(), [&] { Run(*servers[0], options, "COMMIT"); });
    } catch (const Failure &) {
        if (!common.quiet) run.Report(!options.oneTransaction);
        throw;
    }
    if (!common.quiet) run.Report(true);
    ValueNotes notes;
    for (const std::unique_ptr<TableLoader> &loader : loaders)
        AddNotes(notes, loader->values.notes());
    return ReportProblems(session, report, notes, "loaded");
}

}  // namespace rbdump
