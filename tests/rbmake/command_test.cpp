// The rbmake command as a user runs it: its usage names it rbmake however it was started,
// and the summary it prints counts the tables a reader lists.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;

// The tests start rbmake by its full path, which the usage must not show.
TEST(Command, TheUsageNamesRbmakeNotItsPath) {
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{RBMAKE_PATH, "--help"}, "Usage: rbmake [OPTIONS]"},
        {{RBMAKE_PATH, "generate", "--help"}, "Usage: rbmake generate [OPTIONS]"},
    };
    for (const auto &[argv, usage] : cases) {
        SCOPED_TRACE(argv.back());
        const rbtest::ChildResult run = rbtest::RunChild(argv);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(usage), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(RBMAKE_PATH), std::string::npos) << run.out;
    }
}

// A system table and a passed-over entry are in the catalog, but no reader lists them.
TEST(Command, TheSummaryCountsTheTablesAReaderLists) {
    std::string scratch = (fs::temp_directory_path() / "rbmake-XXXXXX").string();
    ASSERT_NE(mkdtemp(scratch.data()), nullptr);
    const fs::path description = fs::path(scratch) / "four.json";
    std::ofstream(description) << R"({"name": "four", "tables": [
      {"name": "SYSINFO", "system": true, "columns": [{"name": "K", "type": "integer"}]},
      {"name": "ONE", "columns": [{"name": "N", "type": "integer"}], "records": [[1]]},
      {"name": "GONE", "passedOver": true, "columns": [{"name": "N", "type": "integer"}]},
      {"name": "TWO", "columns": [{"name": "N", "type": "integer"}]}]})";
    const rbtest::ChildResult run =
        rbtest::RunChild({RBMAKE_PATH, description.string(), (fs::path(scratch) / "db").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" (2 tables, "), std::string::npos) << run.out;
    fs::remove_all(scratch);
}

}  // namespace
