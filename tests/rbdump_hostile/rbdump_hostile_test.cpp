// rbdump on hostile databases: the examples, the fuzz regression inputs of fuzz_database, and
// damaged variants of each example (files cut short, bytes overwritten), exported in every
// format. Each run must end within its time limit without a signal, with a documented exit
// code; after 0 or 1 (records before a damage are kept) every output is valid UTF-8 and
// parses in its format, and every Parquet file is read alike by three independent readers
// (NODE runs PARQUET_AGREE over all of them at the end); after any other code no output file
// exists; a temporary file never stays behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "hostile_databases.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// A hang guard, not a measurement: sanitized builds are slow, hostile files are small.
constexpr std::chrono::seconds kRunLimit{30};
// rbdump's documented exit codes a database can cause: success, incomplete, not found,
// no schema file, no user table.
const std::set<int> kDatabaseExitCodes = {0, 1, 3, 4, 5};
// rbdump writes each output as .<name>.rbdump-XXXXXX first and renames it when complete.
constexpr char kTemporaryMark[] = ".rbdump-";
// The initial values describe a run that was killed at the limit: not finished, no exit code, and
// no output read.
struct RunResult {
    bool finished = false;  // false: killed at the time limit
    bool signalled = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const fs::path &file) {
    const std::vector<uint8_t> bytes = rbtest::ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

// Runs the program args[0] in `dir`, its output in files there.
RunResult RunProgram(std::vector<std::string> args, const fs::path &dir) {
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const fs::path outFile = dir / "stdout", errFile = dir / "stderr";
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "r", stdin) || !freopen(outFile.c_str(), "w", stdout) ||
            !freopen(errFile.c_str(), "w", stderr))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult run;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.finished = true;
    run.signalled = WIFSIGNALED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(outFile);
    run.err = ReadText(errFile);
    return run;
}

RunResult RunRbdump(std::vector<std::string> args, const fs::path &dir) {
    args.insert(args.begin(), RBDUMP_PATH);
    return RunProgram(std::move(args), dir);
}

