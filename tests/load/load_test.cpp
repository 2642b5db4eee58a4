// rbdump load into a throwaway PostgreSQL 15 server: databases written by rbmake and the
// examples, each value compared with what SELECT gives back, and the rules of a load as a
// whole: --if-exists, --one-transaction, failures midway, damaged tables, connections that
// fail, two loads at once.
#include <stdlib.h>
#include <sys/wait.h>

#include <cctype>
#include <csignal>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "failing_reads.h"
#include "every_type.h"
#include "postgres_cluster.h"
#include "rbmake.h"
#include "wide_table.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Stands in for SQL null in query results, so that a null column and an empty text compare as
// different values. Select puts it in through coalesce; a stored text of these same six characters
// would look like a null, so test data must not hold it.
constexpr char kNull[] = "<null>";
// Exit codes of rbdump that several tests expect by name. With this one the load ran to its end,
// but something was left out or changed on the way: unreadable records, columns past the limit,
// dates or amounts written as null, or amounts that lost digits. The codes 0, 2 and 9 are written
// as numbers where they are expected.
constexpr int kIncomplete = 1;
// Expected when the server side of a load fails: a table that already exists, a broken constraint,
// or a connection the server ended.
constexpr int kOutputFailed = 6;
constexpr int kConnectionFailed = 8;

// Fixture that gives each test a scratch folder and the steps most tests are made of: build a
// database file from JSON, run rbdump on it as a child process, then ask the server what arrived.
// Tests keep out of each other's way by loading into schemas of their own names; the one that uses
// public drops its tables first.
class Load : public rbtest::PostgresTest {
protected:
    void SetUp() override {
        rbtest::PostgresTest::SetUp();
        // mkdtemp replaces the six X in place, so it needs a writable buffer that ends in them.
        // The string's own storage serves, and afterwards pattern holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "rbload-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set after mkdtemp has succeeded, so an empty scratch_ means there is no folder of ours.
        // TearDown relies on that.
        scratch_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // GoogleTest calls TearDown even when SetUp failed, and then scratch_ may still be empty,
        // so nothing is removed. The error_code overload keeps a failed removal from throwing and
        // turning a passed test into a failed one.
        if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
    }

    // Writes the database of a JSON description into its own folder; returns the data file.
    fs::path Database(const std::string &description, const std::string &folder = "db") {
        // Malformed JSON makes parse throw, which GoogleTest reports as a failure of the calling
        // test. The same happens with empty text, which is what a caller passes on if cat could
        // not read an example file.
        const rbmake::BuiltDatabase built =
            rbmake::Build(rbmake::ParseDescription(nlohmann::json::parse(description)));
        rbmake::WriteFiles(built, scratch_ / folder);
        return scratch_ / folder / rbmake::DataFileName(built.name);
    }

    // A database from rbmake generate, in tables of 50000 records.
    fs::path Generated(uint64_t records, const std::string &folder) {
        // The record count and the fixed table size decide how many tables there are: 100000
        // records give T00001 and T00002, 400000 give T00001 to T00008, each with 50000 records.
        // Tests count on these names and sizes.
        const rbtest::ChildResult made =
            rbtest::RunChild({RBMAKE_PATH, "generate", "--shape", "mixed", "--records",
                              std::to_string(records), "--table-size", "50000",
                              (scratch_ / folder).string()});
        // EXPECT and ADD_FAILURE are used here because the function returns a value; the ASSERT
        // macros return without one and compile only in void functions. After a failed run the
        // code goes on to look for the file.
        EXPECT_EQ(made.exitCode, 0) << made.err;
        // The generator picks the file name, so the folder is searched for the first entry whose
        // name contains "2."; other files beside it are passed over.
        for (const auto &entry : fs::directory_iterator(scratch_ / folder))
            if (entry.path().filename().string().find("2.") != std::string::npos)
                return entry.path();
        ADD_FAILURE() << "rbmake generate wrote no data file";
        return {};
    }

    // Runs rbdump with -q before the caller's arguments, so stderr holds warnings and errors but
    // no report line per table. Tests that check those report lines start the program through
    // RunChild instead. The environment entries reach the child through its options, and with them
    // a test can make reads slow or failing, or supply a password.
    rbtest::ChildResult Rbdump(std::vector<std::string> arguments,
                               std::vector<std::string> environment = {}) {
        arguments.insert(arguments.begin(), {RBDUMP_PATH, "-q"});
        rbtest::ChildOptions options;
        options.environment = std::move(environment);
        return rbtest::RunChild(arguments, options);
    }

    // Builds the usual command line: load, data file, server URI, --schema and its name, then the
    // extra options at the end. It returns the result unchecked, since many tests expect a failing
    // exit code.
    rbtest::ChildResult LoadInto(const fs::path &database, const std::string &schema,
                                 std::vector<std::string> options = {}) {
        std::vector<std::string> arguments = {"load", database.string(), cluster().Uri(),
                                              "--schema", schema};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return Rbdump(arguments);
    }

    // A fatal assertion in a helper leaves the helper, not the test that called it. A failed
    // statement is therefore recorded as a failure while the test goes on, and later mismatches in
    // the same test may merely follow from it.
    void Sql(const std::string &sql) {
        const rbtest::PostgresCluster::Result run = cluster().Psql({"-c", sql});
        ASSERT_EQ(run.exitCode, 0) << sql << "\n" << run.err;
    }

    // Every row of schema.table in the order loaded, each column as text or kNull.
    Rows Select(const std::string &schema, const std::string &table,
                const std::vector<std::string> &columns) {
        // For the columns i and s the list becomes coalesce("i"::text, '<null>'),
        // coalesce("s"::text, '<null>'). The cast to text comes first because coalesce needs one
        // common type, and the marker is a text.
        std::string list;
        for (const std::string &column : columns)
            list += (list.empty() ? "" : ", ") + std::string("coalesce(") + Quoted(column) +
                    "::text, '" + kNull + "')";
        // ctid is a row's physical place, which in a freshly filled table follows the order of
        // insertion, so results can be compared with the records as listed. Schema and table are
        // put between quotes as they are, unlike the columns, so neither may contain a double
        // quote.
        return cluster().Query("SELECT " + list + " FROM \"" + schema + "\".\"" + table +
                               "\" ORDER BY ctid");
    }

    // A table's name in PostgreSQL: folded to lower case, as load does by default.
    static std::string PostgresName(std::string name) {
        // std::tolower is undefined for negative values other than EOF, and char may be signed, so
        // the character passes through unsigned char first.
        for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }

    // Doubles each double quote inside the name, as SQL identifiers require: we"ird becomes
    // "we""ird" with the outer quotes added. The renaming test needs this to select such a column.
    static std::string Quoted(const std::string &name) {
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    }

    // Takes the first value of each row, which turns a one-column result into a plain list that
    // compares with a vector of strings. No rows give an empty list; a row without columns would
    // throw from at().
    std::vector<std::string> Column(const Rows &rows) {
        std::vector<std::string> values;
        for (const auto &row : rows) values.push_back(row.at(0));
        return values;
    }

