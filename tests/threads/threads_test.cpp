// The filter keeps no shared mutable state: eight instances stream eight different databases
// on eight threads at once, each several times over, and every event log equals the log of
// the same database streamed alone. Under ThreadSanitizer a shared write is also a report.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filter.h"
#include "memory_host.h"
#include "rbmake.h"
#include "recording_host.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 4;
constexpr char kDataName[] = "THREAD2.RBF";
constexpr char kSchemaName[] = "THREAD1.RBF";

using rbmake::ColumnType;

// A cell value for `column` in record `row`: every few rows a null.
rbmake::Value CellFor(const rbmake::Column &column, int row, int seed) {
    if ((row + seed) % 5 == 4) return rbmake::Null{};
    const int n = row * 31 + seed * 7;
    switch (column.type) {
        case ColumnType::Integer: return int64_t{n - 100};
        case ColumnType::Real:
        case ColumnType::Double: return n / 8.0;
        case ColumnType::Date: return rbmake::Date{2451545 + n};
        case ColumnType::Time: return rbmake::Time{static_cast<uint32_t>(n * 13 % 86401)};
        case ColumnType::Currency: return rbmake::Money{(n % 2 ? -1 : 1) * int64_t{n} * 1001};
        case ColumnType::Note: return std::string(static_cast<size_t>(n % 300), 'n') + " end";
        case ColumnType::Text:
        case ColumnType::Other: break;
    }
    const std::string text = "row " + std::to_string(row) + std::string(static_cast<size_t>(n % 40), 'x');
    return text.substr(0, static_cast<size_t>(column.length));
}

// Database `seed`: its own number of tables, columns, types, widths and records, with dead
// slots in the chains.
rbmake::Database MakeDatabase(int seed) {
    constexpr ColumnType kTypes[] = {ColumnType::Integer, ColumnType::Text,     ColumnType::Real,
                                     ColumnType::Date,    ColumnType::Time,     ColumnType::Currency,
                                     ColumnType::Double,  ColumnType::Note};
    rbmake::Database db;
    db.name = "THREAD";
    for (int t = 0; t < 1 + seed % 3; ++t) {
        rbmake::Table table;
        table.name = "T" + std::to_string(seed) + "X" + std::to_string(t);
        const int columns = 2 + (seed + t) % 9;
        for (int c = 0; c < columns; ++c) {
            rbmake::Column column;
            column.name = "C" + std::to_string(c);
            column.type = kTypes[(seed + c) % 8];
            if (column.type == ColumnType::Text) column.length = static_cast<int16_t>(5 + (37 * seed + c) % 200);
            table.columns.push_back(column);
        }
        for (int row = 0; row < 3 + 5 * seed + t; ++row) {
            if (row % 4 == 3) table.records.push_back(rbmake::Record::Dead());
            std::vector<rbmake::Value> cells;
            for (const rbmake::Column &column : table.columns)
                cells.push_back(CellFor(column, row, seed));
            table.records.push_back(rbmake::Record::Live(std::move(cells)));
        }
        db.tables.push_back(std::move(table));
    }
    return db;
}

// Streams the whole database as a host does and returns the host's log. The memory host is
// made on the calling thread, so its kind 1 opens stay on that thread.
std::vector<std::string> StreamAll(const rbmake::BuiltDatabase &db, rbtest::RecordingHost &host) {
    host.Clear();
    rbtest::MemoryHost files(db.data.data(), db.data.size(), db.schema.data(), db.schema.size(),
                             kSchemaName);
    VwInstance *instance = VwAllocProc();
    VwReader *reader = nullptr;
    VwLocalUp(files.dataFile(), &reader, instance);
    host.Attach(instance);
    host.StopAtSectionEnd(true);
    OpenInfoRecord info{};
    if (VwStreamOpen(reader, VW_FILE_TYPE_RBASE_5000, kDataName, &info, instance) == VW_OPEN_OK) {
        do {
            VwStreamSection(reader, instance);
            VwStreamRead(reader, instance);
        } while (host.LastBreakCode() == SO_BREAK_SECTION_NEXT);
        VwStreamClose(reader, instance);
    }
    HostFile *file = nullptr;
    VwLocalDown(reader, &file);
    VwFreeProc(instance);
    return host.Events();
}

TEST(Threads, EightInstancesOnEightThreadsStreamAsTheyDoAlone) {
    std::vector<rbmake::BuiltDatabase> databases;
    std::vector<std::vector<std::string>> alone;
    // The recording hosts register themselves in a list of the kit: made and ended here,
    // on the main thread, so that the threads only read it.
    std::vector<std::unique_ptr<rbtest::RecordingHost>> hosts;
    for (int i = 0; i < kThreads; ++i) {
        databases.push_back(rbmake::Build(MakeDatabase(i)));
        hosts.push_back(std::make_unique<rbtest::RecordingHost>());
        alone.push_back(StreamAll(databases[i], *hosts[i]));
        ASSERT_EQ(hosts[i]->LastBreakCode(), SO_BREAK_SECTION_LAST) << "database " << i;
        ASSERT_GT(hosts[i]->Count("break 5"), 0u) << "database " << i;
    }

    std::vector<std::vector<std::vector<std::string>>> together(kThreads);
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round)
                together[i].push_back(StreamAll(databases[i], *hosts[i]));
        });
    }
    for (std::thread &thread : threads) thread.join();

    for (int i = 0; i < kThreads; ++i) {
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(together[i][round], alone[i]) << "database " << i << ", round " << round;
        EXPECT_EQ(hosts[i]->UserWordMismatches(), 0) << "database " << i;
    }
}

}  // namespace
