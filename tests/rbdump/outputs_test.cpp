// Whole outputs of every command and format on the example databases, byte for byte against
// the files in expected/, and several tables on standard output, in a folder or by a name pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "rbdump_run.h"

namespace rbdump_test {
namespace {

namespace fs = std::filesystem;

// Each name serves twice, to pick the description and to name the folder below the scratch folder,
// and this is the name that "@stem" arguments refer to.
constexpr const char *kExamples[] = {"shop", "long_text", "settings_euro"};

// The examples are written once for the suite, each into a folder of its own.
class ExampleOutputs : public ::testing::Test {
protected:
    // The tests only read these databases and write to scratch folders of their own, so one copy
    // can serve them all. The scratch folder has to be created first, as the other paths are built
    // from it.
    static void SetUpTestSuite() {
        scratch_ = new ScratchDir();
        for (const char *stem : kExamples)
            WriteDatabase(ExampleDescription(stem), scratch_->path() / stem);
        dataFile_ = new fs::path(scratch_->path() / "shop" / "SHOP2.RBF");
    }
    static void TearDownTestSuite() {
        delete dataFile_;
        delete scratch_;
    }

    // "DB" stands for the shop's data file, "@stem" for the folder of another example.
    static RunResult Run(std::vector<std::string> args) {
        // The arguments are taken by value, so they can be replaced in place. Only a whole
        // argument "DB" is changed, but anything that begins with "@" is taken for an example's
        // folder, so no literal argument of that kind can be passed through here.
        for (std::string &arg : args) {
            if (arg == "DB")
                arg = dataFile_->string();
            else if (arg.starts_with("@"))
                arg = (scratch_->path() / arg.substr(1)).string();
        }
        return RunRbdump(args, scratch_->path());
    }

    // Lists one level of the folder. The order of a directory_iterator is unspecified, so the
    // names are sorted by their bytes, and callers must write their expected lists in that order.
    static std::vector<std::string> FilesIn(const fs::path &directory) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static ScratchDir *scratch_;
    static fs::path *dataFile_;
};

// Static members that aren't inline need a definition outside the class. They stay null until the
// suite's set-up has run, so Run can't be used before it.
ScratchDir *ExampleOutputs::scratch_ = nullptr;
fs::path *ExampleOutputs::dataFile_ = nullptr;

struct OutputCase {
    std::vector<std::string> args;
    const char *expected;
};

TEST_F(ExampleOutputs, EveryCommandAndFormatWritesItsExpectedOutput) {
    // The same settings_euro database is exported twice, once with a code page and picture dates
    // and once with the defaults, so the two expected files show what the options change. The SQL
    // export of ORDERS is likewise set against that of the whole shop in the default dialect.
    const OutputCase cases[] = {
        {{"tables", "DB"}, "shop_tables.txt"},
        {{"tables", "--long", "DB"}, "shop_tables_long.txt"},
        {{"schema", "DB"}, "shop_schema.txt"},
        {{"schema", "--sql", "postgres", "DB"}, "shop_schema_postgres.sql"},
        {{"count", "DB"}, "shop_count.txt"},
        {{"export", "DB", "CUSTOMER"}, "shop_customer.csv"},
        {{"export", "DB", "CUSTOMER", "--no-header", "--delimiter", ";", "--null", "NULL", "--eol",
          "lf", "--dates", "raw", "--currency-decimals", "3"},
         "shop_customer_options.csv"},
        {{"export", "DB", "PRODUCT", "-f", "tsv", "--null", "\\N"}, "shop_product.tsv"},
        {{"export", "DB", "-f", "json"}, "shop.json"},
        {{"export", "DB", "ORDERS", "-f", "jsonl", "--dates", "picture"},
         "shop_orders_picture.jsonl"},
        {{"export", "DB", "-f", "sql"}, "shop.sql"},
        {{"export", "DB", "ORDERS", "-f", "sql", "--sql", "postgres"}, "shop_orders_postgres.sql"},
        {{"export", "@long_text", "-f", "jsonl"}, "long_text.jsonl"},
        {{"export", "@settings_euro", "--encoding", "CP850", "--dates", "picture"},
         "euro_cp850_picture.csv"},
        {{"export", "@settings_euro"}, "euro_cp437.csv"},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.expected);
        const RunResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Standard error must be empty, so even a note beside a correct output fails the case.
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, ExpectedFile(c.expected));
    }
}

TEST_F(ExampleOutputs, TheDatabaseIsFoundFromEitherFileOrItsFolder) {
    // The other tests reach the shop through its data file. This one goes in through the other
    // file and through the folder, and all three must lead to the same listing.
    const fs::path schema = dataFile_->parent_path() / "SHOP1.RBF";
    for (const std::string &db : {schema.string(), dataFile_->parent_path().string()}) {
        SCOPED_TRACE(db);
        const RunResult result = Run({"tables", db});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, ExpectedFile("shop_tables.txt"));
    }
}

