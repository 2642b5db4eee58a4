// rbase_fdw in a real PostgreSQL 15 server: a throwaway cluster of a copied server tree with
// the wrapper installed into it. Imported tables hold what `rbdump load` stores (names, types,
// every value); projection, EXPLAIN, damage, errors and their SQLSTATEs, the read-only rule,
// the privilege rule, joins and aggregates, two sessions at once, statement_timeout, scans that
// fail midway without leaking, and hostile databases that never take a backend down.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "every_type.h"
#include "failing_reads.h"
#include "hostile_databases.h"
#include "postgres_cluster.h"
#include "rbmake.h"
#include "server_tree.h"
#include "wide_table.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;
using Result = rbtest::PostgresCluster::Result;

std::string ReadText(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 'text' with quotes doubled.
std::string Literal(const std::string &text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// Lets the server's user (postgres, when the tests run as root) read what the test wrote.
void OpenToTheServer(const fs::path &folder) {
    chmod(folder.c_str(), 0755);
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
}

class Fdw : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tree_ = rbtest::ServerTree::Make(whyNot_);
        if (tree_) cluster_ = StartCluster({});
    }
    static void TearDownTestSuite() {
        cluster_.reset();
        tree_.reset();
    }

    // A cluster of the copied tree with the wrapper created and the server `legacy`; null
    // with whyNot_ set when it cannot start.
    static std::unique_ptr<rbtest::PostgresCluster> StartCluster(
        std::vector<std::string> environment) {
        rbtest::ClusterOptions options;
        options.binDir = tree_->binDir();
        options.environment = std::move(environment);
        std::unique_ptr<rbtest::PostgresCluster> cluster =
            rbtest::PostgresCluster::Start(whyNot_, options);
        if (!cluster) return nullptr;
        const Result made = cluster->Psql({"-c", "CREATE EXTENSION rbase_fdw", "-c",
                                           "CREATE SERVER legacy FOREIGN DATA WRAPPER rbase_fdw"});
        if (made.exitCode != 0) {
            whyNot_ = "CREATE EXTENSION rbase_fdw failed: " + made.err;
            return nullptr;
        }
        return cluster;
    }

    void SetUp() override {
        if (!cluster_) {
            const char *ci = std::getenv("CI");
            if (ci != nullptr && std::string(ci) == "true")
                FAIL() << "no server for rbase_fdw: " << whyNot_;
            GTEST_SKIP() << "no server for rbase_fdw: " << whyNot_;
        }
        std::string pattern = (fs::temp_directory_path() / "rbfdw-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        chmod(scratch_.c_str(), 0755);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
    }

    static rbtest::PostgresCluster &cluster() { return *cluster_; }

    // The database of a JSON description in a folder of its own; returns the data file.
    fs::path Database(const std::string &description, const std::string &folder) {
        const rbmake::BuiltDatabase built =
            rbmake::Build(rbmake::ParseDescription(nlohmann::json::parse(description)));
        rbmake::WriteFiles(built, scratch_ / folder);
        OpenToTheServer(scratch_ / folder);
        return scratch_ / folder / rbmake::DataFileName(built.name);
    }

    fs::path Example(const std::string &stem) {
        return Database(ReadText(fs::path(EXAMPLES_DIR) / (stem + ".json")), stem);
    }

    // A database from rbmake generate: `records` mixed records in tables of 50000.
    fs::path Generated(uint64_t records, const std::string &folder) {
        const rbtest::ChildResult made = rbtest::RunChild(
            {RBMAKE_PATH, "generate", "--shape", "mixed", "--records", std::to_string(records),
             "--table-size", "50000", (scratch_ / folder).string()});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        OpenToTheServer(scratch_ / folder);
        for (const auto &entry : fs::directory_iterator(scratch_ / folder))
            if (entry.path().filename().string().find("2.") != std::string::npos)
                return entry.path();
        ADD_FAILURE() << "rbmake generate wrote no data file";
        return {};
    }

    // psql on `sql` with errors shown with their SQLSTATE; stops at the first error.
    Result Run(const std::string &sql, rbtest::PostgresCluster &on = cluster()) {
        return on.Psql({"-v", "VERBOSITY=verbose"}, "\\set VERBOSITY verbose\n" + sql + "\n");
    }

    void Sql(const std::string &sql) {
        const Result run = Run(sql);
        ASSERT_EQ(run.exitCode, 0) << sql << "\n" << run.err;
    }

    std::string Scalar(const std::string &sql) {
        const Rows rows = cluster().Query(sql);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<no single value>";
    }

    std::vector<std::string> Column(const std::string &sql) {
        std::vector<std::string> values;
        for (const auto &row : cluster().Query(sql)) values.push_back(row.at(0));
        return values;
    }

    // An EXPLAIN's lines, each ending in a line feed.
    std::string Plan(const std::string &explain) {
        std::string plan;
        for (const auto &row : cluster().Query(explain)) plan += row.at(0) + "\n";
        return plan;
    }

    // IMPORT FOREIGN SCHEMA of the database into a new schema.
    Result Import(const std::string &schema, const fs::path &database,
                  const std::string &options = "", const std::string &limit = "") {
        return Run("CREATE SCHEMA " + schema + "; IMPORT FOREIGN SCHEMA rbase " + limit +
                   " FROM SERVER legacy INTO " + schema + " OPTIONS (database " +
                   Literal(database.string()) + options + ");");
    }

    rbtest::ChildResult Load(const fs::path &database, const std::string &schema,
                             std::vector<std::string> options = {}) {
        std::vector<std::string> arguments = {
            RBDUMP_PATH, "-q", "load", database.string(), cluster().Uri(), "--schema", schema};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return rbtest::RunChild(arguments);
    }

    // The tables of a schema, by name.
    std::vector<std::string> Tables(const std::string &schema) {
        return Column("SELECT table_name FROM information_schema.tables WHERE table_schema = " +
                      Literal(schema) + " ORDER BY 1");
    }

    // Each column of each table of `schema`: name, position, type, length, precision, scale.
    Rows ColumnsOf(const std::string &schema) {
        return cluster().Query(
            "SELECT table_name, column_name, ordinal_position, data_type, "
            "coalesce(character_maximum_length::text, ''), coalesce(numeric_precision::text, ''), "
            "coalesce(numeric_scale::text, '') FROM information_schema.columns WHERE table_schema "
            "= " +
            Literal(schema) + " ORDER BY 1, 3");
    }

    // Expects the foreign tables of `foreign` to hold, row for row and in the same order,
    // what the tables of `loaded` hold, compared as the text of whole rows.
    void ExpectSameRows(const std::string &foreign, const std::string &loaded) {
        ASSERT_FALSE(Tables(loaded).empty());
        EXPECT_EQ(Tables(foreign), Tables(loaded));
        EXPECT_EQ(ColumnsOf(foreign), ColumnsOf(loaded));
        for (const std::string &table : Tables(loaded)) {
            const std::string f = "\"" + foreign + "\".\"" + table + "\"";
            const std::string l = "\"" + loaded + "\".\"" + table + "\"";
            EXPECT_EQ(Scalar("SELECT count(*) FROM ((SELECT t::text FROM " + f +
                             " t EXCEPT ALL SELECT t::text FROM " + l +
                             " t) UNION ALL (SELECT t::text FROM " + l +
                             " t EXCEPT ALL SELECT t::text FROM " + f + " t)) d"),
                      "0")
                << table;
            EXPECT_EQ(Scalar("SELECT count(*) FROM " + f), Scalar("SELECT count(*) FROM " + l))
                << table;
            EXPECT_EQ(
                Scalar("SELECT md5(string_agg(t::text, E'\\n')) FROM " + f + " t"),
                Scalar("SELECT md5(string_agg(t::text, E'\\n' ORDER BY ctid)) FROM " + l + " t"))
                << table << ": not in the order stored";
        }
    }

    static std::unique_ptr<rbtest::ServerTree> tree_;
    static std::unique_ptr<rbtest::PostgresCluster> cluster_;
    static std::string whyNot_;
    fs::path scratch_;
};

std::unique_ptr<rbtest::ServerTree> Fdw::tree_;
std::unique_ptr<rbtest::PostgresCluster> Fdw::cluster_;
std::string Fdw::whyNot_;

// The first block of `page` that starts with `fence` ("```sql\n"), without its fences.
std::string Block(const std::string &page, const std::string &fence) {
    const size_t start = page.find(fence);
    if (start == std::string::npos) return "<no " + fence + " block>";
    const size_t from = start + fence.size();
    return page.substr(from, page.find("```", from) - from);
}

std::string WithoutTrailingBlanks(const std::string &text) {
    return std::regex_replace(text, std::regex(" +\n"), "\n");
}

// Values PostgreSQL cannot take as stored: dates outside its range, amounts that lost digits
// or are not valid, zero characters in texts.
constexpr char kChanged[] = R"({"name": "changed", "tables": [{"name": "ODD",
  "columns": [{"name": "DAY", "type": "date"}, {"name": "C", "type": "currency"},
              {"name": "S", "type": "text", "length": 8}],
  "records": [[-5, "12345678901234.56", "a\u0000b"], [0, {"hex": "0000000000000080"}, "plain"],
              [2147483494, "1.00", "\u0000"], [2147483493, "-1234567890123.47", "z"]]}]})";

