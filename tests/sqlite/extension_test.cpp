// The SQLite extension driven through the system's SQLite library, in every build (under ASan
// these are the tests that see its memory): lending tables with each option and refusing bad
// ones, values and declared types, projection, damage and notes, read-only tables, many
// cursors and threads, a thousand lend-and-drop cycles, and every hostile database of
// rbdump's tests lent and scanned.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "hostile_databases.h"
#include "scratch_folder.h"
#include "sqlite_session.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using rbtest::Literal;
using rbtest::QueryResult;
using rbtest::SqliteSession;
using Rows = std::vector<std::vector<std::string>>;

// 2451545 is 2000-01-01; 1999 stored is 19.99 at two decimals; 45000 s is 12:30:00.
const json kDescription = json::parse(R"({
  "name": "lend",
  "tables": [
    {"name": "ITEMS",
     "columns": [{"name": "ID", "type": "integer"}, {"name": "PRICE", "type": "currency"},
                 {"name": "DAY", "type": "date"}, {"name": "AT", "type": "time"},
                 {"name": "R", "type": "real"}, {"name": "NAME", "type": "text", "length": 10}],
     "records": [[1, "19.99", 2451545, "12:30:00", 0.1, "Zürich  "],
                 [2, null, null, null, null, "  "],
                 [3, "-0.05", 2451604, "00:00:00", -0.0, null]]},
    {"name": "BAD",
     "columns": [{"name": "ID", "type": "integer"}, {"name": "AMOUNT", "type": "currency"}],
     "records": [[1, {"hex": "0000000000000080"}], [2, "5.00"], [3, "1234567890123.45"]]},
    {"name": "sqlite_q", "columns": [{"name": "N", "type": "integer"}], "records": [[7]]}
  ]
})");

class Lent : public ::testing::Test {
protected:
    Lent() : folder_("rbfilter-sqlite") {
        data_ = rbtest::WriteDatabase(folder_.path() / "lend", kDescription);
    }
    std::string Lend(const std::string &name, const std::string &table,
                     const std::string &options = "") {
        return "CREATE VIRTUAL TABLE " + name + " USING rbase(" + Literal(data_.string()) +
               ", " + table + options + ")";
    }

    rbtest::ScratchFolder folder_;
    fs::path data_;
    SqliteSession sql_;
};

