// rbdump load into a throwaway PostgreSQL 15 server: databases written by rbmake and the
// examples, each value compared with what SELECT gives back, and the rules of a load as a
// whole: --if-exists, --one-transaction, failures midway, damaged tables, connections that
// fail, two loads at once.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "postgres_cluster.h"
#include "rbmake.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

constexpr char kNull[] = "<null>";
constexpr int kIncomplete = 1;
constexpr int kOutputFailed = 6;
constexpr int kConnectionFailed = 8;

class Load : public rbtest::PostgresTest {
protected:
    void SetUp() override {
        rbtest::PostgresTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "rbload-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
    }

    // Writes the database of a JSON description into its own folder; returns the data file.
    fs::path Database(const std::string &description, const std::string &folder = "db") {
        const rbmake::BuiltDatabase built =
            rbmake::Build(rbmake::ParseDescription(nlohmann::json::parse(description)));
        rbmake::WriteFiles(built, scratch_ / folder);
        return scratch_ / folder / rbmake::DataFileName(built.name);
    }

    // A database from rbmake generate, in tables of 50000 records.
    fs::path Generated(uint64_t records, const std::string &folder) {
        const rbtest::ChildResult made =
            rbtest::RunChild({RBMAKE_PATH, "generate", "--shape", "mixed", "--records",
                              std::to_string(records), "--table-size", "50000",
                              (scratch_ / folder).string()});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        for (const auto &entry : fs::directory_iterator(scratch_ / folder))
            if (entry.path().filename().string().find("2.") != std::string::npos)
                return entry.path();
        ADD_FAILURE() << "rbmake generate wrote no data file";
        return {};
    }

    rbtest::ChildResult Rbdump(std::vector<std::string> arguments,
                               std::vector<std::string> environment = {}) {
        arguments.insert(arguments.begin(), {RBDUMP_PATH, "-q"});
        rbtest::ChildOptions options;
        options.environment = std::move(environment);
        return rbtest::RunChild(arguments, options);
    }

    rbtest::ChildResult LoadInto(const fs::path &database, const std::string &schema,
                                 std::vector<std::string> options = {}) {
        std::vector<std::string> arguments = {"load", database.string(), cluster().Uri(),
                                              "--schema", schema};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return Rbdump(arguments);
    }

    void Sql(const std::string &sql) {
        const rbtest::PostgresCluster::Result run = cluster().Psql({"-c", sql});
        ASSERT_EQ(run.exitCode, 0) << sql << "\n" << run.err;
    }

    // Every row of schema.table in the order loaded, each column as text or kNull.
    Rows Select(const std::string &schema, const std::string &table,
                const std::vector<std::string> &columns) {
        std::string list;
        for (const std::string &column : columns)
            list += (list.empty() ? "" : ", ") + std::string("coalesce(") + Quoted(column) +
                    "::text, '" + kNull + "')";
        return cluster().Query("SELECT " + list + " FROM \"" + schema + "\".\"" + table +
                               "\" ORDER BY ctid");
    }

    static std::string Quoted(const std::string &name) {
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    }

    std::vector<std::string> Column(const Rows &rows) {
        std::vector<std::string> values;
        for (const auto &row : rows) values.push_back(row.at(0));
        return values;
    }

    std::string Scalar(const std::string &sql) {
        const Rows rows = cluster().Query(sql);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<no single value>";
    }

    fs::path scratch_;
};

// Every type with values at their edges; the rows as PostgreSQL shows them.
constexpr char kEveryType[] = R"({"name": "types", "tables": [{"name": "ALLTYPES",
  "columns": [{"name": "I", "type": "integer"}, {"name": "R", "type": "real"},
    {"name": "D", "type": "double"}, {"name": "DAY", "type": "date"},
    {"name": "T", "type": "time"}, {"name": "C", "type": "currency"},
    {"name": "S", "type": "text", "length": 20}, {"name": "N", "type": "note"}],
  "records": [
    [1, 0.1, -0.0, "2024-02-29", "24:00:00", "12345678901.23", "Zürich ", "abc"],
    [-2147483647, -0.0, 1e+30, 1721060, "00:00:00", "-7.50", "   ", "line1\nline2  "],
    [null, 16777216.0, 2.5, 0, "23:59:59", "0.00", "tab\there", "it's \"q\""],
    [2147483646, null, null, 1721426, null, "-0.05", "\\back", "z"],
    [0, 1e-30, -1.5e-300, "1999-12-31", "12:00:01", "999999999999.99", null, "x"],
    [7, 3.5, 0.1, "2000-01-01", "00:00:01", "10000.00", "a", "y"]
  ]}]})";