// The session of docs/postgres_fdw.md, pasted into psql in a database of its own, prints what
// the page shows: the rows of the shop example (examples/shop.json) as stored, and the orders
// of each customer (1001 of customer 1 for 59.97, 1002 of customer 2 for -1299.00, 1003 of
// customer 3 without a total) summed.
TEST_F(Fdw, TheDocumentedSessionPrintsWhatThePageShows) {
    const std::string page = ReadText(fs::path(DOCS_DIR) / "postgres_fdw.md");
    const fs::path shop =
        Database(ReadText(fs::path(EXAMPLES_DIR) / "shop.json"), "build/examples/shop");
    Sql("CREATE DATABASE docs");
    const Result run = cluster().Psql({"-d", cluster().Uri("docs"), "-v", "shop=" + shop.string()},
                                      Block(page, "```sql\n"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(WithoutTrailingBlanks(run.out), Block(page, "```text\n"));
}

// A table without columns (its rows still count) and one without records.
constexpr char kNoColumnsOrRecords[] = R"({"name": "zero", "tables": [
  {"name": "EMPTY", "columns": [], "records": [[], []]},
  {"name": "NOROWS", "columns": [{"name": "A", "type": "integer"}], "records": []}]})";

TEST_F(Fdw, ImportedTablesHoldWhatLoadStoresWithTheSameNamesAndTypes) {
    const struct {
        std::string name;
        fs::path database;
        std::string encoding;
        std::string decimals;
    } cases[] = {
        {"shop", Example("shop"), "CP437", "2"},
        {"long_text", Example("long_text"), "CP437", "2"},
        {"settings_euro", Example("settings_euro"), "CP850", "2"},
        {"settings_iso", Example("settings_iso"), "CP437", "2"},
        {"fidelity", Database(ReadText(fs::path(LOADERS_DIR) / "fidelity.json"), "fidelity"),
         "CP437", "2"},
        {"types", Database(rbtest::kEveryType, "types"), "CP437", "2"},
        {"types4", scratch_ / "types" / "TYPES2.RBF", "CP437", "4"},
        {"changed", Database(kChanged, "changed"), "CP437", "2"},
        {"zero", Database(kNoColumnsOrRecords, "zero"), "CP437", "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const rbtest::ChildResult load =
            Load(c.database, "l_" + c.name,
                 {"--encoding", c.encoding, "--currency-decimals", c.decimals});
        ASSERT_LE(load.exitCode, 1) << load.err;
        const Result import = Import(
            "f_" + c.name, c.database,
            ", encoding " + Literal(c.encoding) + ", currency_decimals '" + c.decimals + "'");
        ASSERT_EQ(import.exitCode, 0) << import.err;
        ExpectSameRows("f_" + c.name, "l_" + c.name);
    }
}

// The edge values as PostgreSQL shows them, reasoned from the description: -0.0 keeps its
// sign, Julian day 0 is 4714-11-24 BC and 1721060 the year 0 (1 BC), the end of the day is
// 24:00:00, padding blanks go, an all-blank text is empty and a null stays null.
TEST_F(Fdw, EveryTypeArrivesAsStored) {
    ASSERT_EQ(Import("types", Database(rbtest::kEveryType, "types")).exitCode, 0);
    const Rows expected = {
        {"1", "0.1", "-0", "2024-02-29", "24:00:00", "12345678901.23", "Zürich", "abc"},
        {"-2147483647", "-0", "1e+30", "0001-01-01 BC", "00:00:00", "-7.50", "", "line1\nline2"},
        {"<null>", "1.6777216e+07", "2.5", "4714-11-24 BC", "23:59:59", "0.00", "tab\there",
         "it's \"q\""},
        {"2147483646", "<null>", "<null>", "0001-01-01", "<null>", "-0.05", "\\back", "z"},
        {"0", "1e-30", "-1.5e-300", "1999-12-31", "12:00:01", "999999999999.99", "<null>", "x"},
        {"7", "3.5", "0.1", "2000-01-01", "00:00:01", "10000.00", "a", "y"},
    };
    std::string list;
    for (const char *column : {"i", "r", "d", "day", "t", "c", "s", "n"})
        list += std::string(list.empty() ? "" : ", ") + "coalesce(" + column + "::text, '<null>')";
    EXPECT_EQ(cluster().Query("SELECT " + list + " FROM types.alltypes"), expected);
    EXPECT_EQ(Column("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                     "'types.alltypes'::regclass AND attnum > 0 ORDER BY attnum"),
              (std::vector<std::string>{"integer", "real", "double precision", "date",
                                        "time without time zone", "numeric(16,2)",
                                        "character varying(20)", "text"}));
}

// Each value PostgreSQL cannot take as stored is said once per column with its count.
TEST_F(Fdw, ChangedValuesAreWarnedWithTheirCounts) {
    ASSERT_EQ(Import("changed", Database(kChanged, "changed")).exitCode, 0);
    const Result run =
        Run("SELECT coalesce(day::text, '-'), coalesce(c::text, '-'), s FROM changed.odd;");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string row : {" -             | 12345678901234.00 | a\xEF\xBF\xBD"
                                  "b\n",
                                  " 4714-11-24 BC | -                 | plain\n",
                                  " -             | 1.00              | \xEF\xBF\xBD\n",
                                  " 5874897-12-31 | -1234567890123.40 | z\n"})
        EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;
    for (const std::string note :
         {"ODD.DAY: 2 dates lie outside PostgreSQL's range (4714-11-24 BC to 5874897-12-31); "
          "returned as null",
          "ODD.C: 2 currency amounts of 15 or 16 digits keep only their first 14",
          "ODD.C: a currency value is not a valid amount; returned as null",
          "ODD.S: 2 values hold zero characters, which PostgreSQL's text cannot; each is returned "
          "as U+FFFD"})
        EXPECT_NE(run.err.find(note), std::string::npos) << note << "\n" << run.err;
}

TEST_F(Fdw, LimitToExceptAndASingleForeignTableChooseTables) {
    const fs::path shop = Example("shop");
    ASSERT_EQ(Import("chosen", shop, "", "LIMIT TO (customer, orders)").exitCode, 0);
    EXPECT_EQ(Tables("chosen"), (std::vector<std::string>{"customer", "orders"}));
    ASSERT_EQ(Import("others", shop, "", "EXCEPT (customer)").exitCode, 0);
    EXPECT_EQ(Tables("others"), (std::vector<std::string>{"orders", "product"}));
    // A table of its own, with some columns in another order, named in any case.
    Sql("CREATE FOREIGN TABLE mine (balance numeric, \"Name\" text, custid int) SERVER legacy "
        "OPTIONS "
        "(database " +
        Literal(shop.string()) + ", \"table\" 'CUSTOMER')");
    EXPECT_EQ(cluster().Query("SELECT custid, \"Name\", balance FROM mine WHERE balance < 0"),
              (Rows{{"2", "Café Olé", "-75.10"}, {"4", "Ångström", "-0.05"}}));
    const Result wrong =
        Run("CREATE FOREIGN TABLE wrong (joined text) SERVER legacy OPTIONS (database " +
            Literal(shop.string()) + ", \"table\" 'CUSTOMER'); SELECT * FROM wrong;");
    EXPECT_NE(wrong.err.find("HV004"), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("Declare it as date."), std::string::npos) << wrong.err;
}

// The options that change what the tables look like: dates as the Julian day (2024-03-01 is
// 2451545, 2000-01-01, plus 8766 days to 2024-01-01 and 60 more) or in the database's own
// picture (MM/DD/YY in the shop's settings); names as stored.
TEST_F(Fdw, DatesAndNamesFollowTheOptions) {
    const fs::path shop = Example("shop");
    const struct {
        std::string schema;
        std::string options;
        std::string query;
        Rows expected;
    } cases[] = {
        {"raw",
         ", dates 'raw'",
         "SELECT day, pg_typeof(day)::text FROM raw.orders WHERE orderid = 1001",
         {{"2460371", "integer"}}},
        {"picture",
         ", dates 'picture'",
         "SELECT day, pg_typeof(day)::text FROM picture.orders ORDER BY 1",
         {{"03/01/24", "text"}, {"03/02/24", "text"}, {"03/03/24", "text"}}},
        {"kept",
         ", names 'keep'",
         "SELECT \"NAME\" FROM kept.\"CUSTOMER\" WHERE \"CUSTID\" = 4",
         {{"Ångström"}}},
    };
    for (const auto &c : cases) {
        const Result import = Import(c.schema, shop, c.options);
        ASSERT_EQ(import.exitCode, 0) << import.err;
        EXPECT_EQ(cluster().Query(c.query), c.expected) << c.query;
    }
}

// In a database whose encoding is not UTF-8 the texts arrive converted, and one the encoding
// cannot hold is an ERROR, never a crash.
TEST_F(Fdw, TextsAreConvertedToTheDatabasesEncoding) {
    const fs::path shop = Example("shop");
    const fs::path box = Database(R"({"name": "box", "tables": [{"name": "BOX",
      "columns": [{"name": "S", "type": "text", "length": 8}], "records": [["\u2554\u2550"]]}]})",
                                  "box");
    Sql("CREATE DATABASE latin ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
    const std::string setup =
        "CREATE EXTENSION rbase_fdw; CREATE SERVER legacy FOREIGN DATA WRAPPER rbase_fdw;"
        "IMPORT FOREIGN SCHEMA rbase FROM SERVER legacy INTO public OPTIONS (database " +
        Literal(shop.string()) +
        ");"
        "IMPORT FOREIGN SCHEMA rbase FROM SERVER legacy INTO public OPTIONS (database " +
        Literal(box.string()) + ");";
    const Result made = cluster().Psql({"-d", cluster().Uri("latin"), "-c", setup});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const Result names = cluster().Psql({"-d", cluster().Uri("latin"), "-A", "-t", "-c",
                                         "SET client_encoding = 'UTF8'", "-c",
                                         "SELECT string_agg(name || '/' || coalesce(city, ''), ',' "
                                         "ORDER BY custid) FROM customer"});
    EXPECT_EQ(names.out, "Müller/Zürich,Café Olé/Málaga,Smith & Sons/,Ångström/\n") << names.err;
    const Result boxes = cluster().Psql({"-d", cluster().Uri("latin"), "-c", "SELECT s FROM box"});
    EXPECT_NE(boxes.exitCode, 0);
    EXPECT_NE(boxes.err.find("has no equivalent in encoding \"LATIN1\""), std::string::npos)
        << boxes.err;
    EXPECT_EQ(Scalar("SELECT 1"), "1");
}