// Each option's effect on the values and the declared types, from the stored cells above.
TEST_F(Lent, OptionsDecideValuesAndDeclaredTypes) {
    struct Case {
        const char *options;
        Rows rows;       // SELECT * FROM t ORDER BY rowid
        Rows declared;   // PRAGMA table_info: name, declared type
    };
    const Rows isoTypes = {{"text:ID", "text:INTEGER"}, {"text:PRICE", "text:TEXT"},
                           {"text:DAY", "text:TEXT"},   {"text:AT", "text:TEXT"},
                           {"text:R", "text:REAL"},     {"text:NAME", "text:TEXT"}};
    Rows rawTypes = isoTypes;
    rawTypes[2][1] = "text:INTEGER";
    const Case cases[] = {
        {"",
         {{"integer:1", "text:19.99", "text:2000-01-01", "text:12:30:00", "real:0.1", "text:Zürich"},
          {"integer:2", "null", "null", "null", "null", "text:"},
          {"integer:3", "text:-0.05", "text:2000-02-29", "text:00:00:00", "real:0.0", "null"}},
         isoTypes},
        {", currency_decimals=4, dates=raw",
         {{"integer:1", "text:0.1999", "integer:2451545", "text:12:30:00", "real:0.1", "text:Zürich"},
          {"integer:2", "null", "null", "null", "null", "text:"},
          {"integer:3", "text:-0.0005", "integer:2451604", "text:00:00:00", "real:0.0", "null"}},
         rawTypes},
        {", 'currency_decimals = 0', \"dates\"=iso, encoding=CP850, on_damage=keep",
         {{"integer:1", "text:1999", "text:2000-01-01", "text:12:30:00", "real:0.1", "text:Zürich"},
          {"integer:2", "null", "null", "null", "null", "text:"},
          {"integer:3", "text:-5", "text:2000-02-29", "text:00:00:00", "real:0.0", "null"}},
         isoTypes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        sql_.Run(Lend("t", "ITEMS", c.options));
        const QueryResult rows = sql_.Query("SELECT * FROM t ORDER BY rowid");
        EXPECT_EQ(rows.code, SQLITE_OK) << rows.message;
        EXPECT_EQ(rows.rows, c.rows);
        EXPECT_EQ(sql_.Query("SELECT name, type FROM pragma_table_info('t')").rows, c.declared);
        sql_.Run("DROP TABLE t");
    }
    // The record's ordinal is its rowid; the catalog's count is the plan's estimate.
    sql_.Run(Lend("t", "items"));
    EXPECT_EQ(sql_.Query("SELECT rowid, ID FROM t WHERE rowid > 1").rows,
              (Rows{{"integer:2", "integer:2"}, {"integer:3", "integer:3"}}));
}

TEST_F(Lent, BadArgumentsFailAtCreate) {
    fs::create_directories(folder_.path() / "junk");
    std::ofstream(folder_.path() / "junk" / "JUNK1.RBF") << std::string(600, 'x');
    std::ofstream(folder_.path() / "junk" / "JUNK2.RBF") << std::string(600, 'x');
    struct Case {
        std::string arguments;
        std::string message;  // a part of SQLite's message
    };
    const std::string db = Literal(data_.string());
    const Case cases[] = {
        {db, "the database and the table are missing"},
        {db + ", NOPE", "no table named 'NOPE'; its tables are: ITEMS, BAD, sqlite_q"},
        {db + ", ITEMS, colour=red", "unknown option 'colour'"},
        {db + ", ITEMS, dates", "'dates' is not an option=value"},
        {db + ", ITEMS, dates=picture", "dates must be iso or raw, not 'picture'"},
        {db + ", ITEMS, currency_decimals=19", "from 0 to 18, not '19'"},
        {db + ", ITEMS, currency_decimals='2x'", "from 0 to 18, not '2x'"},
        {db + ", ITEMS, on_damage=ignore", "on_damage must be error or keep, not 'ignore'"},
        {db + ", ITEMS, encoding=NO-SUCH-PAGE", "NO-SUCH-PAGE"},
        {Literal((folder_.path() / "missing").string()) + ", ITEMS", "no such file or folder"},
        {Literal((folder_.path() / "junk").string()) + ", ITEMS", "JUNK1.RBF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const QueryResult result =
            sql_.Query("CREATE VIRTUAL TABLE t USING rbase(" + c.arguments + ")");
        EXPECT_EQ(result.code, SQLITE_ERROR);
        EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
    }
    EXPECT_TRUE(sql_.Query("SELECT name FROM sqlite_master").rows.empty());
}

TEST_F(Lent, WritesAreRefused) {
    sql_.Run(Lend("t", "ITEMS"));
    for (const char *statement : {"INSERT INTO t (ID) VALUES (9)", "UPDATE t SET ID = 9",
                                  "DELETE FROM t"}) {
        SCOPED_TRACE(statement);
        const QueryResult result = sql_.Query(statement);
        EXPECT_EQ(result.code, SQLITE_READONLY);
        EXPECT_NE(result.message.find("rbase: ITEMS is read-only"), std::string::npos)
            << result.message;
    }
    EXPECT_EQ(sql_.Query("SELECT count(*) FROM t").rows, (Rows{{"integer:3"}}));
}

// Only the columns a query uses are converted: a query that leaves out BAD's invalid amount
// meets no note, one that reads it does. Columns from the 64th on share colUsed's last bit.
TEST_F(Lent, OnlyTheColumnsUsedAreRead) {
    sql_.Run(Lend("bad", "BAD"));
    EXPECT_EQ(sql_.Query("SELECT ID FROM bad").rows,
              (Rows{{"integer:1"}, {"integer:2"}, {"integer:3"}}));
    // The 15-digit amount keeps its first 14 digits; the 15th reads as 0.
    const QueryResult all = sql_.Query("SELECT ID, AMOUNT FROM bad");
    EXPECT_EQ(all.rows, (Rows{{"integer:1", "null"}, {"integer:2", "text:5.00"},
                              {"integer:3", "text:1234567890123.40"}}));
    EXPECT_EQ(all.code, SQLITE_CORRUPT_VTAB);
    for (const char *note : {"BAD.AMOUNT: 1 currency amount of 15 or 16 digits keeps only its "
                             "first 14",
                             "BAD.AMOUNT: a currency value is not a valid amount; given as NULL"})
        EXPECT_NE(all.message.find(note), std::string::npos) << all.message;

    json wide = {{"name", "wide"}, {"tables", json::array()}};
    json columns = json::array(), record = json::array();
    for (int i = 1; i <= 70; ++i) {
        columns.push_back({{"name", "C" + std::to_string(i)}, {"type", "integer"}});
        record.push_back(i * 10);
    }
    wide["tables"].push_back({{"name", "W"}, {"columns", columns}, {"records", {record}}});
    const fs::path wideData = rbtest::WriteDatabase(folder_.path() / "wide", wide);
    sql_.Run("CREATE VIRTUAL TABLE w USING rbase(" + Literal(wideData.string()) + ", W)");
    EXPECT_EQ(sql_.Query("SELECT C70, C1, C63, C64, C65 FROM w").rows,
              (Rows{{"integer:700", "integer:10", "integer:630", "integer:640", "integer:650"}}));
    EXPECT_EQ(sql_.Query("SELECT count(*) FROM w").rows, (Rows{{"integer:1"}}));
}

// rbase_tables lists every table with its SQLite name and declared columns; the records read
// and the notes come once a table has been scanned to its end.
TEST_F(Lent, TablesListCatalogAndScans) {
    const std::string list = "SELECT name, columns, column_count, records, records_read, notes "
                             "FROM rbase_tables(" + Literal(data_.string()) + ")";
    const std::string itemsColumns =
        "text:ID INTEGER, PRICE TEXT, DAY TEXT, AT TEXT, R REAL, NAME TEXT";
    EXPECT_EQ(sql_.Query(list).rows,
              (Rows{{"text:ITEMS", itemsColumns, "integer:6", "integer:3", "null", "null"},
                    {"text:BAD", "text:ID INTEGER, AMOUNT TEXT", "integer:2", "integer:3", "null",
                     "null"},
                    {"text:_sqlite_q", "text:N INTEGER", "integer:1", "integer:1", "null",
                     "null"}}));
    sql_.Run(Lend("bad", "BAD", ", on_damage=keep"));
    sql_.Run(Lend("items", "ITEMS"));
    EXPECT_EQ(sql_.Query("SELECT * FROM bad").code, SQLITE_OK);
    EXPECT_EQ(sql_.Query("SELECT * FROM items LIMIT 1").code, SQLITE_OK);  // not to its end
    const Rows rows = sql_.Query(list).rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][4], "null");
    EXPECT_EQ(rows[1][4], "integer:3");
    const std::string warning = "text:" + data_.string() + ": warning: BAD.AMOUNT: ";
    EXPECT_EQ(rows[1][5], warning +
                              "1 currency amount of 15 or 16 digits keeps only its first 14; the "
                              "lost digits read as 0\n" +
                              warning.substr(5) +
                              "a currency value is not a valid amount; given as NULL");
    const QueryResult bare = sql_.Query("SELECT * FROM rbase_tables");
    EXPECT_EQ(bare.code, SQLITE_ERROR);
    EXPECT_NE(bare.message.find("rbase_tables: name the database"), std::string::npos);
}