TEST_F(Load, EveryTypeArrivesAsStored) {
    const rbtest::ChildResult run = LoadInto(Database(kEveryType), "types");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Rows expected = {
        {"1", "0.1", "-0", "2024-02-29", "24:00:00", "12345678901.23", "Zürich", "abc"},
        {"-2147483647", "-0", "1e+30", "0001-01-01 BC", "00:00:00", "-7.50", "", "line1\nline2"},
        {kNull, "1.6777216e+07", "2.5", "4714-11-24 BC", "23:59:59", "0.00", "tab\there",
         "it's \"q\""},
        {"2147483646", kNull, kNull, "0001-01-01", kNull, "-0.05", "\\back", "z"},
        {"0", "1e-30", "-1.5e-300", "1999-12-31", "12:00:01", "999999999999.99", kNull, "x"},
        {"7", "3.5", "0.1", "2000-01-01", "00:00:01", "10000.00", "a", "y"},
    };
    EXPECT_EQ(Select("types", "ALLTYPES", {"I", "R", "D", "DAY", "T", "C", "S", "N"}), expected);
    const Rows types = cluster().Query(
        "SELECT data_type FROM information_schema.columns WHERE table_schema = 'types' "
        "ORDER BY ordinal_position");
    EXPECT_EQ(Column(types),
              (std::vector<std::string>{"integer", "real", "double precision", "date",
                                        "time without time zone", "numeric",
                                        "character varying", "text"}));
    EXPECT_EQ(run.err, "");
}

TEST_F(Load, CurrencyDecimalsSetTheScale) {
    const rbtest::ChildResult run =
        LoadInto(Database(kEveryType), "scale", {"--currency-decimals", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Column(Select("scale", "ALLTYPES", {"C"})),
              (std::vector<std::string>{"123456789.0123", "-0.0750", "0.0000", "-0.0005",
                                        "9999999999.9999", "100.0000"}));
}

// Blanks where the filter's 128-byte pieces join are kept; only the value's trailing blanks
// go; an all-blank text is empty and a null text stays null. A note has no null: the filter
// delivers a null note as an empty text.
TEST_F(Load, LongTextsKeepBlanksWherePiecesJoin) {
    const std::string x120(120, 'x'), a128(128, 'a'), n100(100, 'n');
    const std::string description = R"({"name": "long", "tables": [{"name": "PIECES",
      "columns": [{"name": "WIDE", "type": "text", "length": 300},
                  {"name": "MEMO", "type": "note"}],
      "records": [
        [")" + x120 + std::string(10, ' ') + std::string(20, 'y') + R"(", ")" + n100 +
                                    std::string(30, ' ') + std::string(20, 'm') + R"(   "],
        [")" + a128 + R"(  b", "ab  "],
        ["short", "    "],
        [")" + std::string(300, ' ') + R"(", null],
        [null, ")" + a128 + std::string(40, ' ') + R"("]
      ]}]})";
    const rbtest::ChildResult run = LoadInto(Database(description), "long");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Rows expected = {
        {x120 + std::string(10, ' ') + std::string(20, 'y'),
         n100 + std::string(30, ' ') + std::string(20, 'm')},
        {a128 + "  b", "ab"},
        {"short", ""},
        {"", ""},
        {kNull, a128},
    };
    EXPECT_EQ(Select("long", "PIECES", {"WIDE", "MEMO"}), expected);
}

TEST_F(Load, ZeroCharactersBecomeTheReplacementCharacterAndAreReported) {
    const rbtest::ChildResult run = LoadInto(Database(R"({"name": "nuls", "tables": [
      {"name": "NULS", "columns": [{"name": "S", "type": "text", "length": 8}],
       "records": [["a\u0000b"], ["\u0000"], ["plain"]]}]})"),
                                             "nuls");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Column(Select("nuls", "NULS", {"S"})),
              (std::vector<std::string>{"a\xEF\xBF\xBD" "b", "\xEF\xBF\xBD", "plain"}));
    EXPECT_NE(run.err.find("NULS.S: 2 values hold zero characters"), std::string::npos)
        << run.err;
}