TEST_F(ExampleOutputs, SeveralTablesGoToAFolderOneFileEach) {
    const ScratchDir out;
    // The slash at the end survives the joining of the paths and marks the output as a folder,
    // which doesn't exist yet.
    const RunResult result = Run({"export", "DB", "-o", (out.path() / "csv/").string()});
    // The test stops here on failure because listing a folder that was never made would throw an
    // exception and hide the program's own error message.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FilesIn(out.path() / "csv"),
              (std::vector<std::string>{"CUSTOMER.csv", "ORDERS.csv", "PRODUCT.csv"}));
    EXPECT_EQ(ReadFile(out.path() / "csv" / "CUSTOMER.csv"), ExpectedFile("shop_customer.csv"));
    // These two have no expected file for plain CSV, so they are held against what the program
    // writes to standard output for the same table: the bytes must not depend on where they go.
    for (const char *table : {"PRODUCT", "ORDERS"})
        EXPECT_EQ(ReadFile(out.path() / "csv" / (std::string(table) + ".csv")),
                  Run({"export", "DB", table}).out)
            << table;
}

TEST_F(ExampleOutputs, APatternNamesOneFilePerChosenTable) {
    const ScratchDir out;
    const std::string pattern = (out.path() / "shop-{table}.jsonl").string();
    // "orders" is typed in small letters but the file is called shop-ORDERS.jsonl: the table is
    // found whatever the case, and the file takes the name as the database spells it. PRODUCT
    // isn't named, so it gets no file.
    const RunResult result =
        Run({"export", "DB", "orders", "CUSTOMER", "-f", "jsonl", "-o", pattern});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FilesIn(out.path()),
              (std::vector<std::string>{"shop-CUSTOMER.jsonl", "shop-ORDERS.jsonl"}));
    EXPECT_EQ(ReadFile(out.path() / "shop-ORDERS.jsonl"),
              Run({"export", "DB", "ORDERS", "-f", "jsonl"}).out);
}

// The folders an output names are made when missing, for a folder and for a pattern alike.
TEST_F(ExampleOutputs, TheFoldersOfAnOutputAreMadeWhenMissing) {
    const ScratchDir out;
    // In both cases two levels are missing, the outer folder and "deeper" inside it, so creating
    // just the last one would not be enough.
    const struct {
        std::string output;
        fs::path folder;
    } cases[] = {
        {(out.path() / "dir" / "deeper").string() + "/", out.path() / "dir" / "deeper"},
        {(out.path() / "pattern" / "deeper" / "{table}.tsv").string(),
         out.path() / "pattern" / "deeper"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        const RunResult result = Run({"export", "DB", "-f", "tsv", "-o", c.output});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FilesIn(c.folder),
                  (std::vector<std::string>{"CUSTOMER.tsv", "ORDERS.tsv", "PRODUCT.tsv"}));
        EXPECT_EQ(ReadFile(c.folder / "ORDERS.tsv"),
                  Run({"export", "DB", "ORDERS", "-f", "tsv"}).out);
    }
}

