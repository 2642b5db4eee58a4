// The parallel read under the Python package's DataFrames, driven without Python: whatever
// the number of workers, the consumer gets each table's batches in the order of its rows
// and its end last, the columns the workers fill equal those of the table streamed alone,
// and a failure, a worker's or the consumer's, ends the read as one thread reading the
// tables in turn would end it: every table before the first failed one whole, nothing
// waited for forever. In CI it runs under ThreadSanitizer, where a race is a report.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "column_arrays.h"
#include "kit_library.h"
#include "parallel_read.h"
#include "rbhost/database.h"
#include "rbhost/database_path.h"
#include "rbhost/error.h"
#include "rbhost/value_text.h"
#include "rbmake.h"
#include "scratch_folder.h"

namespace {

using rbmake::ColumnType;

constexpr size_t kTables = 9;
constexpr size_t kWorkerCounts[] = {1, 2, 3, 8, 0};

// A value for `column` in record `row` of table `t`: every few rows a null.
rbmake::Value CellFor(const rbmake::Column &column, int row, int t) {
    if ((row + t) % 7 == 3) return rbmake::Null{};
    const int n = row * 13 + t * 101;
    switch (column.type) {
        case ColumnType::Integer: return int64_t{n - 500};
        case ColumnType::Real: return n / 4.0;
        case ColumnType::Double: return n / 3.0;
        case ColumnType::Date: return rbmake::Date{2451545 + n % 40000};
        case ColumnType::Time: return rbmake::Time{static_cast<uint32_t>(n % 86401)};
        case ColumnType::Currency: return rbmake::Money{int64_t{n} * 37 - 1000};
        case ColumnType::Note: return std::string(static_cast<size_t>(n % 90), 'n');
        case ColumnType::Text:
        case ColumnType::Other: break;
    }
    return ("t" + std::to_string(n)).substr(0, static_cast<size_t>(column.length));
}

// Tables of every column type, from empty to several batches long.
rbmake::Database ManyTables() {
    const rbmake::Column columns[] = {
        {"N", ColumnType::Integer, 0}, {"NAME", ColumnType::Text, 12},
        {"R", ColumnType::Real, 0},    {"D", ColumnType::Double, 0},
        {"DAY", ColumnType::Date, 0},  {"AT", ColumnType::Time, 0},
        {"COST", ColumnType::Currency, 0}, {"MEMO", ColumnType::Note, 0}};
    const int rows[kTables] = {2500, 0, 3, 1024, 1025, 700, 4100, 1, 2049};
    rbmake::Database database;
    database.name = "PAR";
    for (size_t t = 0; t < kTables; ++t) {
        rbmake::Table table;
        table.name = "T" + std::to_string(t);
        table.columns.assign(std::begin(columns), std::end(columns));
        for (int row = 0; row < rows[t]; ++row) {
            std::vector<rbmake::Value> cells;
            for (const rbmake::Column &column : table.columns)
                cells.push_back(CellFor(column, row, static_cast<int>(t)));
            table.records.push_back(rbmake::Record::Live(std::move(cells)));
        }
        database.tables.push_back(std::move(table));
    }
    return database;
}

// The database in a folder of its own, found as a front end finds it.
class Files {
public:
    Files() { rbmake::WriteFiles(rbmake::Build(ManyTables()), folder_.path()); }
    rbhost::DatabasePaths paths() const { return rbhost::ResolveDatabase(folder_.path().string()); }

private:
    rbtest::ScratchFolder folder_{"parallel-read"};
};

// One line per row of a batch's object columns (texts, dates, amounts), as a consumer
// would make its values of them.
void AppendObjectRows(const rbhost::RowBatch &batch, const std::vector<rbpy::ColumnArrays> &kinds,
                      std::vector<std::string> &to) {
    for (size_t row = 0; row < batch.rows; ++row) {
        std::string line;
        for (size_t column = 0; column < kinds.size(); ++column) {
            if (kinds[column].kind != rbpy::ColumnKind::kObject) continue;
            const rbhost::ColumnValues &values = batch.columns[column];
            if (values.IsNull(row)) {
                line += "|null";
            } else if (values.type == rbhost::ColumnType::Currency) {
                line += "|" + std::to_string(values.currency[row]);
            } else if (values.type == rbhost::ColumnType::Date) {
                line += "|" + std::to_string(values.integers[row]);
            } else {
                line += "|" + std::string(values.Text(row));
            }
        }
        to.push_back(line);
    }
}

// What a consumer saw of one table.
struct Seen {
    std::vector<std::string> objectRows;
    std::vector<rbpy::ColumnArrays> columns;
    uint64_t records = 0;
    bool ended = false;
    std::optional<rbhost::ErrorKind> failure;
    bool outOfOrder = false;  // a batch not right after the one before, or after the end
};

bool SameColumns(const std::vector<rbpy::ColumnArrays> &a,
                 const std::vector<rbpy::ColumnArrays> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].nulls != b[i].nulls || a[i].int32s != b[i].int32s ||
            a[i].float64s != b[i].float64s || a[i].nanoseconds != b[i].nanoseconds)
            return false;
    }
    return true;
}