TEST_F(Load, DatesOutsidePostgresRangeBecomeNullAndMakeTheLoadIncomplete) {
    const rbtest::ChildResult run = LoadInto(Database(R"({"name": "old", "tables": [
      {"name": "OLDDAYS", "columns": [{"name": "DAY", "type": "date"}],
       "records": [[-5], [0], [1721060], [2147483493], [2147483494]]}]})"),
                                             "old");
    EXPECT_EQ(run.exitCode, kIncomplete) << run.err;
    EXPECT_EQ(Column(Select("old", "OLDDAYS", {"DAY"})),
              (std::vector<std::string>{kNull, "4714-11-24 BC", "0001-01-01 BC", "5874897-12-31",
                                        kNull}));
    EXPECT_NE(run.err.find("OLDDAYS.DAY: 2 dates lie outside PostgreSQL's range"),
              std::string::npos)
        << run.err;
}

TEST_F(Load, SystemColumnAndRepeatedNamesAreRenamedFirstCome) {
    const rbtest::ChildResult run = LoadInto(Database(R"({"name": "names", "tables": [
      {"name": "select", "columns": [{"name": "xmin", "type": "integer"},
        {"name": "ctid", "type": "integer"}, {"name": "A", "type": "integer"},
        {"name": "a", "type": "integer"}, {"name": "xmin_2", "type": "integer"},
        {"name": "we\"ird", "type": "integer"}],
       "records": [[1, 2, 3, 4, 5, 6]]}]})"),
                                             "names");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Rows columns = cluster().Query(
        "SELECT column_name FROM information_schema.columns WHERE table_schema = 'names' "
        "AND table_name = 'select' ORDER BY ordinal_position");
    const std::vector<std::string> expected = {"xmin_3", "ctid_2", "A", "a_2", "xmin_2",
                                               "we\"ird"};
    EXPECT_EQ(Column(columns), expected);
    EXPECT_EQ(Select("names", "select", expected),
              (Rows{{"1", "2", "3", "4", "5", "6"}}));
}

// The examples, loaded by COPY, hold exactly what their SQL export holds once psql ran it.
TEST_F(Load, ExamplesHoldWhatTheirSqlExportHolds) {
    const struct {
        std::string stem;
        std::string encoding;
    } examples[] = {{"shop", "CP437"}, {"long_text", "CP437"}, {"settings_euro", "CP850"},
                    {"settings_iso", "CP437"}};
    for (const auto &example : examples) {
        SCOPED_TRACE(example.stem);
        const fs::path database =
            Database(rbtest::RunChild({"cat", std::string(EXAMPLES_DIR) + "/" + example.stem +
                                                  ".json"})
                         .out,
                     example.stem);
        const std::string loaded = "copy_" + example.stem, script = "sql_" + example.stem;
        const rbtest::ChildResult run = Rbdump({"--encoding", example.encoding, "load",
                                                database.string(), cluster().Uri(), "--schema",
                                                loaded});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const rbtest::ChildResult sql = Rbdump({"--encoding", example.encoding, "export", "-f",
                                                "sql", "--sql", "postgres", database.string()});
        ASSERT_EQ(sql.exitCode, 0) << sql.err;
        const rbtest::PostgresCluster::Result psql = cluster().Psql(
            {}, "CREATE SCHEMA " + script + "; SET search_path = " + script + ";\n" + sql.out);
        ASSERT_EQ(psql.exitCode, 0) << psql.err;
        const Rows tables = cluster().Query(
            "SELECT table_name FROM information_schema.tables WHERE table_schema = '" + script +
            "' ORDER BY 1");
        ASSERT_FALSE(tables.empty());
        EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = '" +
                         loaded + "'"),
                  std::to_string(tables.size()));
        for (const std::string &table : Column(tables)) {
            const std::string a = "\"" + loaded + "\".\"" + table + "\"";
            const std::string b = "\"" + script + "\".\"" + table + "\"";
            EXPECT_EQ(Scalar("SELECT count(*) FROM " + a), Scalar("SELECT count(*) FROM " + b))
                << table;
            EXPECT_EQ(Scalar("SELECT count(*) FROM ((TABLE " + a + " EXCEPT ALL TABLE " + b +
                             ") UNION ALL (TABLE " + b + " EXCEPT ALL TABLE " + a + ")) d"),
                      "0")
                << table;
            EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.columns c JOIN "
                             "information_schema.columns d USING (table_name, column_name, "
                             "ordinal_position, data_type) WHERE c.table_schema = '" +
                             loaded + "' AND d.table_schema = '" + script +
                             "' AND table_name = '" + table + "'"),
                      Scalar("SELECT count(*) FROM information_schema.columns WHERE "
                             "table_schema = '" + script + "' AND table_name = '" + table + "'"))
                << table << ": names or types differ";
        }
    }
}