// A table of 205 columns is lent with the 200 the filter delivers, and a table without
// columns, which SQLite cannot hold, not at all; rbase_tables says so for each.
TEST_F(Lent, TablesLentInPartOrNotAtAll) {
    json columns = json::array(), record = json::array();
    for (int i = 1; i <= 205; ++i) {
        columns.push_back({{"name", "C" + std::to_string(i)}, {"type", "integer"}});
        record.push_back(i);
    }
    const json description = {
        {"name", "part"},
        {"tables", {{{"name", "WIDE"}, {"columns", columns}, {"records", {record}}},
                    {{"name", "BARE"}, {"columns", json::array()}, {"records", json::array()}}}}};
    const std::string path =
        Literal(rbtest::WriteDatabase(folder_.path() / "part", description).string());
    EXPECT_EQ(sql_.Query("SELECT name, column_count, notes FROM rbase_tables(" + path + ")").rows,
              (Rows{{"text:WIDE", "integer:200",
                     "text:the catalog declares 205 columns and only the first 200 can be read: "
                     "columns 201 to 205 were not lent"},
                    {"text:BARE", "integer:0",
                     "text:not lent: the table has no columns, and SQLite holds no table "
                     "without them"}}));
    EXPECT_EQ(sql_.Query("SELECT rbase_attach(" + path + ")").rows, (Rows{{"integer:1"}}));
    EXPECT_EQ(sql_.Query("SELECT C1, C200 FROM WIDE").rows, (Rows{{"integer:1", "integer:200"}}));
    const QueryResult bare = sql_.Query("CREATE VIRTUAL TABLE b USING rbase(" + path + ", BARE)");
    EXPECT_NE(bare.message.find("BARE has no columns"), std::string::npos) << bare.message;
}

