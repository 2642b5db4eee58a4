// Reading only what a command needs: count takes no cells, and export of chosen tables
// reads nothing of the others. Neither may change a count or a byte of output, whichever
// tables are chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "rbdump_run.h"

namespace rbdump_test {
namespace {

namespace fs = std::filesystem;

// Builds three databases once for the whole suite, runs rbdump on them and compares what its
// commands say about the same tables. SetUpTestSuite must have filled the shared scratch_ pointer
// before Database or Run is called, because both go through it. Two tests use the program as its
// own reference: counts are held against the lines of a full jsonl export, and chosen tables
// against a full csv export. The third has fixed text that depends on the generated table size.
constexpr const char *kGenerated = "BENCH";  // 5 tables of every column type, nulls, notes

class TableChoice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchDir();
        rbmake::GenerateOptions options;
        // 2000 records at 400 a table give the 5 tables T00001 to T00005; the expected size of 5
        // and the counts of 400 below change with these two numbers.
        options.records = 2000;
        options.tableSize = 400;
        rbmake::Generate(options, scratch_->path() / kGenerated);
        for (const char *stem : {"shop", "long_text"})
            WriteDatabase(ExampleDescription(stem), scratch_->path() / stem);
    }
    static void TearDownTestSuite() { delete scratch_; }

    static std::string Database(const char *folder) { return (scratch_->path() / folder).string(); }

    static RunResult Run(const std::vector<std::string> &args) {
        return RunRbdump(args, scratch_->path());
    }

    // Exports `tables` (all when empty) of `db` into a new folder; returns file name -> content.
    static std::map<std::string, std::string> ExportToFolder(const std::string &db,
                                                             const std::vector<std::string> &tables,
                                                             const char *format) {
        const ScratchDir out;
        std::vector<std::string> args = {"export", db};
        args.insert(args.end(), tables.begin(), tables.end());
        args.insert(args.end(), {"-f", format, "-o", out.path().string() + "/"});
        const RunResult result = Run(args);
        // An ASSERT cannot stand in a function that returns a value, so after a failed run the
        // files that do exist are still returned.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::map<std::string, std::string> files;
        // The stem drops the extension, so T00001.csv is stored under T00001, the name that count
        // prints.
        for (const auto &entry : fs::directory_iterator(out.path()))
            files[entry.path().stem().string()] = ReadFile(entry.path());
        return files;
    }

    static ScratchDir *scratch_;
};

ScratchDir *TableChoice::scratch_ = nullptr;

// Splits at the first tab: "T00002\t400" becomes T00002 -> 400. A line with no tab is parsed as a
// number from its start, because npos + 1 wraps to 0, and std::stoull throws if it finds no
// digits.
std::map<std::string, uint64_t> CountLines(const std::string &text) {
    std::map<std::string, uint64_t> counts;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        counts[line.substr(0, tab)] = std::stoull(line.substr(tab + 1));
    }
    return counts;
}

TEST_F(TableChoice, CountEqualsTheRecordsExported) {
    for (const char *folder : {kGenerated, "shop", "long_text"}) {
        SCOPED_TRACE(folder);
        const RunResult counted = Run({"count", Database(folder)});
        ASSERT_EQ(counted.exitCode, 0) << counted.err;
        std::map<std::string, uint64_t> exported;
        // JSON escapes line breaks inside strings, so even multi-line notes leave one newline per
        // record to count.
        for (const auto &[table, lines] : ExportToFolder(Database(folder), {}, "jsonl"))
            exported[table] = static_cast<uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
        EXPECT_EQ(CountLines(counted.out), exported);
    }
}

TEST_F(TableChoice, ChosenTablesReadAsInAFullExport) {
    const std::string db = Database(kGenerated);
    const std::map<std::string, std::string> full = ExportToFolder(db, {}, "csv");
    ASSERT_EQ(full.size(), 5u);
    // The last choice mixes letter case and reverses the order; its file must still be named
    // T00003, or full.at throws.
    const std::vector<std::string> choices[] = {
        {"T00001"}, {"T00005"}, {"T00002", "T00004"}, {"t00003", "T00001"}};
    for (const std::vector<std::string> &tables : choices) {
        SCOPED_TRACE(tables.front() + " of " + std::to_string(tables.size()));
        for (const auto &[table, content] : ExportToFolder(db, tables, "csv"))
            EXPECT_EQ(content, full.at(table)) << table;
    }
    const RunResult first = Run({"export", db, "T00001"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, full.at("T00001"));
}

TEST_F(TableChoice, ChosenTablesAreCountedInCatalogOrder) {
    const RunResult counted = Run({"count", Database(kGenerated), "T00004", "T00002"});
    EXPECT_EQ(counted.exitCode, 0) << counted.err;
    EXPECT_EQ(counted.out, "T00002\t400\nT00004\t400\n");
}

}  // namespace
}  // namespace rbdump_test