    // Returns the single value of a query as text. A result of any other shape gives a marker that
    // no expected count or comment equals, so the mismatch appears in the test's message instead
    // of an access past the end.
    std::string Scalar(const std::string &sql) {
        const Rows rows = cluster().Query(sql);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<no single value>";
    }

    fs::path scratch_;
};

TEST_F(Load, EveryTypeArrivesAsStored) {
    const rbtest::ChildResult run = LoadInto(Database(rbtest::kEveryType), "types");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One row per stored record. The texts show what must survive the trip: the sign of a negative
    // zero, 24:00:00 as a time of its own, dates before our era, and tab, line break, backslash
    // and quotes inside texts. The empty text in the second row and the null in the fifth must
    // stay different.
    const Rows expected = {
        {"1", "0.1", "-0", "2024-02-29", "24:00:00", "12345678901.23", "Zürich", "abc"},
        {"-2147483647", "-0", "1e+30", "0001-01-01 BC", "00:00:00", "-7.50", "", "line1\nline2"},
        {kNull, "1.6777216e+07", "2.5", "4714-11-24 BC", "23:59:59", "0.00", "tab\there",
         "it's \"q\""},
        {"2147483646", kNull, kNull, "0001-01-01", kNull, "-0.05", "\\back", "z"},
        {"0", "1e-30", "-1.5e-300", "1999-12-31", "12:00:01", "999999999999.99", kNull, "x"},
        {"7", "3.5", "0.1", "2000-01-01", "00:00:01", "10000.00", "a", "y"},
    };
    EXPECT_EQ(Select("types", "alltypes", {"i", "r", "d", "day", "t", "c", "s", "n"}), expected);
    // Equal text output doesn't prove equal types, since a date kept in a text column would print
    // the same. The declared types are therefore compared as well, in column order.
    const Rows types = cluster().Query(
        "SELECT data_type FROM information_schema.columns WHERE table_schema = 'types' "
        "ORDER BY ordinal_position");
    EXPECT_EQ(Column(types),
              (std::vector<std::string>{"integer", "real", "double precision", "date",
                                        "time without time zone", "numeric",
                                        "character varying", "text"}));
    // A load that loses nothing says nothing under -q, so any warning for these values would be a
    // false one.
    EXPECT_EQ(run.err, "");
}

TEST_F(Load, CurrencyDecimalsSetTheScale) {
    const rbtest::ChildResult run =
        LoadInto(Database(rbtest::kEveryType), "scale", {"--currency-decimals", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The option moves the decimal point over the same stored digits and rounds nothing.
    // 12345678901.23 is stored as 1234567890123, and with 4 decimals it reads 123456789.0123;
    // likewise -7.50 holds the digits 750 and becomes -0.0750.
    EXPECT_EQ(Column(Select("scale", "alltypes", {"c"})),
              (std::vector<std::string>{"123456789.0123", "-0.0750", "0.0000", "-0.0005",
                                        "9999999999.9999", "100.0000"}));
}

// numeric's base-10000 groups start at the decimal point: every place of the point, from
// none to past all 16 digits, gives the stored digits with that many after the point.
TEST_F(Load, CurrencyAtTheEdgesOfItsScale) {
    // The description writes amounts with two decimals, and what counts below is the digits behind
    // them. 12345678.90 stands for 1234567890, which gives 1234567890 with 0 decimals, 12345.67890
    // with 5 and 0.000000001234567890 with 18.
    const fs::path db = Database(R"({"name": "edges", "tables": [{"name": "M",
      "columns": [{"name": "C", "type": "currency"}],
      "records": [["0.00"], ["-0.02"], ["999999999999.99"], ["10000.00"], ["-1.23"],
                  ["12345678.90"]]}]})");
    struct Case {
        const char *decimals;
        std::vector<std::string> expected;
    };
    // Scales that are no multiple of four make the stored digits straddle numeric's groups.
    // 1234567.890 with 3 decimals falls into the groups 123, 4567 and 8900, the last one filled up
    // with a zero. Zero itself must still show the full scale, as in 0.000.
    const Case cases[] = {
        {"0", {"0", "-2", "99999999999999", "1000000", "-123", "1234567890"}},
        {"1", {"0.0", "-0.2", "9999999999999.9", "100000.0", "-12.3", "123456789.0"}},
        {"3", {"0.000", "-0.002", "99999999999.999", "1000.000", "-0.123", "1234567.890"}},
        {"5", {"0.00000", "-0.00002", "999999999.99999", "10.00000", "-0.00123", "12345.67890"}},
        {"18",
         {"0.000000000000000000", "-0.000000000000000002", "0.000099999999999999",
          "0.000000000001000000", "-0.000000000000000123", "0.000000001234567890"}},
    };
    for (const Case &c : cases) {
        const std::string schema = std::string("scale") + c.decimals;
        const rbtest::ChildResult run = LoadInto(db, schema, {"--currency-decimals", c.decimals});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Column(Select(schema, "m", {"c"})), c.expected) << c.decimals;
    }
}

// Blanks where the filter's 128-byte pieces join are kept; only the value's trailing blanks
// go; an all-blank text is empty and a null text stays null. A note has no null: the filter
// delivers a null note as an empty text.
TEST_F(Load, LongTextsKeepBlanksWherePiecesJoin) {
    // The lengths place the blanks around the join at byte 128. After 120 x, ten blanks cover
    // bytes 120 to 129 and so lie on both sides of it; after 128 a, the two blanks open the second
    // piece; after 100 n, thirty blanks run from byte 100 to 129.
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
    // In the first note the thirty inner blanks stay while the three at its end go. In the last
    // note everything after the first piece is blank, so a128 alone remains. The 300 blanks fill
    // the whole column and still give an empty text, not a null.
    const Rows expected = {
        {x120 + std::string(10, ' ') + std::string(20, 'y'),
         n100 + std::string(30, ' ') + std::string(20, 'm')},
        {a128 + "  b", "ab"},
        {"short", ""},
        {"", ""},
        {kNull, a128},
    };
    EXPECT_EQ(Select("long", "pieces", {"wide", "memo"}), expected);
}

TEST_F(Load, ZeroCharactersBecomeTheReplacementCharacterAndAreReported) {
    const rbtest::ChildResult run = LoadInto(Database(R"({"name": "nuls", "tables": [
      {"name": "NULS", "columns": [{"name": "S", "type": "text", "length": 8}],
       "records": [["a\u0000b"], ["\u0000"], ["plain"]]}]})"),
                                             "nuls");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // PostgreSQL text cannot hold a zero character, so each arrives as U+FFFD, the bytes EF BF BD.
    // The literal is split before "b" because a hex escape takes in every hex digit that follows,
    // and b is one. The exit code stays 0: this replacement is reported but doesn't make a load
    // incomplete.
    EXPECT_EQ(Column(Select("nuls", "nuls", {"s"})),
              (std::vector<std::string>{"a\xEF\xBF\xBD" "b", "\xEF\xBF\xBD", "plain"}));
    EXPECT_NE(run.err.find("NULS.S: 2 values hold zero characters"), std::string::npos)
        << run.err;
}