TEST_F(Load, DamagedTableKeepsItsRecordsAndSaysHowManyInItsComment) {
    const fs::path database = Database(
        rbtest::RunChild({"cat", std::string(EXAMPLES_DIR) + "/damaged_chain.json"}).out);
    const rbtest::ChildResult run = LoadInto(database, "damaged");
    EXPECT_EQ(run.exitCode, kIncomplete) << run.err;
    EXPECT_EQ(Column(Select("damaged", "BROKEN", {"N"})), (std::vector<std::string>{"10"}));
    EXPECT_EQ(Scalar("SELECT obj_description('damaged.\"BROKEN\"'::regclass)"),
              "1 of 2 records could be read");
    EXPECT_EQ(Scalar("SELECT coalesce(obj_description('damaged.\"LEDGER\"'::regclass), 'none')"),
              "none");
    EXPECT_EQ(Scalar("SELECT count(*) FROM damaged.\"LEDGER\""), "3");
    EXPECT_NE(run.err.find("BROKEN: the record chain is damaged: only 1 of its 2 records"),
              std::string::npos)
        << run.err;
}

TEST_F(Load, TablesWithoutColumnsOrRecordsLoadWhole) {
    const rbtest::ChildResult run = LoadInto(Database(R"({"name": "zero", "tables": [
      {"name": "EMPTY", "columns": [], "records": [[], []]},
      {"name": "NOROWS", "columns": [{"name": "A", "type": "integer"}], "records": []}]})"),
                                             "zero");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Scalar("SELECT count(*) FROM zero.\"EMPTY\""), "2");
    EXPECT_EQ(Scalar("SELECT count(*) FROM zero.\"NOROWS\""), "0");
}

constexpr char kTwoTables[] = R"({"name": "two", "tables": [
  {"name": "FIRST", "columns": [{"name": "N", "type": "integer"}], "records": [[1], [2]]},
  {"name": "SECOND", "columns": [{"name": "N", "type": "integer"}],
   "records": [[10], [11], [12], [13]]}]})";

TEST_F(Load, IfExistsFailsReplacesOrAppends) {
    const fs::path database = Database(kTwoTables);
    const struct {
        std::string mode;
        int exitCode;
        std::vector<std::string> first;  // empty: the table is not there
        std::vector<std::string> second;
    } cases[] = {
        {"fail", kOutputFailed, {}, {"99"}},
        {"replace", 0, {"1", "2"}, {"10", "11", "12", "13"}},
        {"append", 0, {"1", "2"}, {"99", "10", "11", "12", "13"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string schema = "exists_" + c.mode;
        Sql("CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
            ".\"SECOND\" (\"N\" integer); INSERT INTO " + schema + ".\"SECOND\" VALUES (99)");
        const rbtest::ChildResult run = LoadInto(database, schema, {"--if-exists", c.mode});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = '" +
                         schema + "' AND table_name = 'FIRST'"),
                  c.first.empty() ? "0" : "1");
        if (!c.first.empty()) {
            EXPECT_EQ(Column(Select(schema, "FIRST", {"N"})), c.first);
        }
        EXPECT_EQ(Column(Select(schema, "SECOND", {"N"})), c.second);
        if (c.exitCode != 0) {
            EXPECT_NE(run.err.find("table \"" + schema + "\".\"SECOND\" already exists"),
                      std::string::npos)
                << run.err;
        }
    }
}