// rbase_attach lends every table under the export's names (sqlite_q becomes _sqlite_q),
// with a prefix and options; a name already taken leaves nothing lent.
TEST_F(Lent, AttachLendsEveryTable) {
    const std::string path = Literal(data_.string());
    EXPECT_EQ(sql_.Query("SELECT rbase_attach(" + path + ")").rows, (Rows{{"integer:3"}}));
    EXPECT_EQ(sql_.Query("SELECT name FROM sqlite_temp_master ORDER BY name").rows,
              (Rows{{"text:BAD"}, {"text:ITEMS"}, {"text:_sqlite_q"}}));
    EXPECT_EQ(sql_.Query("SELECT N FROM _sqlite_q").rows, (Rows{{"integer:7"}}));
    EXPECT_EQ(sql_.Query("SELECT rbase_attach(" + path + ", 'x_', 'dates=raw')").rows,
              (Rows{{"integer:3"}}));
    EXPECT_EQ(sql_.Query("SELECT DAY FROM x_ITEMS WHERE ID = 1").rows, (Rows{{"integer:2451545"}}));
    const QueryResult again = sql_.Query("SELECT rbase_attach(" + path + ", 'x_')");
    EXPECT_EQ(again.code, SQLITE_ERROR);
    EXPECT_NE(again.message.find("already exists"), std::string::npos) << again.message;
    EXPECT_EQ(sql_.Query("SELECT count(*) FROM sqlite_temp_master").rows, (Rows{{"integer:6"}}));
    const QueryResult bad = sql_.Query("SELECT rbase_attach(" + path + ", 'y_', 'dates=x')");
    EXPECT_NE(bad.message.find("dates must be iso or raw"), std::string::npos) << bad.message;
}

// A view or trigger in a database file cannot open paths through the extension.
TEST_F(Lent, ViewsCannotOpenPaths) {
    sql_.Run(Lend("t", "ITEMS"));
    sql_.Run("CREATE VIEW v1 AS SELECT * FROM t");
    sql_.Run("CREATE VIEW v2 AS SELECT rbase_attach(" + Literal(data_.string()) + ")");
    sql_.Run("CREATE VIEW v3 AS SELECT * FROM rbase_tables(" + Literal(data_.string()) + ")");
    for (const char *view : {"v1", "v2", "v3"}) {
        SCOPED_TRACE(view);
        const QueryResult result = sql_.Query(std::string("SELECT * FROM ") + view);
        EXPECT_EQ(result.code, SQLITE_ERROR);
        EXPECT_NE(result.message.find("unsafe use of"), std::string::npos) << result.message;
    }
}

// The damaged example: LEDGER's chain ends in a bad link after its last record (a note, no
// loss), BROKEN's first record links out of the file, so only 1 of its 2 records is read.
TEST(LentDamage, ErrorOrKeep) {
    SqliteSession sql;
    const std::string path = Literal(RBFILTER_EXAMPLES "/damaged_chain/DAMAGED2.RBF");
    sql.Run("CREATE VIRTUAL TABLE broken USING rbase(" + path + ", BROKEN)");
    sql.Run("CREATE VIRTUAL TABLE kept USING rbase(" + path + ", BROKEN, on_damage=keep)");
    const std::string note = "table BROKEN: the record chain is damaged: only 1 of its 2 "
                             "records could be read";
    const QueryResult failed = sql.Query("SELECT N FROM broken");
    EXPECT_EQ(failed.rows, (Rows{{"integer:10"}}));
    EXPECT_EQ(failed.code, SQLITE_CORRUPT_VTAB);
    EXPECT_NE(failed.message.find(note), std::string::npos) << failed.message;
    const QueryResult kept = sql.Query("SELECT N FROM kept");
    EXPECT_EQ(kept.rows, (Rows{{"integer:10"}}));
    EXPECT_EQ(kept.code, SQLITE_OK) << kept.message;
    const Rows listed = sql.Query("SELECT records_read, notes FROM rbase_tables(" + path +
                                  ") WHERE name = 'BROKEN'").rows;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0][0], "integer:1");
    EXPECT_NE(listed[0][1].find(note), std::string::npos) << listed[0][1];
}

