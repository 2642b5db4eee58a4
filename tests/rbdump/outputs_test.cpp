// Whole outputs of every command and format on the example databases, byte for byte against
// the files in expected/, and several tables on standard output, in a folder or by a name pattern.
#include <gtest/gtest.h>

#include <algorithm>

#include "rbdump_run.h"

namespace rbdump_test {
namespace {

namespace fs = std::filesystem;

constexpr const char *kExamples[] = {"shop", "long_text", "settings_euro"};

// The examples are written once for the suite, each into a folder of its own.
class ExampleOutputs : public ::testing::Test {
protected:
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
        for (std::string &arg : args) {
            if (arg == "DB")
                arg = dataFile_->string();
            else if (arg.starts_with("@"))
                arg = (scratch_->path() / arg.substr(1)).string();
        }
        return RunRbdump(args, scratch_->path());
    }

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

ScratchDir *ExampleOutputs::scratch_ = nullptr;
fs::path *ExampleOutputs::dataFile_ = nullptr;

struct OutputCase {
    std::vector<std::string> args;
    const char *expected;
};

TEST_F(ExampleOutputs, EveryCommandAndFormatWritesItsExpectedOutput) {
    const OutputCase cases[] = {
        {{"tables", "DB"}, "shop_tables.txt"},
        {{"tables", "--long", "DB"}, "shop_tables_long.txt"},
        {{"schema", "DB"}, "shop_schema.txt"},
        {{"schema", "--sql", "postgres", "DB"}, "shop_schema_postgres.sql"},
        {{"count", "DB"}, "shop_count.txt"},
        {{"export", "DB"}, "shop.csv"},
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
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, ExpectedFile(c.expected));
    }
}

TEST_F(ExampleOutputs, TheDatabaseIsFoundFromEitherFileOrItsFolder) {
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
    const RunResult result = Run({"export", "DB", "-o", (out.path() / "csv/").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FilesIn(out.path() / "csv"),
              (std::vector<std::string>{"CUSTOMER.csv", "ORDERS.csv", "PRODUCT.csv"}));
    EXPECT_EQ(ReadFile(out.path() / "csv" / "CUSTOMER.csv"), ExpectedFile("shop_customer.csv"));
    for (const char *table : {"PRODUCT", "ORDERS"})
        EXPECT_EQ(ReadFile(out.path() / "csv" / (std::string(table) + ".csv")),
                  Run({"export", "DB", table}).out)
            << table;
}

TEST_F(ExampleOutputs, APatternNamesOneFilePerChosenTable) {
    const ScratchDir out;
    const std::string pattern = (out.path() / "shop-{table}.jsonl").string();
    const RunResult result =
        Run({"export", "DB", "orders", "CUSTOMER", "-f", "jsonl", "-o", pattern});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FilesIn(out.path()),
              (std::vector<std::string>{"shop-CUSTOMER.jsonl", "shop-ORDERS.jsonl"}));
    EXPECT_EQ(ReadFile(out.path() / "shop-ORDERS.jsonl"),
              Run({"export", "DB", "ORDERS", "-f", "jsonl"}).out);
}

struct SeveralTablesCase {
    std::vector<std::string> options;
    const char *between;  // what separates two tables' outputs
};

// Standard output holds each table's own output in turn, CSV and TSV with an empty line
// between tables.
TEST_F(ExampleOutputs, StandardOutputTakesSeveralTablesOneAfterAnother) {
    const SeveralTablesCase cases[] = {
        {{"-f", "csv"}, "\r\n"},
        {{"-f", "csv", "--no-header", "--eol", "lf"}, "\n"},
        {{"-f", "tsv"}, "\n"},
        {{"-f", "jsonl"}, ""},
    };
    for (const SeveralTablesCase &c : cases) {
        SCOPED_TRACE(c.options.back());
        std::string joined;
        for (const char *table : {"CUSTOMER", "PRODUCT", "ORDERS"}) {
            std::vector<std::string> args = {"export", "DB", table};
            args.insert(args.end(), c.options.begin(), c.options.end());
            joined += (joined.empty() ? "" : c.between) + Run(args).out;
        }
        std::vector<std::string> args = {"export", "DB"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult all = Run(args);
        EXPECT_EQ(all.exitCode, 0) << all.err;
        EXPECT_EQ(all.out, joined);
    }
}

using CsvRows = std::vector<std::vector<std::string>>;

// Parses CSV and splits it at its empty lines: one block of rows per table.
std::vector<CsvRows> CsvBlocks(const std::string &text) {
    std::vector<CsvRows> blocks(1);
    for (const std::vector<CsvField> &fields : ParseCsv(text)) {
        if (fields.size() == 1 && fields[0].text.empty() && !fields[0].quoted) {
            blocks.emplace_back();
            continue;
        }
        std::vector<std::string> row;
        for (const CsvField &field : fields) row.push_back(field.text);
        blocks.back().push_back(row);
    }
    return blocks;
}

// Read back, the CSV of several tables splits at its empty lines into the tables' rows.
TEST_F(ExampleOutputs, SeveralTablesOfCsvParseAsBlocks) {
    const RunResult all = Run({"export", "DB"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const std::vector<CsvRows> blocks = CsvBlocks(all.out);
    const char *tables[] = {"CUSTOMER", "PRODUCT", "ORDERS"};
    ASSERT_EQ(blocks.size(), std::size(tables));
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i], CsvBlocks(Run({"export", "DB", tables[i]}).out).front()) << tables[i];
}

TEST_F(ExampleOutputs, OneFileHoldsSeveralTablesInTheFormatsThatCan) {
    const ScratchDir out;
    const RunResult result =
        Run({"export", "DB", "-f", "json", "-o", (out.path() / "shop.json").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FilesIn(out.path()), std::vector<std::string>{"shop.json"});
    EXPECT_EQ(ReadFile(out.path() / "shop.json"), ExpectedFile("shop.json"));
}

}  // namespace
}  // namespace rbdump_test