// The table streamed alone on this thread, as the workers should have read it.
Seen Alone(const rbhost::Database &database, const rbpy::TableRequest &request) {
    rbhost::TableStream stream(database);
    rbhost::StreamOptions options;
    if (request.columns) options.columns = *request.columns;
    stream.Begin(request.table, options);
    Seen seen;
    seen.columns.resize(stream.table().columns.size());
    for (size_t i = 0; i < seen.columns.size(); ++i)
        seen.columns[i].kind = rbpy::KindOf(stream.table().columns[i].type, false);
    while (const rbhost::RowBatch *batch = stream.Next()) {
        for (size_t i = 0; i < seen.columns.size(); ++i)
            seen.columns[i].Append(batch->columns[i], batch->rows);
        AppendObjectRows(*batch, seen.columns, seen.objectRows);
    }
    seen.records = stream.result().records;
    seen.ended = true;
    return seen;
}

// Consumes a whole read; `failAt`: the consumer fails that table at its first batch.
std::vector<Seen> Consume(rbpy::ParallelRead &read, std::optional<size_t> failAt = {}) {
    std::vector<Seen> seen(read.size());
    std::vector<uint64_t> rows(read.size(), 0);
    for (;;) {
        rbpy::Handed *item = read.Poll();
        if (item == nullptr) item = read.Wait();
        if (item == nullptr) break;
        Seen &table = seen[item->slot];
        rbpy::TableRead &done = read.read(item->slot);
        if (table.ended) table.outOfOrder = true;
        if (item->end) {
            table.ended = true;
            table.records = done.result.records;
            if (done.failure) {
                try {
                    std::rethrow_exception(done.failure);
                } catch (const rbhost::Error &error) {
                    table.failure = error.kind();
                }
            } else if (table.failure == std::nullopt) {
                table.columns = done.columns;
            }
        } else {
            if (item->rowsBefore != rows[item->slot]) table.outOfOrder = true;
            rows[item->slot] += item->batch.rows;
            if (failAt == item->slot) {
                read.Fail(item->slot);
                table.failure = rbhost::ErrorKind::kFilter;  // the consumer's own
            } else {
                AppendObjectRows(item->batch, done.columns, table.objectRows);
            }
        }
        read.GiveBack(item);
    }
    return seen;
}

std::vector<rbpy::TableRequest> EveryTable() {
    std::vector<rbpy::TableRequest> requests;
    for (size_t t = 0; t < kTables; ++t) requests.push_back({t, std::nullopt});
    return requests;
}