TEST_F(Load, DatesOutsidePostgresRangeBecomeNullAndMakeTheLoadIncomplete) {
    // Dates are given here as day numbers counted from 4714-11-24 BC, which is day 0. The records
    // stand on both sides of each limit: 0 and 2147483493 are the first and last days that load,
    // while -5 and 2147483494 lie outside and become null. Their rows stay in the table.
    const rbtest::ChildResult run = LoadInto(Database(R"({"name": "old", "tables": [
      {"name": "OLDDAYS", "columns": [{"name": "DAY", "type": "date"}],
       "records": [[-5], [0], [1721060], [2147483493], [2147483494]]}]})"),
                                             "old");
    EXPECT_EQ(run.exitCode, kIncomplete) << run.err;
    EXPECT_EQ(Column(Select("old", "olddays", {"day"})),
              (std::vector<std::string>{kNull, "4714-11-24 BC", "0001-01-01 BC", "5874897-12-31",
                                        kNull}));
    EXPECT_NE(run.err.find("OLDDAYS.DAY: 2 dates lie outside PostgreSQL's range "
                           "(4714-11-24 BC to 5874897-12-31); written as null\n"),
              std::string::npos)
        << run.err;
}

// Every column of every table whose amounts lost digits, or are not valid amounts (loaded
// as NULL), is named with its count.
TEST_F(Load, LostDigitsAndInvalidAmountsAreCountedForEveryColumnOfEveryTable) {
    // Amounts of up to 14 digits come through whole; the 15th and 16th are lost. 12345678901234.56
    // has 16 digits and arrives with .00, 1234567890123.45 has 15 and arrives with .40, and 1.00
    // is untouched. The two hex records of B arrive as null and are counted apart from the amounts
    // that lost digits.
    const rbtest::ChildResult run = LoadInto(Database(R"({"name": "lost", "tables": [
      {"name": "A",
       "columns": [{"name": "X", "type": "currency"}, {"name": "Y", "type": "currency"}],
       "records": [["12345678901234.56", "1.00"], ["1.00", "99999999999999.99"],
                   ["-1000000000000.02", "2.00"]]},
      {"name": "B", "columns": [{"name": "W", "type": "currency"}],
       "records": [["1234567890123.45"], ["0.01"], [{"hex": "0000000000000080"}],
                   ["-1234567890123.47"], [{"hex": "0500000000000080"}]]}]})"),
                                             "lost");
    EXPECT_EQ(run.exitCode, kIncomplete) << run.err;
    EXPECT_EQ(Column(Select("lost", "a", {"x"})),
              (std::vector<std::string>{"12345678901234.00", "1.00", "-1000000000000.00"}));
    EXPECT_EQ(Column(Select("lost", "b", {"w"})),
              (std::vector<std::string>{"1234567890123.40", "0.01", kNull, "-1234567890123.40",
                                        kNull}));
    // Each search starts where the note before was found, so the loop checks order as well as
    // presence: tables and columns in catalog order, and lost digits ahead of invalid amounts.
    // Once a note is missing, at is npos and the notes after it fail too.
    size_t at = 0;
    for (const std::string note : {"A.X: 2 currency amounts of 15 or 16 digits keep",
                                   "A.Y: 1 currency amount of 15 or 16 digits keeps",
                                   "B.W: 2 currency amounts of 15 or 16 digits keep",
                                   "B.W: 2 currency values are not valid amounts; written as "
                                   "null"}) {
        at = run.err.find(note, at);
        EXPECT_NE(at, std::string::npos) << note << " is not said, or not in order: " << run.err;
    }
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
    // xmin and ctid are PostgreSQL system columns and can't be user columns. xmin would become
    // xmin_2, but a column further on is stored under that name and keeps it, so the next free
    // number gives xmin_3. A folds to a and comes first; the stored a meets it and becomes a_2.
    const std::vector<std::string> expected = {"xmin_3", "ctid_2", "a", "a_2", "xmin_2",
                                               "we\"ird"};
    EXPECT_EQ(Column(columns), expected);
    // Reading the record through the new names shows that the renaming moved no value: 1 to 6
    // still stand in the order of the columns.
    EXPECT_EQ(Select("names", "select", expected),
              (Rows{{"1", "2", "3", "4", "5", "6"}}));
}

// The examples, loaded by COPY, hold exactly what their SQL export holds once psql ran it.
TEST_F(Load, ExamplesHoldWhatTheirSqlExportHolds) {
    // Each example goes through two separate paths, COPY by load and the exported script run by
    // psql, into two schemas that are then compared inside the server. Both runs get the same
    // encoding, or texts beyond ASCII would differ for a reason that has nothing to do with the
    // paths.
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
        const rbtest::ChildResult sql =
            Rbdump({"--encoding", example.encoding, "export", "-f", "sql", "--sql", "postgres",
                    "--schema", script, database.string()});
        ASSERT_EQ(sql.exitCode, 0) << sql.err;
        const rbtest::PostgresCluster::Result psql = cluster().Psql({}, sql.out);
        ASSERT_EQ(psql.exitCode, 0) << psql.err;
        const Rows tables = cluster().Query(
            "SELECT table_name FROM information_schema.tables WHERE table_schema = '" + script +
            "' ORDER BY 1");
        // With no tables the loop below would compare nothing and the test would pass, so an empty
        // schema is a failure here.
        ASSERT_FALSE(tables.empty());
        EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = '" +
                         loaded + "'"),
                  std::to_string(tables.size()));
        for (const std::string &table : Column(tables)) {
            const std::string a = "\"" + loaded + "\".\"" + table + "\"";
            const std::string b = "\"" + script + "\".\"" + table + "\"";
            EXPECT_EQ(Scalar("SELECT count(*) FROM " + a), Scalar("SELECT count(*) FROM " + b))
                << table;
            // EXCEPT ALL keeps duplicates apart: a row that stands twice on one side and once on
            // the other leaves one row over. It is taken in both directions because one direction
            // alone misses rows that exist just on the other side. No rows left over means equal
            // content, whatever the order.
            EXPECT_EQ(Scalar("SELECT count(*) FROM ((TABLE " + a + " EXCEPT ALL TABLE " + b +
                             ") UNION ALL (TABLE " + b + " EXCEPT ALL TABLE " + a + ")) d"),
                      "0")
                << table;
            // The join keeps the columns that agree in table, name, position and type. If their
            // number equals the number of columns in the script's table, no column of that table
            // differs in any of these; one differing type would make the left count smaller by
            // one.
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
    // The record read before the damage is kept instead of the whole table being given up. The
    // table's comment then tells someone who sees just the server that rows are missing.
    EXPECT_EQ(Column(Select("damaged", "broken", {"n"})), (std::vector<std::string>{"10"}));
    EXPECT_EQ(Scalar("SELECT obj_description('damaged.broken'::regclass)"),
              "1 of 2 records could be read");
    // obj_description is null for a table without a comment, which coalesce turns into 'none'. The
    // undamaged table beside the broken one must carry no such note and hold its three records.
    EXPECT_EQ(Scalar("SELECT coalesce(obj_description('damaged.ledger'::regclass), 'none')"),
              "none");
    EXPECT_EQ(Scalar("SELECT count(*) FROM damaged.ledger"), "3");
    EXPECT_NE(run.err.find("BROKEN: the record chain is damaged: only 1 of its 2 records"),
              std::string::npos)
        << run.err;
}

