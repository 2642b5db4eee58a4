// SQLite files from batches, read back through the SQLite library: each type's storage
// class and value, real NULLs, raw dates as integers, several tables in one file, rows
// inserted by groups, and the library's memory statistics off.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <limits>

#include "writer_fixture.h"

namespace rbdump::writer_test {
namespace {

// Each row `sql` gives, its columns joined by "|".
std::vector<std::string> Query(const std::string &path, const std::string &sql) {
    sqlite3 *db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << path;
        return rows;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sqlite3_errmsg(db);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto *text = sqlite3_column_text(statement, i);
            row += (i == 0 ? "" : "|") +
                   std::string(text ? reinterpret_cast<const char *>(text) : "(none)");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Each column's storage class and value as SQL writes it, row by row.
std::vector<std::string> StoredRows(const std::string &path, const TableInfo &table) {
    std::string sql;
    for (const Column &column : table.columns)
        sql += (sql.empty() ? "SELECT " : ", ") + QuoteIdentifier(column.name) +
               " IS NULL, typeof(" + QuoteIdentifier(column.name) + ") || ':' || quote(" +
               QuoteIdentifier(column.name) + ")";
    return Query(path, sql + " FROM " + QuoteIdentifier(table.name) + " ORDER BY rowid");
}

TEST(SqliteWriter, StoresEachTypeInItsStorageClassAndNullsAsNull) {
    // A real is stored as the double of its shortest decimal: 0.1, not 0.100000001490116.
    const TestTable table = EveryType();
    WriterRun run;
    run.Write(Format::kSqlite, {table});
    EXPECT_EQ(StoredRows(run.filePath(), table.info),
              (std::vector<std::string>{
                  "0|integer:42|0|real:0.1|0|real:-2.5|0|text:'2000-01-01'|0|text:'01:01:01'|"
                  "0|text:'19.99'|0|text:'it''s'|0|text:'two words'",
                  "1|null:NULL|1|null:NULL|1|null:NULL|1|null:NULL|1|null:NULL|1|null:NULL|"
                  "1|null:NULL|1|null:NULL",
                  "0|integer:-7|0|real:1.0|0|real:1.0e+30|0|text:'2000-02-01'|0|text:'00:00:00'|"
                  "0|text:'-0.05'|0|text:''|0|text:''"}));
}

TEST(SqliteWriter, StoresRawDatesAsIntegersAndNanAsNull) {
    ValueOptions raw;
    raw.dates = DateStyle::kRaw;
    const TestTable table{Table("T", {Col("DT", ColumnType::Date), Col("D", ColumnType::Double)}),
                          {{int32_t{2451545}, std::numeric_limits<double>::quiet_NaN()}}};
    WriterRun run;
    run.Write(Format::kSqlite, {table}, {}, raw);
    EXPECT_EQ(StoredRows(run.filePath(), table.info),
              (std::vector<std::string>{"0|integer:2451545|1|null:NULL"}));
}

TEST(SqliteWriter, HoldsSeveralTablesAcrossBatchesAndLeavesOutOneWithoutColumns) {
    std::vector<Row> rows;
    for (int32_t i = 0; i < 5; ++i) rows.push_back({i, std::string(1, static_cast<char>('a' + i))});
    const TestTable first{Table("T", {Col("I", ColumnType::Integer), Col("S", ColumnType::Text)}),
                          rows};
    const TestTable bare{Table("B", {}), std::vector<Row>(3)};
    const TestTable last{Table("U", {Col("I", ColumnType::Integer)}), {{int32_t{9}}}};
    WriterRun run;
    run.Write(Format::kSqlite, {first, bare, last}, {}, {}, 2);
    EXPECT_EQ(Query(run.filePath(), "SELECT name FROM sqlite_master ORDER BY name"),
              (std::vector<std::string>{"T", "U"}));
    EXPECT_EQ(Query(run.filePath(), "SELECT I, S FROM T ORDER BY rowid"),
              (std::vector<std::string>{"0|a", "1|b", "2|c", "3|d", "4|e"}));
    EXPECT_EQ(Query(run.filePath(), "SELECT I FROM U"), (std::vector<std::string>{"9"}));
}

// Rows go in by groups of a statement of several rows, the rest of each batch one by one:
// every row keeps its own values, the formatted ones (dates, currency) too, and its place.
// Batches of 45 rows leave 13 after a group of 32; a table of 2000 columns (SQLite's most)
// takes 16 rows per group within SQLite's 32766 parameters, 40 rows leaving 8.
TEST(SqliteWriter, InsertsRowsByGroupsInTheirOrderWithTheirOwnValues) {
    std::vector<Row> rows;
    for (int32_t i = 0; i < 100; ++i)
        rows.push_back({i, int32_t{2451545 + i}, int64_t{i * 101}, "row " + std::to_string(i)});
    const TestTable narrow{Table("N", {Col("I", ColumnType::Integer), Col("DT", ColumnType::Date),
                                       Col("C", ColumnType::Currency), Col("S", ColumnType::Text)}),
                           rows};
    std::vector<Column> columns;
    for (int c = 0; c < 2000; ++c)
        columns.push_back(Col("C" + std::to_string(c), ColumnType::Integer));
    std::vector<Row> wideRows;
    for (int32_t r = 0; r < 40; ++r) {
        Row row;
        for (int32_t c = 0; c < 2000; ++c)
            row.emplace_back(std::in_place_type<int32_t>, r * 10000 + c);
        wideRows.push_back(row);
    }
    const TestTable wide{Table("W", columns), wideRows};
    WriterRun run;
    run.Write(Format::kSqlite, {narrow, wide}, {}, {}, 45);

    // Day 2451545 + i of 2000 (a leap year): January, February, March, then April.
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i) {
        const int month = i < 31 ? 1 : i < 60 ? 2 : i < 91 ? 3 : 4;
        const int day = i - (month == 1 ? -1 : month == 2 ? 30 : month == 3 ? 59 : 90);
        char line[80];
        std::snprintf(line, sizeof line, "%d|2000-%02d-%02d|%d.%02d|row %d", i, month, day,
                      i * 101 / 100, i * 101 % 100, i);
        expected.push_back(line);
    }
    EXPECT_EQ(Query(run.filePath(), "SELECT I, DT, C, S FROM N ORDER BY rowid"), expected);
    std::vector<std::string> wideExpected;
    for (const Row &row : wideRows) {
        std::string line;
        for (const Value &value : row)
            line += (line.empty() ? "" : "|") + std::to_string(std::get<int32_t>(value));
        wideExpected.push_back(line);
    }
    EXPECT_EQ(Query(run.filePath(), "SELECT * FROM W ORDER BY rowid"), wideExpected);
}

TEST(SqliteWriter, TurnsOffTheMemoryStatisticsBeforeSqliteStarts) {
    // Each test runs in a process of its own, so the writer is the first to use SQLite here.
    // With the statistics kept, an open connection counts the memory it holds.
    WriterRun run;
    run.Write(Format::kSqlite, {EveryType()});
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(run.filePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_int64 used = -1;
    sqlite3_int64 highest = -1;
    EXPECT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highest, 0), SQLITE_OK);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(highest, 0);
    sqlite3_close(db);
}

}  // namespace
}  // namespace rbdump::writer_test