// Any number of cursors: a self-join, a join of two tables, two databases in one query,
// scans left half way and begun again, and two connections on two threads.
TEST_F(Lent, ManyCursorsAtOnce) {
    sql_.Run(Lend("items", "ITEMS"));
    sql_.Run(Lend("bad", "BAD", ", on_damage=keep"));
    sql_.Run("CREATE VIRTUAL TABLE shop USING rbase(" +
             Literal(RBFILTER_EXAMPLES "/shop/SHOP2.RBF") + ", CUSTOMER)");
    struct Case {
        const char *query;
        Rows rows;
    };
    const Case cases[] = {
        {"SELECT a.ID, b.ID FROM items a JOIN items b ON b.ID = a.ID + 1 ORDER BY 1",
         {{"integer:1", "integer:2"}, {"integer:2", "integer:3"}}},
        {"SELECT i.ID, b.AMOUNT FROM items i JOIN bad b ON b.ID = i.ID ORDER BY 1",
         {{"integer:1", "null"}, {"integer:2", "text:5.00"}, {"integer:3", "text:1234567890123.40"}}},
        {"SELECT count(*) FROM items, shop", {{"integer:12"}}},
        // Scans stopped early and begun again for each outer row.
        {"SELECT a.ID FROM items a WHERE EXISTS (SELECT 1 FROM items b WHERE b.ID >= a.ID)",
         {{"integer:1"}, {"integer:2"}, {"integer:3"}}},
        {"SELECT i.ID, (SELECT s.CUSTID FROM shop s WHERE s.CUSTID > i.ID LIMIT 1) FROM items i",
         {{"integer:1", "integer:2"}, {"integer:2", "integer:3"}, {"integer:3", "integer:4"}}},
        {"SELECT (SELECT count(*) FROM items), (SELECT count(*) FROM shop)",
         {{"integer:3", "integer:4"}}},
    };
    for (const Case &c : cases) {
        const QueryResult result = sql_.Query(c.query);
        EXPECT_EQ(result.code, SQLITE_OK) << c.query << ": " << result.message;
        EXPECT_EQ(result.rows, c.rows) << c.query;
    }
    std::vector<Rows> seen(2);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            SqliteSession own;
            own.Run(Lend("items", "ITEMS"));
            for (int round = 0; round < 20; ++round)
                seen[t] = own.Query("SELECT sum(ID), group_concat(NAME) FROM items").rows;
        });
    for (std::thread &thread : threads) thread.join();
    for (const Rows &rows : seen) EXPECT_EQ(rows, (Rows{{"integer:6", "text:Zürich,"}}));
}

// Lending and dropping a thousand times, scanning each, and failing a thousand times: under
// ASan, LeakSanitizer sees whatever an iteration would leave behind.
TEST_F(Lent, AThousandCycles) {
    for (int i = 0; i < 1000; ++i) {
        sql_.Run(Lend("t", "ITEMS"));
        ASSERT_EQ(sql_.Query("SELECT count(NAME) FROM t").rows, (Rows{{"integer:2"}}));
        sql_.Run("DROP TABLE t");
        ASSERT_EQ(sql_.Query(Lend("t", "NOPE")).code, SQLITE_ERROR);
        ASSERT_EQ(sql_.Query(Lend("t", "BAD") + "; SELECT * FROM t").code, SQLITE_OK);
        ASSERT_EQ(sql_.Query("SELECT * FROM t").code, SQLITE_CORRUPT_VTAB);
        sql_.Run("DROP TABLE t");
    }
}

// Every hostile database of rbdump's tests, lent whole and scanned: each statement gives its
// rows or an error with a message, never a crash (under ASan, never a bad access or leak).
TEST(LentHostile, EveryDatabaseGivesRowsOrAnError) {
    const rbtest::ScratchFolder folder("rbfilter-sqlite-hostile");
    const fs::path db = folder.path() / "db";
    const std::string data = Literal((db / "HOSTILE2.RBF").string());
    const std::vector<int> allowed = {SQLITE_OK, SQLITE_ERROR, SQLITE_CORRUPT_VTAB, SQLITE_IOERR};
    size_t lent = 0;
    for (const rbtest::HostileDatabase &hostile : rbtest::HostileDatabases()) {
        SCOPED_TRACE(hostile.name);
        fs::remove_all(db);
        rbtest::WriteHostileDatabase(hostile, db);
        SqliteSession sql;
        std::vector<std::string> statements = {"SELECT * FROM rbase_tables(" + data + ")",
                                               "SELECT rbase_attach(" + data + ")"};
        for (size_t i = 0; i < statements.size(); ++i) {
            const QueryResult result = sql.Query(statements[i]);
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), result.code), allowed.end())
                << statements[i] << ": " << result.code << " " << result.message;
            EXPECT_EQ(result.code == SQLITE_OK, result.message.empty()) << statements[i];
            if (i != 1 || result.code != SQLITE_OK) continue;
            for (const auto &row : sql.Query("SELECT quote(name) FROM sqlite_temp_master").rows) {
                statements.push_back("SELECT * FROM " + row[0].substr(5));
                ++lent;
            }
        }
    }
    EXPECT_GT(lent, 100u);  // most variants keep some tables that can be lent
}

}  // namespace