// A table that declares 250 columns is loaded with the 200 the filter delivers, says so in
// its comment and on stderr, and makes the load incomplete.
TEST_F(Load, ColumnsPastTheFirst200AreNamedInTheTablesComment) {
    const rbtest::ChildResult run = LoadInto(Database(rbtest::WideTableDescription()), "wide");
    EXPECT_EQ(run.exitCode, kIncomplete) << run.err;
    const std::string leftOut =
        "the catalog declares 250 columns and only the first 200 can be read: columns 201 to "
        "250 were not loaded";
    EXPECT_EQ(Scalar("SELECT obj_description('wide.wide'::regclass)"), leftOut);
    EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.columns WHERE table_schema = "
                     "'wide' AND table_name = 'wide'"),
              "200");
    // The first and last loaded columns are read back to show that the cut falls right after
    // column 200 and that the values before it have not shifted.
    EXPECT_EQ(Select("wide", "wide", {"c1", "c200"}), (Rows{{"1", "200"}}));
    EXPECT_NE(run.err.find("table WIDE: warning: " + leftOut), std::string::npos) << run.err;
}

TEST_F(Load, TablesWithoutColumnsOrRecordsLoadWhole) {
    const rbtest::ChildResult run = LoadInto(Database(R"({"name": "zero", "tables": [
      {"name": "EMPTY", "columns": [], "records": [[], []]},
      {"name": "NOROWS", "columns": [{"name": "A", "type": "integer"}], "records": []}]})"),
                                             "zero");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // PostgreSQL allows tables without columns, and their rows still count. The two empty records
    // must therefore arrive as two rows, although there is no value to send for them.
    EXPECT_EQ(Scalar("SELECT count(*) FROM zero.empty"), "2");
    EXPECT_EQ(Scalar("SELECT count(*) FROM zero.norows"), "0");
}

// Small enough to follow by hand. SECOND has a record after its third, so a constraint that
// rejects 12 stops the load in the middle of the table, and FIRST comes before it in the catalog,
// so it can show what an earlier table keeps.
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
        // The schema starts with a table second that holds 99. That value tells the modes apart
        // afterwards: still alone after fail, gone after replace, and ahead of the loaded records
        // after append.
        Sql("CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
            ".second (n integer); INSERT INTO " + schema + ".second VALUES (99)");
        const rbtest::ChildResult run = LoadInto(database, schema, {"--if-exists", c.mode});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // With fail, first must be missing although it precedes second in the catalog and has no
        // conflict of its own: a table that exists keeps the whole load from leaving anything
        // behind.
        EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = '" +
                         schema + "' AND table_name = 'first'"),
                  c.first.empty() ? "0" : "1");
        if (!c.first.empty()) {
            // Select would fail on a table that does not exist, so the rows are read just in the
            // cases where first is expected.
            EXPECT_EQ(Column(Select(schema, "first", {"n"})), c.first);
        }
        EXPECT_EQ(Column(Select(schema, "second", {"n"})), c.second);
        if (c.exitCode != 0) {
            EXPECT_NE(run.err.find("table \"" + schema + "\".\"second\" already exists"),
                      std::string::npos)
                << run.err;
        }
    }
}

// Without --quiet, one line per table at the end: records loaded, the catalog's count, time.
TEST_F(Load, TableOptionLoadsOnlyTheTablesNamedAndReportsEach) {
    // Started without the Rbdump helper, since its -q would suppress the very line this test is
    // about. The name is given as second and the table is stored as SECOND, so --table matches
    // without regard to case.
    const rbtest::ChildResult run =
        rbtest::RunChild({RBDUMP_PATH, "load", Database(kTwoTables).string(), cluster().Uri(),
                          "--schema", "only", "--table", "second"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 can match at the start alone, so this asks whether stderr begins with
    // the text. The elapsed time after it differs from run to run and is left unchecked. The count
    // of one line break below then rules out a line for FIRST.
    EXPECT_EQ(run.err.rfind("rbdump: SECOND: loaded 4 of 4 records in ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Column(cluster().Query("SELECT table_name FROM information_schema.tables WHERE "
                                     "table_schema = 'only'")),
              (std::vector<std::string>{"second"}));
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
         {"second"}},
        {"before_db", {"--table", "first", database, uri}, {"first"}},
        {"repeated", {database, "--table", "second", "--table", "first", uri}, {"first", "second"}},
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
        // The table is made beforehand with a CHECK that rejects 12, and append loads into it as
        // it is. The values 10 and 11 are accepted first, so the failure comes at record 3,
        // counted from 1.
        Sql("CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
            ".second (n integer CHECK (n <> 12))");
        std::vector<std::string> options = {"--if-exists", "append"};
        if (c.oneTransaction) options.push_back("--one-transaction");
        const rbtest::ChildResult run = LoadInto(database, schema, options);
        EXPECT_EQ(run.exitCode, kOutputFailed) << run.err;
        EXPECT_NE(run.err.find("table SECOND, record 3: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--if-exists replace"), std::string::npos) << run.err;
        // With one transaction per table, FIRST was committed before SECOND failed and stays. With
        // one for the whole load it disappears together with SECOND's records.
        EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = '" +
                         schema + "' AND table_name = 'first'"),
                  c.firstAfterFailure.empty() ? "0" : "1");
        if (!c.firstAfterFailure.empty()) {
            EXPECT_EQ(Column(Select(schema, "first", {"n"})), c.firstAfterFailure);
        }
        // The records 10 and 11 had already been sent when 12 was refused. Both kinds of
        // transaction must take them back, while the table itself, made before the load, stays.
        EXPECT_EQ(Scalar("SELECT count(*) FROM " + schema + ".second"), "0");

        // Replace puts a new table in place of the one with the CHECK, so the rerun gets past 12.
        // It also has to cope with both states left by the failure, with first present or absent.
        const rbtest::ChildResult rerun = LoadInto(database, schema, {"--if-exists", "replace"});
        ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
        EXPECT_EQ(Column(Select(schema, "first", {"n"})), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(Column(Select(schema, "second", {"n"})),
                  (std::vector<std::string>{"10", "11", "12", "13"}));
    }
}