// Without --quiet, one line per table at the end: records loaded, the catalog's count, time.
TEST_F(Load, TableOptionLoadsOnlyTheTablesNamedAndReportsEach) {
    const rbtest::ChildResult run =
        rbtest::RunChild({RBDUMP_PATH, "load", Database(kTwoTables).string(), cluster().Uri(),
                          "--schema", "only", "--table", "second"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.rfind("rbdump: SECOND: loaded 4 of 4 records in ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Column(cluster().Query("SELECT table_name FROM information_schema.tables WHERE "
                                     "table_schema = 'only'")),
              (std::vector<std::string>{"SECOND"}));
}

// --table takes one name each time it is given, wherever it stands: the URI after it is the
// URI, not a second table name.
TEST_F(Load, TableOptionTakesOneNameWhereverItStands) {
    const std::string database = Database(kTwoTables).string();
    const std::string uri = cluster().Uri();
    const struct {
        const char *schema;
        std::vector<std::string> arguments;  // after "load"; the schema is added last
        std::vector<std::string> loaded;
    } cases[] = {
        {"before_uri", {database, "--table", "second", uri, "--if-exists", "replace"},
         {"SECOND"}},
        {"before_db", {"--table", "first", database, uri}, {"FIRST"}},
        {"repeated", {database, "--table", "second", "--table", "first", uri}, {"FIRST", "SECOND"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.schema);
        std::vector<std::string> arguments = {"load"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"--schema", c.schema});
        const rbtest::ChildResult run = Rbdump(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Column(cluster().Query("SELECT table_name FROM information_schema.tables "
                                         "WHERE table_schema = '" +
                                         std::string(c.schema) + "' ORDER BY table_name")),
                  c.loaded);
    }
}

// The line a load reports for a table shows its name as listings do.
TEST_F(Load, TheReportShowsControlCharactersInNamesEscaped) {
    const fs::path database = Database(R"({"name": "odd", "tables": [
      {"name": "sqlite_\u0002", "columns": [{"name": "N", "type": "integer"}],
       "records": [[1]]}]})");
    const rbtest::ChildResult run = rbtest::RunChild(
        {RBDUMP_PATH, "load", database.string(), cluster().Uri(), "--schema", "odd"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.rfind("rbdump: sqlite_\\x02: loaded 1 of 1 records in ", 0), 0u) << run.err;
}

// A constraint that the third record of SECOND breaks: the load names table and record,
// rolls back what the transaction held, and a rerun with --if-exists replace is complete.
TEST_F(Load, FailureMidwayRollsBackItsTransactionAndNamesTheRecord) {
    const fs::path database = Database(kTwoTables);
    const struct {
        bool oneTransaction;
        std::vector<std::string> firstAfterFailure;
    } cases[] = {{false, {"1", "2"}}, {true, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.oneTransaction ? "one transaction" : "one per table");
        const std::string schema = c.oneTransaction ? "midway_one" : "midway_each";
        Sql("CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
            ".\"SECOND\" (\"N\" integer CHECK (\"N\" <> 12))");
        std::vector<std::string> options = {"--if-exists", "append"};
        if (c.oneTransaction) options.push_back("--one-transaction");
        const rbtest::ChildResult run = LoadInto(database, schema, options);
        EXPECT_EQ(run.exitCode, kOutputFailed) << run.err;
        EXPECT_NE(run.err.find("table SECOND, record 3: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--if-exists replace"), std::string::npos) << run.err;
        EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = '" +
                         schema + "' AND table_name = 'FIRST'"),
                  c.firstAfterFailure.empty() ? "0" : "1");
        if (!c.firstAfterFailure.empty()) {
            EXPECT_EQ(Column(Select(schema, "FIRST", {"N"})), c.firstAfterFailure);
        }
        EXPECT_EQ(Scalar("SELECT count(*) FROM " + schema + ".\"SECOND\""), "0");

        const rbtest::ChildResult rerun = LoadInto(database, schema, {"--if-exists", "replace"});
        ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
        EXPECT_EQ(Column(Select(schema, "FIRST", {"N"})), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(Column(Select(schema, "SECOND", {"N"})),
                  (std::vector<std::string>{"10", "11", "12", "13"}));
    }
}