// Without --prefix the wrapper goes to the server's own folders, as pg_config names them
// (staged under DESTDIR here, as a package build does).
TEST_F(Fdw, InstallPutsTheWrapperWherePgConfigSays) {
    const rbtest::ChildResult install =
        rbtest::RunChild({"env", "DESTDIR=" + (scratch_ / "stage").string(), RBFDW_CMAKE,
                          "--install", RBFDW_BUILD_DIR, "--component", "rbase_fdw"});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    const fs::path lib =
        scratch_ / "stage" / fs::path(RBFDW_PG_ROOT).relative_path() / RBFDW_PG_LIB;
    const fs::path share =
        scratch_ / "stage" / fs::path(RBFDW_PG_ROOT).relative_path() / RBFDW_PG_SHARE / "extension";
    for (const fs::path &file :
         {lib / "rbase_fdw.so", lib / "librbfilter.so", lib / "libquorvel.so",
          share / "rbase_fdw.control", share / "rbase_fdw--0.1.sql"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
}

// A table that declares 250 columns is imported with the 200 the filter delivers, and the
// import says which were left out.
TEST_F(Fdw, ColumnsPastTheFirst200AreLeftOutWithAWarning) {
    const Result import = Import("wide", Database(rbtest::WideTableDescription(), "wide"));
    ASSERT_EQ(import.exitCode, 0) << import.err;
    EXPECT_NE(
        import.err.find(
            "table WIDE: warning: the catalog declares 250 columns and only the first 200 can be "
            "read: columns 201 to 250 were not imported"),
        std::string::npos)
        << import.err;
    EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'wide'"),
              "200");
    EXPECT_EQ(cluster().Query("SELECT c1, c200 FROM wide.wide"), (Rows{{"1", "200"}}));
}

// Only the columns of the target list and the quals are handed to the scan; a whole-row
// reference takes them all; counting takes none.
TEST_F(Fdw, ExplainShowsTheFileTheTableAndTheColumnsConverted) {
    const fs::path shop = Example("shop");
    ASSERT_EQ(Import("shop", shop).exitCode, 0);
    const struct {
        std::string query;
        std::string columns;
    } cases[] = {
        {"SELECT name FROM shop.customer WHERE balance < 0", "name, balance"},
        {"SELECT count(*) FROM shop.customer", "(none)"},
        {"SELECT c FROM shop.customer c", "custid, name, city, joined, balance, remarks"},
        {"SELECT sum(total) FROM shop.orders GROUP BY custid", "custid, total"},
    };
    for (const auto &c : cases) {
        const std::string plan = Plan("EXPLAIN (COSTS OFF) " + c.query);
        EXPECT_NE(plan.find("RBase Columns: " + c.columns + "\n"), std::string::npos)
            << c.query << "\n"
            << plan;
        EXPECT_NE(plan.find("RBase Database: " + shop.string() + "\n"), std::string::npos) << plan;
    }
    EXPECT_EQ(Column("SELECT name FROM shop.customer WHERE balance < 0"),
              (std::vector<std::string>{"Café Olé", "Ångström"}));
    // The planner's estimate is the catalog's record count (ORDERS counts 3 live records).
    const std::string estimate = Plan("EXPLAIN SELECT * FROM shop.orders");
    EXPECT_NE(estimate.find("rows=3 "), std::string::npos) << estimate;
}

// The damaged example: LEDGER is whole, BROKEN's chain breaks after its first record.
TEST_F(Fdw, DamageIsAWarningWithTheRowsReadOrWithOnDamageErrorAnError) {
    ASSERT_EQ(Import("damaged", Example("damaged_chain")).exitCode, 0);
    const Result read = Run("SELECT n FROM damaged.broken;");
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find(" 10\n"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("(1 row)"), std::string::npos) << read.out;
    EXPECT_NE(read.err.find("WARNING:  XX001: "), std::string::npos) << read.err;
    EXPECT_NE(
        read.err.find(
            "table BROKEN: the record chain is damaged: only 1 of its 2 records could be read"),
        std::string::npos)
        << read.err;
    const std::string plan =
        Plan("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF) SELECT * FROM damaged.broken");
    EXPECT_NE(plan.find("RBase Table: BROKEN\n"), std::string::npos) << plan;
    EXPECT_NE(plan.find("Records Read: 1\n"), std::string::npos) << plan;
    EXPECT_EQ(Scalar("SELECT count(*) FROM damaged.ledger"), "3");

    Sql("ALTER FOREIGN TABLE damaged.broken OPTIONS (SET on_damage 'error')");
    const Result refused = Run("SELECT n FROM damaged.broken;");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("ERROR:  XX001: "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("only 1 of its 2 records could be read"), std::string::npos)
        << refused.err;
    ASSERT_EQ(Import("strict", scratch_ / "damaged_chain" / "DAMAGED2.RBF", ", on_damage 'error'")
                  .exitCode,
              0);
    EXPECT_NE(Run("SELECT n FROM strict.broken;").err.find("ERROR:  XX001: "), std::string::npos);
    EXPECT_EQ(Scalar("SELECT count(*) FROM strict.ledger"), "3");
}

TEST_F(Fdw, ErrorsCarryTheirSqlstateAndTheKitsMessage) {
    const fs::path shop = Example("shop");
    fs::create_directories(scratch_ / "junk");
    std::ofstream(scratch_ / "junk" / "JUNK1.RBF") << std::string(4096, 'x');
    std::ofstream(scratch_ / "junk" / "JUNK2.RBF") << std::string(4096, 'y');
    OpenToTheServer(scratch_ / "junk");
    const struct {
        std::string what;
        std::string sql;
        std::string expected;
    } cases[] = {
        {"missing file",
         "IMPORT FOREIGN SCHEMA rbase FROM SERVER legacy INTO public OPTIONS (database " +
             Literal((scratch_ / "none" / "NONE2.RBF").string()) + ")",
         "ERROR:  58P01: " + (scratch_ / "none" / "NONE2.RBF").string()},
        {"not a database",
         "IMPORT FOREIGN SCHEMA rbase FROM SERVER legacy INTO public OPTIONS (database " +
             Literal((scratch_ / "junk" / "JUNK2.RBF").string()) + ")",
         "ERROR:  XX001: "},
        {"unknown table",
         "CREATE FOREIGN TABLE nosuch (a int) SERVER legacy OPTIONS (database " +
             Literal(shop.string()) + ", \"table\" 'NOSUCH'); SELECT * FROM nosuch",
         "ERROR:  HV00R: "},
        {"other schema",
         "IMPORT FOREIGN SCHEMA public FROM SERVER legacy INTO public OPTIONS (database " +
             Literal(shop.string()) + ")",
         "ERROR:  HV00Q: "},
        {"bad option value",
         "CREATE FOREIGN TABLE bad (a int) SERVER legacy OPTIONS (database " +
             Literal(shop.string()) + ", \"table\" 'CUSTOMER', currency_decimals '19')",
         "ERROR:  22023: invalid value for option \"currency_decimals\""},
        {"unknown import option",
         "IMPORT FOREIGN SCHEMA rbase FROM SERVER legacy INTO public OPTIONS (database " +
             Literal(shop.string()) + ", encodng 'CP850')",
         "ERROR:  HV00D: invalid option \"encodng\""},
        {"unknown option",
         "CREATE FOREIGN TABLE bad (a int) SERVER legacy OPTIONS (database " +
             Literal(shop.string()) + ", \"table\" 'CUSTOMER', filename 'x')",
         "ERROR:  HV00D: invalid option \"filename\""},
        {"no table option",
         "CREATE FOREIGN TABLE bad (a int) SERVER legacy OPTIONS (database " +
             Literal(shop.string()) + ")",
         "ERROR:  HV002: "},
    };
    for (const auto &c : cases) {
        const Result run = Run(c.sql + ";");
        EXPECT_NE(run.exitCode, 0) << c.what;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.what << "\n" << run.err;
    }
}

// Reads of the data file fail with EIO in the server: the scan's ERROR is 58030.
TEST_F(Fdw, AnIoErrorIsSqlstate58030) {
    const fs::path shop = Example("shop");
    std::unique_ptr<rbtest::PostgresCluster> failing =
        StartCluster(rbtest::FailingReadsEnvironment("/shop/SHOP2.RBF", 0));
    ASSERT_NE(failing, nullptr) << whyNot_;
    const Result run = Run("CREATE FOREIGN TABLE t (custid int) SERVER legacy OPTIONS (database " +
                               Literal(shop.string()) + ", \"table\" 'CUSTOMER'); SELECT * FROM t;",
                           *failing);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("ERROR:  58030: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("SHOP2.RBF"), std::string::npos) << run.err;
}

TEST_F(Fdw, WritesAreRefused) {
    ASSERT_EQ(Import("ro", Example("shop")).exitCode, 0);
    for (const std::string sql :
         {"INSERT INTO ro.customer (custid) VALUES (9)", "UPDATE ro.customer SET custid = 9",
          "DELETE FROM ro.customer", "TRUNCATE ro.customer"}) {
        const Result run = Run(sql + ";");
        EXPECT_NE(run.exitCode, 0) << sql;
        EXPECT_TRUE(run.err.find("0A000: foreign table \"customer\" is read-only") !=
                        std::string::npos ||
                    run.err.find("cannot truncate foreign table \"customer\"") != std::string::npos)
            << sql << "\n"
            << run.err;
    }
    EXPECT_EQ(Scalar("SELECT count(*) FROM ro.customer"), "4");
}

// Only a role with the privileges of pg_read_server_files names a file: in CREATE and ALTER
// (the validator) and in IMPORT FOREIGN SCHEMA, whose options never reach it.
TEST_F(Fdw, OnlyRolesThatMayReadServerFilesNameADatabase) {
    const std::string shop = Literal(Example("shop").string());
    Sql("CREATE ROLE lowly; GRANT USAGE ON FOREIGN SERVER legacy TO lowly; CREATE SCHEMA low "
        "AUTHORIZATION lowly;"
        "CREATE FOREIGN TABLE low.owned (custid int) SERVER legacy OPTIONS (database " +
        shop + ", \"table\" 'CUSTOMER'); ALTER FOREIGN TABLE low.owned OWNER TO lowly;");
    const std::string denied =
        "ERROR:  42501: permission denied to name a database file for rbase_fdw";
    for (const std::string &sql : std::vector<std::string>{
             "CREATE FOREIGN TABLE low.t (custid int) SERVER legacy OPTIONS (database " + shop +
                 ", \"table\" 'CUSTOMER')",
             "IMPORT FOREIGN SCHEMA rbase FROM SERVER legacy INTO low OPTIONS (database " + shop +
                 ")",
             "IMPORT FOREIGN SCHEMA rbase FROM SERVER legacy INTO low OPTIONS (database "
             "'/no/such/NONE2.RBF')",
             "ALTER FOREIGN TABLE low.owned OPTIONS (SET database '/etc/SHADOW2.RBF')"}) {
        const Result run = Run("SET ROLE lowly; " + sql + ";");
        EXPECT_NE(run.err.find(denied), std::string::npos) << sql << "\n" << run.err;
    }
    Sql("GRANT pg_read_server_files TO lowly;");
    Sql("SET ROLE lowly; ALTER FOREIGN TABLE low.owned OPTIONS (ADD on_damage 'error');");
    Sql("SET ROLE lowly; IMPORT FOREIGN SCHEMA rbase LIMIT TO (product) FROM SERVER legacy INTO "
        "low OPTIONS "
        "(database " +
        shop + ");");
    EXPECT_EQ(Scalar("SET ROLE lowly; SELECT count(*) FROM low.product"), "3");
}

// Joins, aggregates, ordering and limits over foreign tables give what the same queries give
// over the tables load made.
TEST_F(Fdw, QueriesOverForeignTablesEqualTheSameOverLoadedTables) {
    const fs::path shop = Example("shop");
    ASSERT_EQ(Import("f", shop).exitCode, 0);
    ASSERT_EQ(Load(shop, "l").exitCode, 0);
    const std::string queries[] = {
        "SELECT c.name, o.orderid, o.total FROM S.customer c JOIN S.orders o USING (custid) ORDER "
        "BY o.orderid",
        "SELECT c.name, o.sku, p.price FROM S.orders o JOIN l.customer c USING (custid) JOIN "
        "S.product p USING (sku) "
        "ORDER BY 1",
        "SELECT custid, count(*), sum(total), min(day), max(at) FROM S.orders GROUP BY custid "
        "ORDER BY custid",
        "SELECT name FROM S.customer ORDER BY joined DESC NULLS LAST, name LIMIT 2",
        "SELECT sku, weight * 2, density FROM S.product WHERE stock >= 0 ORDER BY sku",
        "SELECT count(*) FROM S.customer a CROSS JOIN S.customer b WHERE a.custid < b.custid",
    };
    // Also as nested loops without materializing: the inner foreign scan starts again for
    // every outer row.
    const std::string rescans =
        "SET enable_hashjoin = off; SET enable_mergejoin = off; SET enable_material = off; ";
    for (const std::string &query : queries) {
        const Rows loaded = cluster().Query(std::regex_replace(query, std::regex("\\bS\\."), "l."));
        EXPECT_FALSE(loaded.empty()) << query;
        const std::string foreign = std::regex_replace(query, std::regex("\\bS\\."), "f.");
        EXPECT_EQ(cluster().Query(foreign), loaded) << query;
        EXPECT_EQ(cluster().Query(rescans + foreign), loaded) << "rescanned: " << query;
    }
    const std::string plan = Plan(rescans + "EXPLAIN (COSTS OFF) " +
                                  std::regex_replace(queries[0], std::regex("\\bS\\."), "f."));
    EXPECT_NE(plan.find("Nested Loop"), std::string::npos) << plan;
}

TEST_F(Fdw, TwoSessionsScanTheSameFileAtOnce) {
    const fs::path generated = Generated(100000, "gen");
    ASSERT_EQ(Import("gen", generated).exitCode, 0);
    ASSERT_EQ(Load(generated, "genl").exitCode, 0);
    const std::vector<std::string> tables = Tables("gen");
    ASSERT_EQ(tables.size(), 2u);
    const auto summary = [](const std::string &schema, const std::string &table) {
        return "SELECT count(*), md5(string_agg(t::text, ',')) FROM (SELECT * FROM " + schema +
               ".\"" + table + "\") t";
    };
    Rows seen[2];
    std::thread sessions[2];
    for (int i = 0; i < 2; ++i)
        sessions[i] = std::thread([&, i] { seen[i] = cluster().Query(summary("gen", tables[0])); });
    for (std::thread &session : sessions) session.join();
    const Rows loaded = cluster().Query(summary("genl", tables[0]));
    EXPECT_EQ(loaded.at(0).at(0), "50000");
    EXPECT_EQ(seen[0], loaded);
    EXPECT_EQ(seen[1], loaded);
}

// Each read of the data file waits, so a scan of a table takes far longer than the timeout:
// the timeout ends it, and so does a cancel from another session once the scan has delivered
// its first row (the scan takes an advisory lock then, which the other session waits for).
TEST_F(Fdw, StatementTimeoutAndCancelStopALongScan) {
    const fs::path generated = Generated(100000, "slow");
    std::unique_ptr<rbtest::PostgresCluster> slow =
        StartCluster(rbtest::SlowReadsEnvironment("/slow/" + generated.filename().string(), 200));
    ASSERT_NE(slow, nullptr) << whyNot_;
    const Result import =
        Run("CREATE SCHEMA s; IMPORT FOREIGN SCHEMA rbase FROM SERVER legacy "
            "INTO s OPTIONS (database " +
                Literal(generated.string()) + ");",
            *slow);
    ASSERT_EQ(import.exitCode, 0) << import.err;
    const std::string table = slow->Query(
                                      "SELECT foreign_table_name FROM "
                                      "information_schema.foreign_tables WHERE "
                                      "foreign_table_schema = 's' ORDER BY 1 LIMIT 1")
                                  .at(0)
                                  .at(0);
    const Result timedOut =
        Run("SET statement_timeout = '300ms'; SELECT count(*) FROM s." + table + ";", *slow);
    EXPECT_NE(timedOut.err.find("ERROR:  57014: canceling statement due to statement timeout"),
              std::string::npos)
        << timedOut.err;

    Result scanned;
    std::thread scan([&] {
        scanned =
            Run("SELECT count(*) FROM s." + table + " WHERE pg_try_advisory_lock(25) IS NOT NULL;",
                *slow);
    });
    const Result cancel = Run(R"(DO $$ BEGIN
      FOR i IN 1..1200 LOOP
        IF pg_cancel_backend((SELECT pid FROM pg_locks WHERE locktype = 'advisory'
                              AND objid = 25 AND granted LIMIT 1)) THEN RETURN; END IF;
        PERFORM pg_sleep(0.05);
      END LOOP;
      RAISE EXCEPTION 'the scan never took its lock';
    END $$;)",
                              *slow);
    scan.join();
    EXPECT_EQ(cancel.exitCode, 0) << cancel.err;
    EXPECT_NE(scanned.err.find("ERROR:  57014: canceling statement due to user request"),
              std::string::npos)
        << scanned.err << scanned.out;
    EXPECT_EQ(slow->Query("SELECT 1"), (Rows{{"1"}}));
}

// A thousand scans that fail midway, and a thousand cancelled midway, leave the backend with
// the descriptors it had and no memory grown by them. Each statement stops at the 1500th of
// 3000 records, after the first batch: a division by zero there, or the backend cancelling
// itself there (the cancel is taken at the next check for interrupts, inside the scan).
TEST_F(Fdw, ScansThatFailOrAreCancelledMidwayLeakNothing) {
    nlohmann::json records = nlohmann::json::array();
    for (int i = 0; i < 3000; ++i)
        records.push_back({i == 1500 ? 0 : i + 1, "text of record " + std::to_string(i)});
    const nlohmann::json description = {{"name", "fails"},
                                        {"tables",
                                         {{{"name", "T"},
                                           {"columns",
                                            {{{"name", "N"}, {"type", "integer"}},
                                             {{"name", "S"}, {"type", "text"}, {"length", 30}}}},
                                           {"records", records}}}}};
    ASSERT_EQ(Import("fails", Database(description.dump(), "fails")).exitCode, 0);
    const struct {
        std::string statement;
        std::string error;
    } cases[] = {
        {"SELECT count(100 / n), max(s) FROM fails.t;", "division by zero"},
        {"SELECT count(CASE WHEN n = 0 THEN pg_cancel_backend(pg_backend_pid()) END), max(s) FROM "
         "fails.t;",
         "canceling statement due to user request"},
    };
    const std::string probe =
        "SELECT 'probe', (SELECT count(*) FROM pg_ls_dir('/proc/self/fd')), "
        "(regexp_match(pg_read_file('/proc/self/status'), 'VmRSS:\\s+(\\d+)'))[1];\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        std::string script =
            "\\set ON_ERROR_STOP 0\n\\pset tuples_only on\n\\pset format unaligned\n";
        for (int i = 0; i < 20; ++i) script += c.statement + "\n";
        script += probe;
        for (int i = 0; i < 1000; ++i) script += c.statement + "\n";
        script += probe;
        const Result run = cluster().Psql({}, script);
        std::vector<std::pair<long, long>> probes;  // open descriptors, resident kB
        const std::regex line("probe\\|(\\d+)\\|(\\d+)");
        for (std::sregex_iterator at(run.out.begin(), run.out.end(), line), end; at != end; ++at)
            probes.emplace_back(std::stol((*at)[1].str()), std::stol((*at)[2].str()));
        ASSERT_EQ(probes.size(), 2u) << run.out << run.err;
        EXPECT_EQ(probes[1].first, probes[0].first);
        // A scan holds its filter instance, buffers, catalog and batch (well over 16 KiB): a
        // thousand leaked would grow the backend by far more than this.
        EXPECT_LT(probes[1].second - probes[0].second, 4096) << "kB";
        size_t failures = 0;
        for (size_t at = 0; (at = run.err.find(c.error, at)) != std::string::npos; ++at) ++failures;
        EXPECT_EQ(failures, 1020u) << run.err.substr(0, 2000);
    }
}