// A read of the data file fails with EIO in the second table: the first table is committed,
// the second rolled back, and the run ends with the read error (exit 9) naming the file.
TEST_F(Load, AFailedReadRollsBackTheTableBeingLoaded) {
    const fs::path database = Generated(100000, "eio");
    // The catalog's reads and the first table take at most half the file and three buffers
    // of 1 MiB; the whole file is more than twice that.
    const uint64_t served = fs::file_size(database) / 2 + (4u << 20);
    // Half the file plus 4 MiB covers the first table and the three read buffers with 1 MiB to
    // spare. The assertion asks for more than 3 MiB of file beyond that point, so that the failure
    // falls among reads the second table still needs. It holds for files larger than 14 MiB.
    ASSERT_LT(served + (3u << 20), fs::file_size(database));
    // One connection reads the tables one after the other, so the bytes served end in the
    // second table.
    const rbtest::ChildResult run =
        Rbdump({"load", database.string(), cluster().Uri(), "--schema", "eio", "--jobs", "1"},
               rbtest::FailingReadsEnvironment(database.filename(), served));
    EXPECT_EQ(run.exitCode, 9) << run.err;
    EXPECT_NE(run.err.find(database.string() + ": table T00002: a read failed: Input/output error"),
              std::string::npos)
        << run.err;
    // T00002 was being filled when the read failed, and its rollback must take the table away too,
    // not just its rows. T00001 had its own transaction and is complete.
    EXPECT_EQ(Column(cluster().Query("SELECT table_name FROM information_schema.tables WHERE "
                                     "table_schema = 'eio' ORDER BY 1")),
              (std::vector<std::string>{"t00001"}));
    EXPECT_EQ(Scalar("SELECT count(*) FROM eio.t00001"), "50000");
}

// The server ends the connections while tables stream: every table left in the schema is
// whole, those being loaded are gone, and the message names one and a record.
TEST_F(Load, KilledConnectionLeavesNoTableThatLooksComplete) {
    constexpr uint64_t kRecords = 400000;  // 8 tables of 50000
    const fs::path database = Generated(kRecords, "big");
    rbtest::ChildResult run;
    // The load runs in a thread because LoadInto returns when the child has ended, while this
    // thread has to reach the server during the load. The thread writes run, so run may be read
    // after join and not before.
    std::thread load([&] { run = LoadInto(database, "killed"); });
    std::string terminated = "0";
    // Each query takes a psql start; a few thousand are far more than the load needs.
    for (int attempt = 0; attempt < 5000 && terminated == "0"; ++attempt)
        terminated = Scalar(
            "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE query LIKE "
            "'COPY %' AND pid <> pg_backend_pid()");
    // The join stands ahead of the assertion on purpose: ASSERT_NE returns from the test when it
    // fails, and destroying a std::thread that is still joinable ends the whole test program.
    load.join();
    // Tables load on several connections at once: each COPY under way is ended.
    ASSERT_NE(terminated, "0") << "the load ended before the test could stop it";
    EXPECT_EQ(run.exitCode, kOutputFailed) << run.err;
    EXPECT_NE(run.err.find(": table T0000"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(", record "), std::string::npos) << run.err;
    // Which tables survived isn't known in advance, so the server runs one count for each table it
    // finds: query_to_xml executes the formatted statement, and xpath takes the number out of its
    // result. Each row is a table name and its count as text.
    const Rows counts = cluster().Query(
        "SELECT table_name, (xpath('/row/c/text()', query_to_xml(format('SELECT count(*) AS c "
        "FROM killed.%I', table_name), false, true, '')))[1]::text FROM "
        "information_schema.tables WHERE table_schema = 'killed'");
    // At least one table was being loaded when its connection ended, so fewer than the eight can
    // remain. The tables that do remain must hold their full 50000 records; a partly filled one
    // would look complete to a reader.
    EXPECT_LT(counts.size(), 8u);
    for (const auto &row : counts) EXPECT_EQ(row.at(1), "50000") << row.at(0);

    const rbtest::ChildResult rerun = LoadInto(database, "killed", {"--if-exists", "replace"});
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                     "'killed'"),
              "8");
    EXPECT_EQ(Scalar("SELECT count(*) FROM killed.t00008"), "50000");
}