TEST(ParallelRead, GivesEveryTableAsStreamedAloneWhateverTheWorkers) {
    const Files files;
    const rbhost::Database database(Library(), files.paths(), Cp437());
    std::vector<rbpy::TableRequest> requests = EveryTable();
    requests.push_back({6, std::vector<size_t>{7, 0, 4}});  // a table twice, projected
    requests.push_back({0, std::vector<size_t>{}});          // no column at all
    for (const size_t workers : kWorkerCounts) {
        rbpy::ParallelRead read(database, requests, false, workers);
        EXPECT_GE(read.workers(), 1u);
        EXPECT_LE(read.workers(), workers == 0 ? requests.size() : workers);
        const std::vector<Seen> seen = Consume(read);
        for (size_t slot = 0; slot < requests.size(); ++slot) {
            SCOPED_TRACE("workers " + std::to_string(workers) + ", slot " + std::to_string(slot));
            const Seen &got = seen[slot];
            ASSERT_TRUE(got.ended);
            EXPECT_FALSE(got.outOfOrder);
            EXPECT_EQ(got.failure, std::nullopt);
            if (requests[slot].columns && requests[slot].columns->empty()) {
                EXPECT_TRUE(got.columns.empty());
                EXPECT_EQ(got.records, 2500u);
                continue;
            }
            const Seen alone = Alone(database, requests[slot]);
            EXPECT_EQ(got.records, alone.records);
            EXPECT_EQ(got.objectRows, alone.objectRows);
            EXPECT_TRUE(SameColumns(got.columns, alone.columns));
        }
    }
}

// Tables 3 and 6 ask for a column the table lacks: the stream refuses them as it begins.
TEST(ParallelRead, AWorkersFailureKeepsTheTablesBeforeTheFirstFailedOne) {
    const Files files;
    const rbhost::Database database(Library(), files.paths(), Cp437());
    std::vector<rbpy::TableRequest> requests = EveryTable();
    requests[3].columns = std::vector<size_t>{99};
    requests[6].columns = std::vector<size_t>{0, 0};
    for (const size_t workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        rbpy::ParallelRead read(database, requests, false, workers);
        const std::vector<Seen> seen = Consume(read);
        for (size_t slot = 0; slot < 3; ++slot) {
            EXPECT_TRUE(seen[slot].ended);
            EXPECT_FALSE(seen[slot].outOfOrder);
            EXPECT_EQ(seen[slot].failure, std::nullopt);
            EXPECT_EQ(seen[slot].objectRows, Alone(database, requests[slot]).objectRows);
        }
        ASSERT_TRUE(seen[3].ended);
        EXPECT_EQ(seen[3].failure, rbhost::ErrorKind::kInvalidArgument);
        // A table after it is either never begun, stopped, or read to its end unharmed.
        for (size_t slot = 4; slot < requests.size(); ++slot)
            EXPECT_FALSE(seen[slot].outOfOrder) << slot;
    }
}

TEST(ParallelRead, TheConsumersFailureStopsTheTablesAfterIt) {
    const Files files;
    const rbhost::Database database(Library(), files.paths(), Cp437());
    for (const size_t workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        rbpy::ParallelRead read(database, EveryTable(), false, workers);
        const std::vector<Seen> seen = Consume(read, 4);
        for (size_t slot = 0; slot < 4; ++slot) {
            EXPECT_TRUE(seen[slot].ended);
            EXPECT_EQ(seen[slot].failure, std::nullopt);
            EXPECT_EQ(seen[slot].objectRows, Alone(database, EveryTable()[slot]).objectRows);
        }
        EXPECT_TRUE(seen[4].ended);
        // 4100 rows: the worker stops before the end, so not every batch was handed on.
        for (size_t slot = 4; slot < kTables; ++slot) EXPECT_FALSE(seen[slot].outOfOrder);
    }
}

// A consumer that leaves early, with items handed on and not taken: the read stops its
// workers and waits for them, whatever they were doing.
TEST(ParallelRead, EndsWhenTheConsumerLeavesAtAnyPoint) {
    const Files files;
    const rbhost::Database database(Library(), files.paths(), Cp437());
    for (const size_t workers : kWorkerCounts) {
        for (size_t taken = 0; taken < 12; taken += 3) {
            rbpy::ParallelRead read(database, EveryTable(), false, workers);
            for (size_t i = 0; i < taken; ++i) {
                rbpy::Handed *item = read.Wait();
                ASSERT_NE(item, nullptr);
                read.GiveBack(item);
            }
        }
    }
}

}  // namespace