// Every hostile database of rbdump's tests imported and scanned: each statement gives rows or
// an ERROR, and no backend ends by a signal.
TEST_F(Fdw, HostileDatabasesGiveRowsOrErrorsAndNeverTakeABackendDown) {
    std::string script = "\\set ON_ERROR_STOP 0\n";
    int n = 0;
    for (const rbtest::HostileDatabase &db : rbtest::HostileDatabases()) {
        const fs::path folder = scratch_ / ("h" + std::to_string(n));
        const fs::path dataFile = rbtest::WriteHostileDatabase(db, folder);
        OpenToTheServer(folder);
        const std::string schema = "h" + std::to_string(n++);
        script += "CREATE SCHEMA " + schema +
                  ";\nIMPORT FOREIGN SCHEMA rbase FROM SERVER legacy INTO " + schema +
                  " OPTIONS (database " + Literal(dataFile.string()) + ");\n" +
                  "SELECT format('SELECT count(*), md5(string_agg(t::text, '','')) FROM %I.%I t', "
                  "foreign_table_schema, "
                  "foreign_table_name) FROM information_schema.foreign_tables WHERE "
                  "foreign_table_schema = '" +
                  schema + "' \\gexec\n";
    }
    const Result run = cluster().Psql({}, script + "SELECT 'all read';\n");
    EXPECT_EQ(Scalar("SELECT 1"), "1");
    const std::string log = ReadText(cluster().logFile());
    EXPECT_EQ(log.find("terminated by signal"), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(log.find("server process"), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(run.err.find("server closed the connection"), std::string::npos)
        << run.err.substr(0, 4000);
    EXPECT_GT(n, 50);
    // The session ran to its end, and most tables gave rows.
    EXPECT_NE(run.out.find("all read"), std::string::npos) << run.err.substr(0, 4000);
    size_t scanned = 0;
    for (size_t at = 0; (at = run.out.find("(1 row)", at)) != std::string::npos; ++at) ++scanned;
    EXPECT_GT(scanned, static_cast<size_t>(n));
}

}  // namespace