// Tables on several connections commit in catalog order: C fails at its third record while
// the tables after it may be complete on other connections; those are rolled back, so
// the server holds what one connection leaves (A and B, and C as it was), with the same
// exit code and message.
TEST_F(Load, SeveralConnectionsCommitOnlyTheTablesBeforeAFailure) {
    const fs::path database = Database(R"({"name": "six", "tables": [
      {"name": "A", "columns": [{"name": "N", "type": "integer"}], "records": [[1], [2]]},
      {"name": "B", "columns": [{"name": "N", "type": "integer"}], "records": [[3]]},
      {"name": "C", "columns": [{"name": "N", "type": "integer"}],
       "records": [[4], [5], [6], [7]]},
      {"name": "D", "columns": [{"name": "N", "type": "integer"}], "records": [[8]]},
      {"name": "E", "columns": [{"name": "N", "type": "integer"}], "records": [[9]]},
      {"name": "F", "columns": [{"name": "N", "type": "integer"}], "records": [[10]]}]})");
    // Keeps the error text of both runs, from "table C" on, so that they can be compared at the
    // end. What comes before that is cut off.
    std::vector<std::string> messages;
    for (const char *jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const std::string schema = std::string("ordered_") + jobs;
        // Only C exists beforehand, with a CHECK that rejects its third value, 6. The tables D, E
        // and F hold a single record each, so with four connections they are likely to be finished
        // by the time C fails.
        Sql("CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
            ".c (n integer CHECK (n <> 6))");
        const rbtest::ChildResult run =
            LoadInto(database, schema, {"--if-exists", "append", "--jobs", jobs});
        EXPECT_EQ(run.exitCode, kOutputFailed) << run.err;
        EXPECT_NE(run.err.find("table C, record 3: "), std::string::npos) << run.err;
        messages.push_back(run.err.substr(run.err.find("table C")));
        // D, E and F must be missing with four jobs as well as with one, and A and B must be there
        // with their records. c is listed because the test made it; it must be empty, since 4 and
        // 5 were rolled back with 6.
        EXPECT_EQ(Column(cluster().Query("SELECT table_name FROM information_schema.tables "
                                         "WHERE table_schema = '" +
                                         schema + "' ORDER BY table_name")),
                  (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(Column(Select(schema, "a", {"n"})), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(Column(Select(schema, "b", {"n"})), (std::vector<std::string>{"3"}));
        EXPECT_EQ(Scalar("SELECT count(*) FROM " + schema + ".c"), "0");
    }
    // The number of connections must not show in what the user is told: same table, same record,
    // same reason.
    EXPECT_EQ(messages[1], messages[0]);
}

// The tables a signal's message lists after "LABEL: ", up to the next "; " or the line end.
std::vector<std::string> Listed(const std::string &message, const std::string &label) {
    const size_t at = message.find("; " + label + ": ");
    if (at == std::string::npos) return {};
    // The 4 covers the "; " before the label and the ": " after it. For committed, with 9 letters,
    // the list starts 13 characters after the match.
    const size_t from = at + label.size() + 4;
    const std::string list = message.substr(from, message.find_first_of(";\n", from) - from);
    std::vector<std::string> tables;
    // At the last name find returns npos, which min turns into the end of the list. start then
    // becomes size + 2 and the loop ends, so the last name is taken without a comma after it.
    for (size_t start = 0; start <= list.size();) {
        const size_t comma = std::min(list.find(", ", start), list.size());
        tables.push_back(list.substr(start, comma - start));
        start = comma + 2;
    }
    return tables;
}

// A signal midway: the run ends with 128 + the signal and one line that names the tables
// committed, those rolled back and those not loaded, which is what the server holds. One
// table per transaction, on one connection and on four: SIGINT once the first table is
// there (committed, so visible). One transaction: SIGTERM while the second table streams,
// and nothing stays.
TEST_F(Load, SignalSaysWhatIsCommittedRolledBackAndNotLoaded) {
    const fs::path database = Generated(400000, "signalled");  // T00001 to T00008
    std::vector<std::string> all;
    for (int i = 1; i <= 8; ++i) all.push_back("T0000" + std::to_string(i));
    // The cases differ in how the test learns that the moment has come. Where each table has its
    // own transaction, a table becomes visible to other sessions once committed, so its appearance
    // in the schema is enough. Inside one transaction nothing is visible before the end, so the
    // third case looks for the COPY of t00002 among the running statements.
    const struct {
        int signal;
        std::string schema;
        bool oneTransaction;
        const char *jobs;
        std::string ready;  // a query that answers 1 once the signal is due
    } cases[] = {
        {SIGINT, "signal_each", false, "1",
         "SELECT count(*) FROM information_schema.tables WHERE table_schema = 'signal_each'"},
        {SIGINT, "signal_each_4", false, "4",
         "SELECT count(*) FROM information_schema.tables WHERE table_schema = 'signal_each_4'"},
        {SIGTERM, "signal_one", true, "4",
         "SELECT count(*) FROM pg_stat_activity WHERE query LIKE "
         "'COPY \"signal_one\".\"t00002\"%'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.schema);
        std::vector<std::string> arguments = {RBDUMP_PATH, "-q",      "load", database.string(),
                                              cluster().Uri(), "--schema", c.schema,
                                              "--jobs",        c.jobs};
        if (c.oneTransaction) arguments.push_back("--one-transaction");
        // Reads of 1 MiB that take 50 ms each keep the load going while the test polls,
        // on a machine busy with other tests too.
        rbtest::ChildOptions slow;
        slow.environment = rbtest::SlowReadsEnvironment(database.filename(), 50);
        // Started without waiting, so that the test can watch the server and send the signal while
        // the child is still loading.
        const rbtest::StartedChild child = rbtest::StartChild(arguments, slow);
        bool ready = false, exited = false;
        // Each query takes a psql start; a few thousand are far more than the load needs.
        for (int attempt = 0; attempt < 5000 && !ready && !exited; ++attempt) {
            ready = Scalar(c.ready) != "0";
            exited = waitpid(child.pid, nullptr, WNOWAIT | WNOHANG | WEXITED) == child.pid;
        }
        if (ready) kill(child.pid, c.signal);
        // Collects the child before the assertion on ready, so that no process is left behind when
        // the signal was never due, and its stderr can be part of the failure message.
        const rbtest::ChildResult run = rbtest::WaitChild(child);
        ASSERT_TRUE(ready) << "the load ended before the test could signal it: " << run.err;
        // Follows the shell's convention for a process ended by a signal: 130 for SIGINT and 143
        // for SIGTERM.
        EXPECT_EQ(run.exitCode, 128 + c.signal) << run.err;
        ASSERT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("rbdump: " + cluster().Uri() + ": interrupted by " +
                                    (c.signal == SIGINT ? "SIGINT" : "SIGTERM") + "; ",
                                0),
                  0u)
            << run.err;
        const std::vector<std::string> committed = Listed(run.err, "committed");
        const std::vector<std::string> rolledBack = Listed(run.err, "rolled back");
        const std::vector<std::string> notLoaded = Listed(run.err, "not loaded");
        // The three lists joined in this order must give the eight tables in catalog order. That
        // shows at once that no table is missing or named twice, and that the committed ones come
        // before the rolled back ones, which in turn come before those not begun, with four
        // connections too.
        std::vector<std::string> named = committed;
        named.insert(named.end(), rolledBack.begin(), rolledBack.end());
        named.insert(named.end(), notLoaded.begin(), notLoaded.end());
        EXPECT_EQ(named, all) << run.err;
        if (c.oneTransaction) {
            EXPECT_TRUE(committed.empty()) << run.err;
            // The signal was sent while T00002 streamed. T00001 was already filled but belongs to
            // the same transaction, so both are rolled back, and --jobs 4 doesn't bring in further
            // tables.
            EXPECT_EQ(rolledBack, (std::vector<std::string>{"T00001", "T00002"})) << run.err;
        } else {
            EXPECT_FALSE(committed.empty()) << run.err;
            // One connection has one table in a transaction; four have at most one each (and
            // none while they go on to their next tables).
            if (std::string(c.jobs) == "1")
                EXPECT_EQ(rolledBack.size(), 1u) << run.err;
            else
                EXPECT_LE(rolledBack.size(), 4u) << run.err;
            EXPECT_NE(run.err.find("rerun with --if-exists replace"), std::string::npos)
                << run.err;
        }
        // The message is checked against the server: the schema must hold exactly the tables named
        // as committed, folded to lower case, and each with its full 50000 records.
        std::vector<std::string> expected;
        for (const std::string &table : committed) expected.push_back(PostgresName(table));
        EXPECT_EQ(Column(cluster().Query("SELECT table_name FROM information_schema.tables "
                                         "WHERE table_schema = '" + c.schema + "' ORDER BY 1")),
                  expected);
        for (const std::string &table : expected)
            EXPECT_EQ(Scalar("SELECT count(*) FROM " + c.schema + "." + table), "50000") << table;
    }
}

TEST_F(Load, TwoLoadsAtOnceIntoTwoSchemas) {
    const fs::path database = Generated(100000, "shared");
    rbtest::ChildResult first, second;
    // Both loads read the same data file at the same time and write to one server. Each thread
    // fills its own result, which is read after both have been joined.
    std::thread a([&] { first = LoadInto(database, "twin_a"); });
    std::thread b([&] { second = LoadInto(database, "twin_b"); });
    a.join();
    b.join();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    for (const std::string table : {"t00001", "t00002"}) {
        const std::string x = "twin_a.\"" + table + "\"", y = "twin_b.\"" + table + "\"";
        // The difference of the two tables would also be zero if both had lost the same records,
        // so the full count of one is checked too.
        EXPECT_EQ(Scalar("SELECT count(*) FROM " + x), "50000");
        EXPECT_EQ(Scalar("SELECT count(*) FROM ((TABLE " + x + " EXCEPT ALL TABLE " + y +
                         ") UNION ALL (TABLE " + y + " EXCEPT ALL TABLE " + x + ")) d"),
                  "0");
    }
}

// A connection or login that fails ends the run with 8 before the database is read (the
// database named here does not exist), and never shows the password.
TEST_F(Load, FailedConnectionExitsEightWithoutThePassword) {
    // Has to be a text that appears nowhere else in a message, so that finding it in stderr can
    // only mean that the password was shown.
    const std::string secret = "Sup3rSecretPw";
    const std::string socket = cluster().socketDir().string();
    // The four ways a password can reach the program: in the user part of a URI, where it is
    // dropped with its colon; as a URI parameter and as a quoted keyword value, where *** takes
    // its place; and through PGPASSWORD, where the target is shown as it was given.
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
        // The data file does not exist. Were it opened before the connection is made, the run
        // would end with an error about the file and another exit code.
        const rbtest::ChildResult run =
            Rbdump({"load", (scratch_ / "missing2.rbf").string(), c.target}, c.environment);
        EXPECT_EQ(run.exitCode, kConnectionFailed) << run.err;
        EXPECT_NE(run.err.find("cannot connect to " + c.shown + ": "), std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    }
}

// Names as stored, in mixed case, one of them a system column once folded.
constexpr char kMixedCase[] = R"({"name": "mixed", "tables": [{"name": "Customer",
  "columns": [{"name": "CustId", "type": "integer"}, {"name": "NAME", "type": "text",
    "length": 8}, {"name": "xMin", "type": "integer"}, {"name": "XMIN_2", "type": "integer"}],
  "records": [[1, "Ann", 10, 20], [2, "Bob", 11, 21]]}]})";

