// rbdump as a Unix tool: -o onto FIFOs and symbolic links (in the test's own folder only),
// -o - as standard output, and the signals that end a run without leaving a file behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "rbdump_run.h"

namespace rbdump_test {
namespace {

namespace fs = std::filesystem;

class UnixOutputs : public ::testing::Test {
protected:
    void SetUp() override { WriteDatabase(ExampleDescription("shop"), scratch_.path() / "shop"); }
    std::string Shop() const { return (scratch_.path() / "shop").string(); }
    std::string Customers() const {
        return RunRbdump({"export", Shop(), "CUSTOMER"}, scratch_.path()).out;
    }
    // The names in `folder`, dot files included.
    std::vector<std::string> Names(const fs::path &folder) const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    ScratchDir scratch_;
};

TEST_F(UnixOutputs, AFifoIsWrittenDirectlyAndStaysAFifo) {
    const fs::path folder = scratch_.path() / "pipes";
    fs::create_directories(folder);
    const fs::path fifo = folder / "customers.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    const RunResult result =
        RunRbdump({"export", Shop(), "CUSTOMER", "-o", fifo.string()}, scratch_.path());
    reader.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(received, Customers());
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_EQ(Names(folder), std::vector<std::string>{"customers.csv"});
}

TEST_F(UnixOutputs, ASymbolicLinkStaysAndItsTargetIsReplaced) {
    const fs::path folder = scratch_.path() / "links";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "real.csv") << "old content\n";
    fs::create_symlink("real.csv", folder / "link.csv");
    fs::create_symlink("../link.csv", folder / "sub" / "chain.csv");  // a link to a link
    fs::create_symlink("made.csv", folder / "dangling.csv");
    struct Case {
        const char *output;
        const char *link;
        const char *target;
    };
    const Case cases[] = {{"link.csv", "link.csv", "real.csv"},
                          {"sub/chain.csv", "sub/chain.csv", "real.csv"},
                          {"dangling.csv", "dangling.csv", "made.csv"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        std::ofstream(folder / "real.csv") << "old content\n";
        const RunResult result = RunRbdump(
            {"export", Shop(), "CUSTOMER", "-o", (folder / c.output).string()}, scratch_.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(fs::is_symlink(folder / c.link));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / c.target)));
        EXPECT_EQ(ReadFile(folder / c.target), Customers());
    }
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"dangling.csv", "link.csv", "made.csv",
                                                       "real.csv", "sub"}));
    EXPECT_EQ(Names(folder / "sub"), std::vector<std::string>{"chain.csv"});
}

TEST_F(UnixOutputs, DashIsStandardOutput) {
    const RunResult result = RunRbdump({"export", Shop(), "CUSTOMER", "-o", "-"}, scratch_.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Customers());
    EXPECT_FALSE(fs::exists(scratch_.path() / "-"));
    const RunResult sqlite =
        RunRbdump({"export", Shop(), "-f", "sqlite", "-o", "-"}, scratch_.path());
    EXPECT_EQ(sqlite.exitCode, 2);
    EXPECT_NE(sqlite.err.find("--format sqlite writes a database file"), std::string::npos);
}

TEST_F(UnixOutputs, SqliteOntoAFifoIsRefusedBeforeAnyOutput) {
    const fs::path fifo = scratch_.path() / "db.sqlite";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const RunResult result =
        RunRbdump({"export", Shop(), "-f", "sqlite", "-o", fifo.string()}, scratch_.path());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("db.sqlite: is not a regular file"), std::string::npos)
        << result.err;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

// The temporary file of an export into `folder`, once rbdump has made it.
bool HasTemporary(const fs::path &folder) {
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".big.json.rbdump-", 0) == 0) return true;
    return false;
}

bool Exited(pid_t child) {
    int status = 0;
    return waitpid(child, &status, WNOHANG) == child;
}

// A run is frozen (SIGSTOP) while its temporary file exists, then gets the signal and goes
// on: the signal always comes in the middle of the export.
TEST(Interrupts, RemoveTheTemporaryFileAndExitWith128PlusTheSignal) {
    const ScratchDir scratch;
    rbmake::GenerateOptions options;
    options.records = 300000;
    const rbmake::GenerateSummary summary = rbmake::Generate(options, scratch.path() / "db");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const fs::path out = scratch.path() / ("out" + std::to_string(signal));
        fs::create_directories(out);
        const pid_t child = StartRbdump({"export", "-q", (scratch.path() / "db").string(), "-f",
                                         "json", "-o", (out / "big.json").string()},
                                        scratch.path());
        bool exited = false;
        while (!HasTemporary(out) && !(exited = Exited(child)))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(exited) << "rbdump ended before it made its temporary file";
        kill(child, SIGSTOP);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status)) << "rbdump ended before the signal";
        ASSERT_TRUE(HasTemporary(out)) << "rbdump finished before the signal";
        kill(child, signal);
        kill(child, SIGCONT);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_TRUE(fs::is_empty(out));
    }
    EXPECT_GT(summary.records, 0u);
}

}  // namespace
}  // namespace rbdump_test