// A table named {table} is put into the pattern once, as any other name is.
TEST_F(ExampleOutputs, APatternTakesATableNamedLikeItsPlaceholderAsItIs) {
    const ScratchDir scratch;
    const nlohmann::json column = {{"name", "N"}, {"type", "integer"}};
    const std::string database =
        WriteDatabase({{"name", "braces"},
                       {"tables",
                        {{{"name", "{table}"}, {"columns", {column}}, {"records", {{1}, {2}}}},
                         {{"name", "B"}, {"columns", {column}}, {"records", {{3}}}}}}},
                      scratch.path() / "db")
            .string();
    const RunResult result = RunRbdump(
        {"export", database, "-o", (scratch.path() / "out" / "{table}.csv").string()},
        scratch.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // If the pattern were searched again after the name was put in, it would find the inserted
    // "{table}" as a new placeholder. The file name keeps the braces instead, and sorts after
    // B.csv because "{" comes after the capital letters.
    EXPECT_EQ(FilesIn(scratch.path() / "out"), (std::vector<std::string>{"B.csv", "{table}.csv"}));
    EXPECT_EQ(ReadFile(scratch.path() / "out" / "{table}.csv"), "N\r\n1\r\n2\r\n");
    EXPECT_EQ(ReadFile(scratch.path() / "out" / "B.csv"), "N\r\n3\r\n");
}

// JSON Lines of several tables on one output names each line's table; each row is the line
// the table's own export writes.
TEST_F(ExampleOutputs, JsonLinesOfSeveralTablesNameTheTableOfEachLine) {
    // The tables are joined in the order CUSTOMER, PRODUCT, ORDERS, which is not alphabetical. The
    // comparison of the whole text thus also fixes the order in which an export of all tables
    // writes them.
    std::string joined;
    for (const char *table : {"CUSTOMER", "PRODUCT", "ORDERS"}) {
        std::istringstream lines(Run({"export", "DB", table, "-f", "jsonl"}).out);
        // getline drops the line break, so it is put back after the closing brace of the wrapper.
        for (std::string line; std::getline(lines, line);)
            joined += std::string("{\"table\":\"") + table + "\",\"row\":" + line + "}\n";
    }
    const RunResult all = Run({"export", "DB", "-f", "jsonl"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.out, joined);
    const ScratchDir out;
    const fs::path file = out.path() / "shop.jsonl";
    const RunResult toFile = Run({"export", "DB", "-f", "jsonl", "-o", file.string()});
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(ReadFile(file), joined);
}

// A CSV or TSV reader knows one table: several on standard output are refused before any
// output, with the two ways out.
TEST_F(ExampleOutputs, SeveralTablesOfCsvOrTsvOnStandardOutputAreRefused) {
    for (const char *format : {"csv", "tsv"}) {
        SCOPED_TRACE(format);
        const RunResult all = Run({"export", "DB", "-f", format});
        EXPECT_EQ(all.exitCode, 2);
        EXPECT_EQ(all.out, "");
        EXPECT_NE(all.err.find("name one table"), std::string::npos) << all.err;
        EXPECT_NE(all.err.find("-o DIR/"), std::string::npos) << all.err;
        // Naming two tables is refused just as naming none is, while the next line passes with one
        // table in the same format: what counts is the number of tables.
        EXPECT_EQ(Run({"export", "DB", "PRODUCT", "ORDERS", "-f", format}).exitCode, 2);
        EXPECT_EQ(Run({"export", "DB", "PRODUCT", "-f", format}).exitCode, 0);
    }
}

// File names made from table names are visible and stay in the folder; a name that had to
// change, or stands in for a blank one, comes after the names that did not.
TEST(FileNames, TableNamesGiveVisibleFilesInsideTheFolderFirstCome) {
    const ScratchDir scratch;
    const char *names[] = {".hidden", "..", "a/b", "a_b", "   ", "TABLE"};
    nlohmann::json tables = nlohmann::json::array();
    // Each table's only record is its index in the list. With the header turned off, a file holds
    // just that number, which tells which table it came from.
    for (size_t i = 0; i < std::size(names); ++i)
        tables.push_back({{"name", names[i]},
                          {"columns", {{{"name", "N"}, {"type", "integer"}}}},
                          {"records", {{static_cast<int>(i)}}}});
    const fs::path db =
        WriteDatabase({{"name", "files"}, {"tables", tables}}, scratch.path() / "db");
    const fs::path out = scratch.path() / "out";
    const RunResult result =
        RunRbdump({"export", db.string(), "--no-header", "-o", out.string() + "/"}, scratch.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // "a/b" would become a_b, but a table really has that name, so it gets a_b_2 although it comes
    // earlier. In the same way the blank name falls back to TABLE, finds it taken and becomes
    // TABLE_2. A leading dot turns into an underscore: ".." gives "_." and, with the extension,
    // "_..csv".
    const std::pair<const char *, const char *> files[] = {
        {"_hidden.csv", "0"}, {"_..csv", "1"},    {"a_b_2.csv", "2"},
        {"a_b.csv", "3"},     {"TABLE_2.csv", "4"}, {"TABLE.csv", "5"}};
    std::vector<std::string> expected, written;
    for (const auto &[file, content] : files) {
        expected.push_back(file);
        EXPECT_EQ(ReadFile(out / file), std::string(content) + "\r\n") << file;
    }
    for (const auto &entry : fs::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    std::sort(expected.begin(), expected.end());
    std::sort(written.begin(), written.end());
    // The loop above proves that each expected file exists with the right content. This comparison
    // adds that there are no others.
    EXPECT_EQ(written, expected);
    std::vector<std::string> scratchEntries;
    for (const auto &entry : fs::directory_iterator(scratch.path()))
        scratchEntries.push_back(entry.path().filename().string());
    std::sort(scratchEntries.begin(), scratchEntries.end());
    // Only the database and the output folder may be here, so neither the slash in "a/b" nor the
    // name ".." led to a file outside the output folder.
    EXPECT_EQ(scratchEntries, (std::vector<std::string>{"db", "out"}));
}

TEST_F(ExampleOutputs, OneFileHoldsSeveralTablesInTheFormatsThatCan) {
    const ScratchDir out;
    // The path has neither a slash at the end nor a placeholder, so it means one file for all
    // tables. It must equal the expected file that the export to standard output is compared with,
    // and nothing else may be left in the folder.
    const RunResult result =
        Run({"export", "DB", "-f", "json", "-o", (out.path() / "shop.json").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FilesIn(out.path()), std::vector<std::string>{"shop.json"});
    EXPECT_EQ(ReadFile(out.path() / "shop.json"), ExpectedFile("shop.json"));
}

}  // namespace
}  // namespace rbdump_test