// PostgreSQL folds the names its users type to lower case: load, the script and the
// statements of schema --sql postgres fold them too (ASCII), unless --names keep, and a
// column that meets a system column once folded is renamed and reported. SQLite's outputs
// keep the names as stored.
TEST_F(Load, NamesAreFoldedToLowerCaseUnlessKept) {
    const fs::path database = Database(kMixedCase);
    const Rows rows = {{"1", "Ann", "10", "20"}, {"2", "Bob", "11", "21"}};
    const struct {
        std::vector<std::string> options;
        std::string query;  // schema NAME
    } cases[] = {
        {{}, "SELECT custid, name, xmin_3, xmin_2 FROM NAME.customer ORDER BY 1"},
        {{"--names", "lower"}, "SELECT custid, name, xmin_3, xmin_2 FROM NAME.customer ORDER BY 1"},
        {{"--names", "KEEP"},
         "SELECT \"CustId\", \"NAME\", \"xMin_3\", \"XMIN_2\" FROM NAME.\"Customer\" ORDER BY 1"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string loaded = "names_load_" + std::to_string(n);
        const std::string script = "names_script_" + std::to_string(n);
        const std::string ddl = "names_ddl_" + std::to_string(n++);
        SCOPED_TRACE(loaded);
        const rbtest::ChildResult run = LoadInto(database, loaded, c.options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> exportArguments = {"export", "-f", "sql", "--sql", "postgres",
                                                    "--schema", script, database.string()};
        exportArguments.insert(exportArguments.end(), c.options.begin(), c.options.end());
        const rbtest::ChildResult sql = Rbdump(exportArguments);
        ASSERT_EQ(sql.exitCode, 0) << sql.err;
        const rbtest::PostgresCluster::Result psql = cluster().Psql({}, sql.out);
        ASSERT_EQ(psql.exitCode, 0) << psql.err;
        std::vector<std::string> schemaArguments = {"schema", "--sql", "postgres", "--schema",
                                                    ddl, database.string()};
        schemaArguments.insert(schemaArguments.end(), c.options.begin(), c.options.end());
        const rbtest::ChildResult statements = Rbdump(schemaArguments);
        ASSERT_EQ(statements.exitCode, 0) << statements.err;
        ASSERT_EQ(cluster().Psql({}, statements.out).exitCode, 0) << statements.out;
        // The same query runs against all three results, so load, the exported script and the bare
        // statements must agree on every table and column name. schema writes no records, so its
        // tables exist but are empty.
        for (const std::string &schema : {loaded, script, ddl}) {
            std::string query = c.query;
            // Replaces four characters and leaves the dot. The column "NAME" in the last query is
            // not mistaken for the placeholder, because a quote follows it and not a dot.
            query.replace(query.find("NAME."), 4, schema);
            EXPECT_EQ(cluster().Query(query), schema == ddl ? Rows{} : rows) << schema;
        }
        const std::string renamed = c.options.empty() || c.options[1] == "lower" ? "xmin_3"
                                                                                 : "xMin_3";
        // The renaming is reported on stderr by both commands although they run with -q, since a
        // user who looks for the stored column name would otherwise not find it.
        for (const std::string &err : {run.err, sql.err})
            EXPECT_NE(err.find("is written as " + renamed +
                               " (PostgreSQL has a system column of that name)"),
                      std::string::npos)
                << err;
    }

    const rbtest::ChildResult sqliteScript =
        Rbdump({"export", "-f", "sql", "--sql", "sqlite", database.string()});
    ASSERT_EQ(sqliteScript.exitCode, 0) << sqliteScript.err;
    // SQLite has no column called xmin, so xMin keeps its name here and nothing is folded. The
    // script and the database file written directly are checked separately.
    EXPECT_NE(sqliteScript.out.find("CREATE TABLE \"Customer\" (\n  \"CustId\" INTEGER,\n  "
                                    "\"NAME\" TEXT,\n  \"xMin\" INTEGER,"),
              std::string::npos)
        << sqliteScript.out;
    const fs::path file = scratch_ / "mixed.sqlite";
    ASSERT_EQ(Rbdump({"export", "-f", "sqlite", "-o", file.string(), database.string()}).exitCode,
              0);
    const rbtest::ChildResult sqlite = rbtest::RunChild(
        {"sqlite3", file.string(),
         "SELECT name FROM sqlite_master; SELECT name FROM pragma_table_info('Customer');"});
    ASSERT_EQ(sqlite.exitCode, 0) << sqlite.err;
    EXPECT_EQ(sqlite.out, "Customer\nCustId\nNAME\nxMin\nXMIN_2\n");
}

// --schema and --names name PostgreSQL tables; any other output refuses them, and every
// command an empty schema name.
TEST_F(Load, NamingOptionsNeedThePostgresDialect) {
    const fs::path database = Database(kMixedCase);
    // None of these selects the PostgreSQL dialect: no --sql at all, SQLite as a file, or SQLite
    // as the dialect. The refusal is a usage error, exit 2, and its message names the option that
    // is needed.
    const std::vector<std::string> refused[] = {
        {"export", database.string(), "--schema", "s"},
        {"export", database.string(), "-f", "sql", "--names", "keep"},
        {"export", database.string(), "-f", "sqlite", "-o", (scratch_ / "x.sqlite").string(),
         "--names", "keep"},
        {"schema", database.string(), "--schema", "s"},
        {"schema", database.string(), "--sql", "sqlite", "--names", "lower"},
    };
    for (const auto &arguments : refused) {
        const rbtest::ChildResult run = Rbdump(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments[2] << " " << run.err;
        EXPECT_NE(run.err.find("--sql postgres"), std::string::npos) << run.err;
    }
    // Here the dialect is right, or the command is load, so the empty name itself is what must be
    // refused. Giving the option with an empty value is not the same as leaving it out, which
    // would mean the default schema.
    const std::vector<std::string> empty[] = {
        {"export", database.string(), "-f", "sql", "--sql", "postgres", "--schema", ""},
        {"schema", database.string(), "--sql", "postgres", "--schema", ""},
        {"load", database.string(), cluster().Uri(), "--schema", ""},
    };
    for (const auto &arguments : empty) {
        const rbtest::ChildResult run = Rbdump(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments[0] << " " << run.err;
        EXPECT_NE(run.err.find("--schema: takes a schema name"), std::string::npos) << run.err;
    }
}

// Tables named like PostgreSQL's catalogs: every statement names them with their schema, so
// the search path (which finds pg_catalog first) is never asked. Loaded into public, the
// default, under each --if-exists, and run as a script into public and into another schema.
TEST_F(Load, TablesNamedLikeSystemCatalogsStayInTheirSchema) {
    const fs::path database = Database(R"({"name": "cats", "tables": [
      {"name": "pg_class", "columns": [{"name": "K", "type": "integer"}], "records": [[1], [2]]},
      {"name": "PG_TYPE", "columns": [{"name": "K", "type": "integer"}], "records": [[3]]},
      {"name": "pg_user", "columns": [{"name": "K", "type": "integer"}], "records": [[4]]}]})");
    const std::string drop = "DROP TABLE IF EXISTS public.pg_class, public.pg_type, public.pg_user";
    // Compares the three tables of a schema with the source records repeated copies times. After
    // two loads pg_class holds 1, 1, 2, 2 in key order, so the expected keys are sorted too;
    // sorting them as text is enough because they are single digits.
    const auto expectRows = [&](const std::string &schema, size_t copies) {
        const struct {
            std::string table;
            std::vector<std::string> keys;
        } tables[] = {{"pg_class", {"1", "2"}}, {"pg_type", {"3"}}, {"pg_user", {"4"}}};
        for (const auto &t : tables) {
            std::vector<std::string> keys;
            for (size_t i = 0; i < copies; ++i)
                keys.insert(keys.end(), t.keys.begin(), t.keys.end());
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(Column(cluster().Query("SELECT k FROM " + schema + "." + t.table +
                                             " ORDER BY k")),
                      keys)
                << schema << "." << t.table;
        }
    };
    Sql(drop);
    // The order matters, as each run starts from the tables the one before left. The first fail
    // finds nothing after the drop and loads, replace leaves one copy, append makes it two, and
    // the second fail is refused and must leave those two copies as they are.
    const struct {
        std::string ifExists;
        int exitCode;
        size_t copies;
    } loads[] = {{"fail", 0, 1}, {"replace", 0, 1}, {"append", 0, 2}, {"fail", kOutputFailed, 2}};
    for (const auto &load : loads) {
        SCOPED_TRACE(load.ifExists);
        const rbtest::ChildResult run = Rbdump(
            {"load", database.string(), cluster().Uri(), "--if-exists", load.ifExists});
        EXPECT_EQ(run.exitCode, load.exitCode) << run.err;
        expectRows("public", load.copies);
        if (load.exitCode != 0) {
            EXPECT_NE(run.err.find("table \"public\".\"pg_class\" already exists"),
                      std::string::npos)
                << run.err;
        }
    }
    for (const std::vector<std::string> &schema :
         {std::vector<std::string>{}, std::vector<std::string>{"--schema", "cats_script"}}) {
        SCOPED_TRACE(schema.empty() ? "public" : schema[1]);
        // The script is checked from a clean start: the tables the loads above left in public
        // would otherwise stand in the way of its own.
        Sql(drop);
        std::vector<std::string> arguments = {"export", "-f", "sql", "--sql", "postgres",
                                              database.string()};
        arguments.insert(arguments.end(), schema.begin(), schema.end());
        const rbtest::ChildResult sql = Rbdump(arguments);
        ASSERT_EQ(sql.exitCode, 0) << sql.err;
        const rbtest::PostgresCluster::Result psql = cluster().Psql({}, sql.out);
        ASSERT_EQ(psql.exitCode, 0) << psql.err;
        expectRows(schema.empty() ? "public" : schema[1], 1);
    }
    Sql(drop);
    // Tables, views and other relations each have a row in pg_class, so the view pg_user is
    // counted along with the two catalog tables.
    EXPECT_EQ(Scalar("SELECT count(*) FROM pg_catalog.pg_class WHERE relnamespace = "
                     "'pg_catalog'::regnamespace AND relname IN ('pg_class', 'pg_type', "
                     "'pg_user')"),
              "3")
        << "the catalogs themselves are untouched";
}

// libpq breaks its messages into lines and indents its hints with a tab: the message on
// stderr is one line, without control characters or doubled blanks, hint included.
TEST_F(Load, ConnectionFailureIsOneLineWithoutControlCharacters) {
    // One target is a socket name on a port next to the server's, where nothing is expected to
    // listen, the other a TCP port on this machine. libpq words the two failures differently, and
    // both have to come out as one line. The timeout keeps the second from waiting long if the
    // connection is not refused at once.
    const std::string unused = std::to_string(cluster().port() + 1);
    const std::string targets[] = {
        "host=" + cluster().socketDir().string() + " port=" + unused + " user=rbtest",
        "host=127.0.0.1 port=1 user=rbtest connect_timeout=5",
    };
    for (const std::string &target : targets) {
        SCOPED_TRACE(target);
        const rbtest::ChildResult run =
            Rbdump({"load", (scratch_ / "missing2.rbf").string(), target});
        EXPECT_EQ(run.exitCode, kConnectionFailed) << run.err;
        ASSERT_FALSE(run.err.empty());
        // The first line break must be the last character, which proves both that the message ends
        // its line and that it has no other break.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        // The cast to unsigned char keeps bytes of 0x80 and above, as in a translated or accented
        // text, from counting as negative and so as control characters. The final line break is
        // left out of the check.
        for (char c : run.err.substr(0, run.err.size() - 1))
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                << "control character " << int(c) << " in: " << run.err;
        EXPECT_EQ(run.err.find("  "), std::string::npos) << run.err;
        // The blank before "Is" shows that the hint was joined to the text before it by a space,
        // where libpq has a line break and a tab.
        EXPECT_NE(run.err.find(" Is the server running"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("failed: "), std::string::npos) << run.err;
    }
}

}  // namespace