// The server ends the connection while a table streams: every table left in the schema is
// whole, the one being loaded is gone, and the message names it and a record.
TEST_F(Load, KilledConnectionLeavesNoTableThatLooksComplete) {
    constexpr uint64_t kRecords = 400000;  // 8 tables of 50000
    const fs::path database = Generated(kRecords, "big");
    rbtest::ChildResult run;
    std::thread load([&] { run = LoadInto(database, "killed"); });
    std::string terminated = "0";
    // Each query takes a psql start; a few thousand are far more than the load needs.
    for (int attempt = 0; attempt < 5000 && terminated == "0"; ++attempt)
        terminated = Scalar(
            "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE query LIKE "
            "'COPY %' AND pid <> pg_backend_pid()");
    load.join();
    ASSERT_EQ(terminated, "1") << "the load ended before the test could stop it";
    EXPECT_EQ(run.exitCode, kOutputFailed) << run.err;
    EXPECT_NE(run.err.find(": table T0000"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(", record "), std::string::npos) << run.err;
    const Rows counts = cluster().Query(
        "SELECT table_name, (xpath('/row/c/text()', query_to_xml(format('SELECT count(*) AS c "
        "FROM killed.%I', table_name), false, true, '')))[1]::text FROM "
        "information_schema.tables WHERE table_schema = 'killed'");
    EXPECT_LT(counts.size(), 8u);
    for (const auto &row : counts) EXPECT_EQ(row.at(1), "50000") << row.at(0);

    const rbtest::ChildResult rerun = LoadInto(database, "killed", {"--if-exists", "replace"});
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                     "'killed'"),
              "8");
    EXPECT_EQ(Scalar("SELECT count(*) FROM killed.\"T00008\""), "50000");
}

TEST_F(Load, TwoLoadsAtOnceIntoTwoSchemas) {
    const fs::path database = Generated(100000, "shared");
    rbtest::ChildResult first, second;
    std::thread a([&] { first = LoadInto(database, "twin_a"); });
    std::thread b([&] { second = LoadInto(database, "twin_b"); });
    a.join();
    b.join();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    for (const std::string table : {"T00001", "T00002"}) {
        const std::string x = "twin_a.\"" + table + "\"", y = "twin_b.\"" + table + "\"";
        EXPECT_EQ(Scalar("SELECT count(*) FROM " + x), "50000");
        EXPECT_EQ(Scalar("SELECT count(*) FROM ((TABLE " + x + " EXCEPT ALL TABLE " + y +
                         ") UNION ALL (TABLE " + y + " EXCEPT ALL TABLE " + x + ")) d"),
                  "0");
    }
}

// A connection or login that fails ends the run with 8 before the database is read (the
// database named here does not exist), and never shows the password.
TEST_F(Load, FailedConnectionExitsEightWithoutThePassword) {
    const std::string secret = "Sup3rSecretPw";
    const std::string socket = cluster().socketDir().string();
    const struct {
        std::string target;
        std::vector<std::string> environment;
        std::string shown;  // how the message names the server
    } cases[] = {
        {"postgresql://rbtest:" + secret + "@/nosuchdb?host=" + socket, {},
         "postgresql://rbtest@/nosuchdb?host=" + socket},
        {"postgresql://rbtest@/postgres?host=/nonexistent-socket-dir&password=" + secret, {},
         "postgresql://rbtest@/postgres?host=/nonexistent-socket-dir&password=***"},
        {"host=" + socket + " user=rbtest password='" + secret + "' dbname=nosuchdb", {},
         "host=" + socket + " user=rbtest password=*** dbname=nosuchdb"},
        {"postgresql://rbtest@/nosuchdb?host=" + socket, {"PGPASSWORD=" + secret},
         "postgresql://rbtest@/nosuchdb?host=" + socket},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        const rbtest::ChildResult run =
            Rbdump({"load", (scratch_ / "missing2.rbf").string(), c.target}, c.environment);
        EXPECT_EQ(run.exitCode, kConnectionFailed) << run.err;
        EXPECT_NE(run.err.find("cannot connect to " + c.shown + ": "), std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    }
}

}  // namespace
