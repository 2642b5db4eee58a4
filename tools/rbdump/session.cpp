// Session set-up, table selection and the end-of-run report.
#include "session.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "rbhost/open.h"

namespace rbdump {

namespace {

void Warn(const std::string &line) {
    std::fprintf(stderr, "rbdump: %s\n", line.c_str());
}

std::string NameList(const std::vector<TableInfo> &catalog) {
    std::string list;
    for (const TableInfo &table : catalog) list += (list.empty() ? "" : ", ") + table.name;
    return Escaped(list);
}

// By the name rbdump shows (escaped, as listings show it, or as it is) or the stored one.
bool Matches(const TableInfo &table, const std::string &name) {
    return strcasecmp(table.name.c_str(), name.c_str()) == 0 ||
           strcasecmp(Escaped(table.name).c_str(), name.c_str()) == 0 ||
           strcasecmp(table.rawName.c_str(), name.c_str()) == 0;
}

}  // namespace

#ifndef RBDUMP_LIBDIR_FROM_BINDIR
#define RBDUMP_LIBDIR_FROM_BINDIR "../lib"
#endif

Session::Session(const CommonOptions &options)
    : quiet(options.quiet),
      jobs(options.jobs),
      database(rbhost::Open(options.database,
                            {options.encoding, options.library, RBDUMP_LIBDIR_FROM_BINDIR})) {}

std::vector<size_t> SelectTables(const std::vector<TableInfo> &catalog,
                                 const std::vector<std::string> &names,
                                 const std::string &database) {
    std::vector<size_t> chosen;
    if (names.empty()) {
        for (size_t i = 0; i < catalog.size(); ++i) chosen.push_back(i);
        return chosen;
    }
    for (const std::string &name : names) {
        const auto found =
            std::find_if(catalog.begin(), catalog.end(),
                         [&](const TableInfo &table) { return Matches(table, name); });
        if (found == catalog.end())
            Fail(ExitCode::kUsage, database + ": no table named '" + Escaped(name) +
                                       "'; its tables are: " + NameList(catalog));
        chosen.push_back(static_cast<size_t>(found - catalog.begin()));
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

namespace {

// The progress line, shared by the workers.
class SharedProgress {
public:
    SharedProgress(bool enabled, uint64_t dataFileSize) : progress_(enabled, dataFileSize) {}

    void BeginTable(const std::string &name) {
        const std::lock_guard<std::mutex> lock(mutex_);
        progress_.BeginTable(name);
    }
    void Records(uint64_t count, uint32_t position) {
        const std::lock_guard<std::mutex> lock(mutex_);
        progress_.Records(count, position);
    }

private:
    std::mutex mutex_;
    Progress progress_;
};

// Shows the progress line while a table streams.
class WithProgress final : public rbhost::BatchConsumer {
public:
    WithProgress(rbhost::BatchConsumer &consumer, SharedProgress &progress)
        : consumer_(consumer), progress_(progress) {}

    void BeginTable(const TableInfo &table) override {
        progress_.BeginTable(Escaped(table.name));
        consumer_.BeginTable(table);
    }
    void Rows(rbhost::RowBatch &batch) override {
        consumer_.Rows(batch);
        progress_.Records(batch.rows, batch.lastRecordPosition);
    }
    void EndTable(const rbhost::TableResult &result) override { consumer_.EndTable(result); }

private:
    rbhost::BatchConsumer &consumer_;
    SharedProgress &progress_;
};

// The bytes of a table's records as the catalog sizes them, for handing out the largest
// tables first.
uint64_t CatalogSize(const TableInfo &table) {
    uint64_t width = 1;
    for (const Column &column : table.columns) width += column.width;
    return width * table.recordCount;
}

}  // namespace

std::vector<size_t> HandOutOrder(const Session &session, const std::vector<size_t> &chosen,
                                 HandOut order) {
    std::vector<size_t> slots(chosen.size());
    for (size_t slot = 0; slot < slots.size(); ++slot) slots[slot] = slot;
    if (order == HandOut::kLargestFirst)
        std::stable_sort(slots.begin(), slots.end(), [&](size_t a, size_t b) {
            return CatalogSize(session.catalog()[chosen[a]]) >
                   CatalogSize(session.catalog()[chosen[b]]);
        });
    return slots;
}

StreamReport StreamTables(const Session &session, const std::vector<size_t> &chosen,
                          const rbhost::StreamOptions &options, size_t workers, SlotQueue &queue,
                          const ConsumerFor &consumerFor, const std::function<void()> &alongside,
                          const std::vector<std::vector<size_t>> &columns) {
    SharedProgress progress(!session.quiet, session.database.dataFileSize());
    std::vector<rbhost::TableResult> results(chosen.size());
    // A worker goes on after a failure with the slots before it; its stream starts anew, as
    // the failure may have left it inside a table.
    const auto work = [&](size_t worker) {
        std::optional<rbhost::TableStream> stream;
        while (const std::optional<size_t> slot = queue.Take()) {
            try {
                if (!stream) stream.emplace(session.database);
                WithProgress shown(consumerFor(*slot, worker), progress);
                rbhost::StreamOptions tableOptions = options;
                if (!columns.empty()) tableOptions.columns = columns[*slot];
                results[*slot] = stream->Read(chosen[*slot], shown, tableOptions);
            } catch (const Stopped &) {
                stream.reset();
            } catch (...) {
                stream.reset();
                queue.Fail(*slot, std::current_exception());
            }
        }
    };
    RunWorkers(workers, work, alongside);
    queue.RethrowFirst();

    StreamReport report;
    for (size_t slot = 0; slot < chosen.size(); ++slot) {
        const TableInfo &table = session.catalog()[chosen[slot]];
        report.records.push_back(results[slot].records);
        if (results[slot].damaged) report.damaged.push_back({&table, results[slot].records});
        if (options.cells == rbhost::CellDelivery::kDecoded && rbhost::ColumnsLeftOut(table) > 0)
            report.columnsLeftOut.push_back(&table);
    }
    return report;
}

constexpr size_t kLostNamesShown = 10;

// "table X", "tables X, Y" or "tables X, Y, ... and N more".
std::string LostTablesText(const std::vector<std::string> &names) {
    std::string text = names.size() == 1 ? "table " : "tables ";
    const size_t shown = std::min(names.size(), kLostNamesShown);
    for (size_t i = 0; i < shown; ++i) text += (i > 0 ? ", " : "") + Escaped(names[i]);
    if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

ExitCode ReportLostTables(const Session &session, const char *done) {
    if (!session.database.tablesLost()) return ExitCode::kSuccess;
    const std::vector<TableInfo> &catalog = session.catalog();
    const std::vector<std::string> &lost = session.database.lostTableNames();
    const std::string which = lost.empty()
                                  ? "the tables after table " + Escaped(catalog.back().name)
                                  : LostTablesText(lost);
    Warn(session.paths().schemaFile + ": " + which +
         " could not be read (the schema file ends or fails inside its catalog); the " +
         std::to_string(catalog.size()) + (catalog.size() == 1 ? " table" : " tables") +
         " before " + (lost.size() == 1 ? "it" : "them") + " were " + done);
    return ExitCode::kIncomplete;
}

ExitCode ReportProblems(const Session &session, const StreamReport &report, const ValueNotes &notes,
                        const char *done) {
    const std::string &data = session.paths().dataFile;
    ExitCode code = ReportLostTables(session, done);
    for (const DamagedTable &table : report.damaged) {
        const rbhost::DamageNote note =
            rbhost::DescribeDamage(data, *table.table, table.recordsRead, done);
        Warn(note.message);
        if (!note.complete) code = ExitCode::kIncomplete;
    }
    for (const TableInfo *table : report.columnsLeftOut) {
        Warn(rbhost::ColumnsLeftOutNote(data, *table, done));
        code = ExitCode::kIncomplete;
    }
    for (const rbhost::ChangedTable &changed : notes.changed)
        for (const std::string &note :
             rbhost::DescribeValueChanges(data, changed.table, changed.result, "written as null")) {
            Warn(note);
            code = ExitCode::kIncomplete;
        }
    for (const ColumnCount &column : notes.nulsReplaced)
        Warn(data + ": note: " + Escaped(column.place) + ": " + std::to_string(column.count) +
             (column.count == 1 ? " value holds" : " values hold") +
             " zero characters, which PostgreSQL's text cannot; each is written as U+FFFD");
    if (!notes.nonFinite.empty())
        Warn(data + ": note: " + Escaped(notes.nonFinite) +
             ": NaN and infinite numbers are written as null (JSON has no such numbers)");
    return code;
}

}  // namespace rbdump
