// rbdump as a Unix tool: -o onto FIFOs and symbolic links (in the test's own folder only),
// -o - as standard output, and the signals that end a run without leaving a file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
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

// Exports started together into one folder that is not there yet: each finds it made by
// another meanwhile, or makes it, and every one succeeds.
TEST_F(UnixOutputs, ExportsAtOnceIntoOneMissingFolderAllSucceed) {
    constexpr int kRuns = 8;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const fs::path out = scratch_.path() / ("same" + std::to_string(round));
        std::vector<pid_t> children;
        for (int run = 0; run < kRuns; ++run) {
            const fs::path place = scratch_.path() / ("run" + std::to_string(run));
            fs::create_directories(place);
            children.push_back(
                StartRbdump({"export", "-q", Shop(), "-o", out.string() + "/"}, place));
        }
        for (int run = 0; run < kRuns; ++run) {
            const pid_t child = children[static_cast<size_t>(run)];
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << ReadFile(scratch_.path() / ("run" + std::to_string(run)) / ".rbdump-stderr");
        }
        EXPECT_EQ(Names(out),
                  (std::vector<std::string>{"CUSTOMER.csv", "ORDERS.csv", "PRODUCT.csv"}));
    }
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

// Exports stopped by signals and closed pipes, on generated databases each test sizes for
// itself (the sanitized builds generate slowly).
class Interrupts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { scratch_ = new ScratchDir; }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    static const fs::path &Scratch() { return scratch_->path(); }
    // A generated database of `records` records in tables of `tableSize`, in the folder `name`.
    static std::string Generated(const char *name, uint64_t records, uint32_t tableSize = 50000) {
        rbmake::GenerateOptions options;
        options.records = records;
        options.tableSize = tableSize;
        options.name = name;
        rbmake::Generate(options, Scratch() / name);
        return (Scratch() / name).string();
    }

private:
    static ScratchDir *scratch_;
};

ScratchDir *Interrupts::scratch_ = nullptr;

// A run is frozen (SIGSTOP) while its temporary file exists, then gets the signal and goes
// on: the signal always comes in the middle of the export.
TEST_F(Interrupts, RemoveTheTemporaryFileAndExitWith128PlusTheSignal) {
    // Large enough that an export runs for a while.
    const std::string database = Generated("big", 300000);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const fs::path out = Scratch() / ("out" + std::to_string(signal));
        fs::create_directories(out);
        // One job keeps the export long enough to be stopped while it writes.
        const pid_t child = StartRbdump({"export", "-q", database, "-f", "json", "--jobs", "1",
                                         "-o", (out / "big.json").string()},
                                        Scratch());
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
}

// Workers create a file per table one after the other; a signal that comes while one is
// being created must still find it. Many small tables, signals at spread-out moments.
TEST_F(Interrupts, ASignalAmongFileCreationsLeavesNoTemporaryFile) {
    const std::string database = Generated("many", 30000, 100);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const fs::path out = Scratch() / ("many-out" + std::to_string(run));
        fs::create_directories(out);
        const pid_t child =
            StartRbdump({"export", "-q", database, "--jobs", "8", "-o", out.string() + "/"},
                        Scratch());
        while (fs::is_empty(out) && !Exited(child))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::this_thread::sleep_for(std::chrono::microseconds(250 * run));
        kill(child, SIGINT);
        int status = 0;
        waitpid(child, &status, 0);
        for (const auto &entry : fs::directory_iterator(out))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;  // done before the signal
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
    }
}

// A reader that stops early (as head does) ends the export without a message.
TEST_F(Interrupts, AClosedPipeEndsTheRunQuietly) {
    // One table of megabytes, far more than a pipe holds.
    const std::string database = Generated("one", 50000);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const fs::path errPath = Scratch() / "pipe-stderr";
    const pid_t child = fork();
    if (child == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(pipeEnds[1], 1);
        dup2(err, 2);
        close(pipeEnds[0]);
        signal(SIGPIPE, SIG_IGN);  // kept across exec: rbdump must set the default back
        execl(RBDUMP_PATH, RBDUMP_PATH, "export", "-q", "-f", "jsonl", database.c_str(),
              "T00001", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    char first[4096];
    EXPECT_GT(read(pipeEnds[0], first, sizeof first), 0);
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_EQ(ReadFile(errPath), "");
}

}  // namespace
}  // namespace rbdump_test