bool IsUtf8(const std::string &text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t point = 0;
        if (c < 0x80) { ++i; continue; }
        // C0 and C1 could only begin overlong forms, and lead bytes above F4 only code points
        // beyond 10FFFF, so they fall through to the final else.
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; point = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; point = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; point = c & 0x07; }
        else return false;
        // i + extra is the index of the last byte of the sequence, so a text that ends in the
        // middle of a character is rejected before that byte is read.
        if (i + static_cast<size_t>(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each further byte adds six bits: E2 82 AC gives 2, then 82, then 20AC in hex, the
            // euro sign.
            point = point << 6 | (next & 0x3F);
        }
        // Smallest code point that needs each length, indexed by the number of further bytes. E0
        // 80 80 decodes to 0, which is below 0x800, and is rejected as overlong. Surrogates are
        // not valid in UTF-8 either.
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (point < least[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Where a format's output goes, and how it is checked once rbdump says it is complete.
struct Format {
    // Used for the --format argument, for choosing the check and as the suffix of the test name.
    const char *name;
    const char *output;  // -o argument under out/, or "" for standard output
};

const Format kFormats[] = {
    {"csv", "out/"}, {"tsv", "out/"}, {"jsonl", "out/"},
    {"json", ""},    {"sql", ""},     {"sqlite", "out/db.sqlite"}, {"parquet", "out/"},
};

void ExpectSqlRuns(const std::string &sql) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A failing ASSERT leaves only this helper, so the test goes on to its next database.
void ExpectSqliteIntact(const fs::path &file) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
}

// For csv and tsv the encoding is the only check made here. json, jsonl and sql are also parsed,
// and accept() reports bad JSON by its result without throwing.
void ExpectValid(const Format &format, const std::string &text) {
    EXPECT_TRUE(IsUtf8(text)) << "output is not UTF-8";
    const std::string name = format.name;
    if (name == "json") {
        EXPECT_TRUE(nlohmann::json::accept(text)) << "output is not JSON";
    } else if (name == "jsonl") {
        std::istringstream lines(text);
        // A table without records gives an empty text and no lines, which passes.
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(nlohmann::json::accept(line)) << "line is not JSON: " << line.substr(0, 200);
    } else if (name == "sql") {
        ExpectSqlRuns(text);
    }
}

// `file` moved to a folder of its own for the database, named after it.
std::string Kept(const fs::path &file, const fs::path &scratch, const rbtest::HostileDatabase &db) {
    std::string name = db.name;
    std::replace(name.begin(), name.end(), '/', '_');
    const fs::path kept = scratch / "parquet" / name / file.filename();
    fs::create_directories(kept.parent_path());
    fs::rename(file, kept);
    return kept.string();
}

// GoogleTest finds this by argument type and uses it to show the parameter; without it, a struct
// is shown as raw bytes.
void PrintTo(const Format &format, std::ostream *out) { *out << format.name; }

class HostileExport : public testing::TestWithParam<Format> {};

TEST_P(HostileExport, EndsWithADocumentedCodeAndValidOutputOrNone) {
    const Format &format = GetParam();
    const rbtest::ScratchFolder folder("rbdump-hostile");
    const fs::path &scratch = folder.path();
    // The Parquet files, kept under a folder per database for the readers at the end.
    std::vector<std::string> parquetFiles;
    for (const rbtest::HostileDatabase &db : rbtest::HostileDatabases()) {
        SCOPED_TRACE(db.name + " as " + format.name);
        fs::remove_all(scratch / "db");
        fs::remove_all(scratch / "out");
        fs::create_directories(scratch / "out");
        const fs::path dataFile = rbtest::WriteHostileDatabase(db, scratch / "db");
        std::vector<std::string> args = {"--quiet", "export", dataFile.string(),
                                         "--format", format.name};
        if (*format.output != '\0') args.insert(args.end(), {"--output", (scratch / format.output).string()});

        const RunResult run = RunRbdump(args, scratch);
        if (!run.finished || run.signalled) {
            ADD_FAILURE() << (run.finished ? "rbdump died of a signal: " + run.err
                                           : "rbdump did not end within " +
                                                 std::to_string(kRunLimit.count()) + " s");
            continue;
        }
        EXPECT_EQ(kDatabaseExitCodes.count(run.exitCode), 1u)
            << "exit code " << run.exitCode << ": " << run.err;

        const std::vector<fs::path> outputs = rbtest::FilesIn(scratch / "out");
        for (const fs::path &file : outputs)
            EXPECT_EQ(file.filename().string().find(kTemporaryMark), std::string::npos)
                << "temporary file left: " << file;
        if (run.exitCode != 0 && run.exitCode != 1) {
            EXPECT_FALSE(run.err.empty()) << "a failure without a message";
            EXPECT_TRUE(outputs.empty()) << "output left after exit code " << run.exitCode;
            continue;
        }
        if (*format.output == '\0') ExpectValid(format, run.out);
        for (const fs::path &file : outputs) {
            if (std::string(format.name) == "sqlite") ExpectSqliteIntact(file);
            else if (std::string(format.name) == "parquet") parquetFiles.push_back(Kept(file, scratch, db));
            else ExpectValid(format, ReadText(file));
        }
    }
    if (std::string(format.name) != "parquet") return;
    ASSERT_FALSE(parquetFiles.empty()) << "no database gave a Parquet file";
    parquetFiles.insert(parquetFiles.begin(), {NODE_PATH, PARQUET_AGREE});
    const RunResult read = RunProgram(parquetFiles, scratch);
    EXPECT_EQ(read.exitCode, 0) << read.out << read.err;
}

// The format name becomes the end of the test name, so it must be unique and contain only
// characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(EveryFormat, HostileExport, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format> &param) { return std::string(param.param.name); });

}  // namespace
