// rbdump batch over collections: one record per database with the outcome it calls for,
// outputs equal to rbdump export of each database alone, in every format; resume after
// the batch is killed, after a source changed and with other options; the refusals that
// come before anything runs; the exit codes and --fail-fast.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "collection.h"
#include "failing_reads.h"
#include "scratch_folder.h"

namespace batch_test {
namespace {

// kIncomplete is expected when a database crashed, timed out, stalled or failed to read; refused
// databases alone still give kSuccess. kUsage goes with sources rejected before any database is
// run.
constexpr int kSuccess = 0;
constexpr int kIncomplete = 1;
constexpr int kUsage = 2;

// Each test gets its own scratch folder, with the collection under src and the batch's results
// under out. The constructor creates neither of the two: the helpers that write databases fill
// src, and the batch makes out.
class Batch : public ::testing::Test {
protected:
    Batch() : scratch_("rbbatch") {}

    fs::path src() const { return scratch_.path() / "src"; }
    fs::path out() const { return scratch_.path() / "out"; }

    rbtest::ChildResult RunBatch(std::vector<std::string> arguments,
                                 const std::vector<std::string> &environment = {}) {
        // The fixed arguments go in front, so a test passes only its options. The output folder
        // ends in a slash here but not where tests build the command themselves, so a rerun
        // through RunBatch must also take up records written for the path without it.
        arguments.insert(arguments.begin(), {"batch", src().string(), "-o", out().string() + "/"});
        return Rbdump(arguments, environment);
    }

    std::vector<nlohmann::json> Records() const { return StatusRecords(out() / "status.jsonl"); }

    // The outputs of every database, without the status file.
    std::map<std::string, std::string> Outputs(const fs::path &folder) const {
        std::map<std::string, std::string> files = FilesUnder(folder);
        // Removed so that the folders of two runs can be compared by their outputs; the tests look
        // at the records separately.
        files.erase("status.jsonl");
        return files;
    }

    // Walks the whole output tree, so the batch must have created it: the iterator throws when the
    // folder does not exist.
    void ExpectNoPartialFolder() const {
        for (const auto &entry : fs::recursive_directory_iterator(out()))
            EXPECT_EQ(entry.path().string().find(".rbdump-partial"), std::string::npos)
                << entry.path();
    }

    rbtest::ScratchFolder scratch_;
};

TEST_F(Batch, EveryDatabaseGetsOneRecordWithItsOutcomeAndTheOutputsOfExportAlone) {
    std::vector<Expected> all = WriteRandomDatabases(src(), 200);
    for (const Expected &hostile : WriteHostileDatabases(src(), scratch_.path() / "probe"))
        all.push_back(hostile);
    for (const Expected &junk : WriteNonDatabases(src())) all.push_back(junk);
    all.push_back(WriteFifoDatabase(src()));
    // The folder names crash-me and grow-me are what the fault variable passed to the run below
    // refers to; a name changed here must be changed there too.
    all.push_back(WriteNamedDatabase(src(), "crash-me", "crashed"));
    all.push_back(WriteNamedDatabase(src(), "grow-me", "out-of-memory"));

    // The collection holds every outcome but those of the other tests (stalled, io-error).
    std::set<std::string> outcomes;
    // Guards the test itself: if a helper stopped producing one of these outcomes, the loop over
    // the databases would still pass without having covered it.
    for (const Expected &database : all) outcomes.insert(database.outcome);
    EXPECT_EQ(outcomes, (std::set<std::string>{"complete", "partial", "refused", "timeout",
                                               "crashed", "out-of-memory"}));

    // The five second limit is what ends the FIFO database, whose reader waits for a writer that
    // does not come. The fault variable sets off the crash and the memory growth in the two named
    // databases.
    const rbtest::ChildResult run =
        RunBatch({"--jobs", "4", "--timeout", "5", "--memory", "256"},
                 {std::string(kFaultVariable) + "=crash:crash-me,memory:grow-me"});
    EXPECT_EQ(run.exitCode, kIncomplete) << run.err;
    EXPECT_NE(run.err.find("1 timeout"), std::string::npos) << run.err;

    const std::vector<nlohmann::json> records = Records();
    // The two sizes together prove one record each: a database recorded twice would raise the
    // first count, and a database left out would lower the second.
    ASSERT_EQ(records.size(), all.size());
    const std::map<std::string, nlohmann::json> last = LastRecords(records);
    ASSERT_EQ(last.size(), all.size());
    for (const Expected &database : all) {
        SCOPED_TRACE(database.dataFile.string());
        const auto found = last.find(database.dataFile.string());
        ASSERT_NE(found, last.end());
        const nlohmann::json &record = found->second;
        EXPECT_EQ(record.at("outcome"), database.outcome) << record.dump();
        if (database.outcome == "crashed") {
            EXPECT_EQ(record.at("signal"), "SIGSEGV");
        }
        const fs::path folder = out() / record.at("output").get<std::string>();
        // Only complete and partial databases leave an output folder. For each other outcome the
        // folder named in the record must not exist, and there is nothing to compare.
        const bool kept = database.outcome == "complete" || database.outcome == "partial";
        EXPECT_EQ(fs::exists(folder), kept);
        if (!kept) continue;
        const std::map<std::string, std::string> files = FilesUnder(folder);
        // Holds for partial databases too: what could be read of a damaged one must be the same
        // bytes whether the batch or a single export wrote it.
        EXPECT_EQ(files, ExportAlone(database.dataFile, scratch_.path(), {}));
        if (database.outcome == "complete") {
            EXPECT_EQ(record.at("tables").size(), files.size());
        }
    }
    ExpectNoPartialFolder();
}

TEST_F(Batch, EveryFormatWritesWhatExportWritesAlone) {
    const std::vector<Expected> all = WriteRandomDatabases(src(), 4);
    const std::vector<std::string> formats = Formats();
    // Keeps the loop from passing with little or nothing to do should the list of formats come
    // back empty or cut short.
    ASSERT_GE(formats.size(), 6u);
    for (const std::string &format : formats) {
        SCOPED_TRACE(format);
        // Each format starts without outputs or records, so files of the format before cannot turn
        // up in the comparison.
        fs::remove_all(out());
        const rbtest::ChildResult run = RunBatch({"-f", format, "--dates", "raw"});
        ASSERT_EQ(run.exitCode, kSuccess) << run.err;
        const std::map<std::string, nlohmann::json> last = LastRecords(Records());
        for (const Expected &database : all)
            EXPECT_EQ(FilesUnder(out() / last.at(database.dataFile.string()).at("output")),
                      ExportAlone(database.dataFile, scratch_.path(), {"-f", format, "--dates", "raw"}));
    }
}

// Answers 0 while the file does not exist yet, so it can be polled from the moment the batch is
// started. A last line without its newline is counted as well.
size_t StatusLineCount(const fs::path &status) {
    std::ifstream in(status);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// Kills the batch with SIGKILL once its status file holds `records` lines, then tears its
// last line when `tear`; answers false when the batch ended first.
bool KillBatchAt(const std::vector<std::string> &arguments, const fs::path &status,
                 size_t records, bool tear) {
    std::vector<std::string> argv{RBDUMP_PATH, "-q"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const rbtest::StartedChild child = rbtest::StartChild(argv);
    for (;;) {
        // Looked at before waitpid, so a batch that reached the count and then ended still counts
        // as killed. It has not been reaped at that point, so its pid cannot belong to another
        // process when kill is called. With records 0 the condition holds at once and the batch is
        // killed right after its start.
        if (StatusLineCount(status) >= records) break;
        if (waitpid(child.pid, nullptr, WNOHANG) == child.pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // SIGKILL cannot be caught, so the batch has no chance to tidy up. Waiting for it before the
    // tear makes sure it writes nothing after the torn line.
    kill(child.pid, SIGKILL);
    rbtest::WaitChild(child);
    // Leaves a record cut off inside a string, with no closing quote, brace or newline, as a write
    // interrupted halfway would.
    if (tear) std::ofstream(status, std::ios::app) << R"({"record":1,"database":"torn)";
    return true;
}

TEST_F(Batch, SyncWritesTheOutputsAndRecordsOfABatchWithout) {
    WriteRandomDatabases(src(), 3);
    // The run without --sync goes to a folder of its own. In the same folder the second run would
    // find the records of the first and could skip the databases.
    const fs::path plain = scratch_.path() / "plain";
    ASSERT_EQ(Rbdump({"batch", src().string(), "-o", plain.string()}).exitCode, kSuccess);
    const rbtest::ChildResult synced = RunBatch({"--sync"});
    ASSERT_EQ(synced.exitCode, kSuccess) << synced.err;
    EXPECT_EQ(Outputs(out()), Outputs(plain));
    const std::map<std::string, nlohmann::json> records = LastRecords(Records());
    const std::map<std::string, nlohmann::json> without =
        LastRecords(StatusRecords(plain / "status.jsonl"));
    // Both counts are asserted first because without.at(database) below throws for a database that
    // only one of the runs recorded.
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(without.size(), 3u);
    for (const auto &[database, record] : records) {
        EXPECT_EQ(record.at("outcome"), "complete");
        EXPECT_EQ(record.at("tables"), without.at(database).at("tables"));
    }
}

TEST_F(Batch, ARerunAfterTheBatchIsKilledEndsWithTheOutputsOfOneRunAndOneRecordEach) {
    const std::vector<Expected> all = WriteRandomDatabases(src(), 30);
    const std::vector<std::string> options{"--jobs", "2"};
    // One uninterrupted run gives the outputs that each killed and resumed run has to end with.
    const fs::path reference = scratch_.path() / "reference";
    std::vector<std::string> whole{"batch", src().string(), "-o", reference.string()};
    whole.insert(whole.end(), options.begin(), options.end());
    ASSERT_EQ(Rbdump(whole).exitCode, kSuccess);
    // Point 0 kills the batch before a record is awaited, 10 also tears the last line, and 25 lies
    // near the end of the 30 databases.
    for (const size_t point : {0u, 1u, 10u, 25u}) {
        SCOPED_TRACE("killed after " + std::to_string(point) + " records");
        fs::remove_all(out());
        std::vector<std::string> arguments{"batch", src().string(), "-o", out().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const bool killed = KillBatchAt(arguments, out() / "status.jsonl", point, point == 10);
        // The last point may come after the batch has ended; the others come well before.
        if (point < 25) {
            EXPECT_TRUE(killed);
        }
        const rbtest::ChildResult rerun = RunBatch(options);
        ASSERT_EQ(rerun.exitCode, kSuccess) << rerun.err;
        const std::vector<nlohmann::json> records = Records();
        // Databases already recorded are not done again: when the kill leaves 12 whole records,
        // the rerun adds 18 to reach 30. The torn line must not remain as a record of its own
        // either.
        EXPECT_EQ(records.size(), all.size());
        const std::map<std::string, nlohmann::json> last = LastRecords(records);
        EXPECT_EQ(last.size(), all.size());
        for (const auto &[database, record] : last) EXPECT_EQ(record.at("outcome"), "complete");
        EXPECT_EQ(Outputs(out()), Outputs(reference));
        ExpectNoPartialFolder();
    }
}

TEST_F(Batch, ARerunRedoesOnlyTheChangedSourceAndEverythingUnderOtherOptions) {
    const std::vector<Expected> all = WriteRandomDatabases(src(), 8);
    ASSERT_EQ(RunBatch({}).exitCode, kSuccess);
    ASSERT_EQ(RunBatch({}).exitCode, kSuccess);
    EXPECT_EQ(Records().size(), all.size());  // nothing redone

    const fs::path changed = all[3].dataFile;
    // Only the modification time moves; the content stays the same. That alone must make the batch
    // do the database again.
    fs::last_write_time(changed, fs::last_write_time(changed) + std::chrono::seconds(5));
    ASSERT_EQ(RunBatch({}).exitCode, kSuccess);
    std::vector<nlohmann::json> records = Records();
    // The new record is added after the old ones and replaces none: 8 + 1 = 9 lines, with the
    // redone database last.
    ASSERT_EQ(records.size(), all.size() + 1);
    EXPECT_EQ(records.back().at("database"), changed.string());

    // The schema file counts as part of the source too, so a newer time on it alone calls for
    // another run of the same database, which makes 10 records.
    const fs::path schema = fs::path(records.back().at("schema_file").get<std::string>());
    fs::last_write_time(schema, fs::last_write_time(schema) + std::chrono::seconds(5));
    ASSERT_EQ(RunBatch({}).exitCode, kSuccess);
    records = Records();
    ASSERT_EQ(records.size(), all.size() + 2);
    EXPECT_EQ(records.back().at("database"), changed.string());

    ASSERT_EQ(RunBatch({"--dates", "raw"}).exitCode, kSuccess);
    // Other options make all 8 databases due again: 8 from the first run, 2 from the changed files
    // and 8 now are 18, or 2 * 8 + 2.
    EXPECT_EQ(Records().size(), 2 * all.size() + 2);
    // The older records are still in the file, so the comparison needs the last one of each
    // database, whose outputs must now hold raw dates.
    const std::map<std::string, nlohmann::json> last = LastRecords(Records());
    for (const Expected &database : all)
        EXPECT_EQ(FilesUnder(out() / last.at(database.dataFile.string()).at("output")),
                  ExportAlone(database.dataFile, scratch_.path(), {"--dates", "raw"}));
}

TEST_F(Batch, AChildThatReadsNothingForTooLongIsStalledAndOneWhoseReadsFailIsAnIoError) {
    const Expected good = WriteRandomDatabases(src(), 1).front();
    const Expected fifo = WriteFifoDatabase(src());
    const Expected failing = WriteNamedDatabase(src(), "failing", "io-error");
    // The stall limit of 2 seconds lies far below the timeout of 60, so the FIFO database can only
    // end as stalled in time. The environment makes reads fail for the data file in the folder
    // failing, while the good database beside it must still complete.
    const rbtest::ChildResult run = RunBatch(
        {"--stall", "2", "--timeout", "60"},
        rbtest::FailingReadsEnvironment("failing/" + failing.dataFile.filename().string(), 100));
    EXPECT_EQ(run.exitCode, kIncomplete) << run.err;
    const std::map<std::string, nlohmann::json> last = LastRecords(Records());
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last.at(good.dataFile.string()).at("outcome"), "complete");
    EXPECT_EQ(last.at(fifo.dataFile.string()).at("outcome"), "stalled");
    const nlohmann::json &io = last.at(failing.dataFile.string());
    EXPECT_EQ(io.at("outcome"), "io-error") << io.dump();
    EXPECT_EQ(io.at("exit_code"), 9);
    // The message has to name the data file, so that a user can tell from the record which file
    // could not be read.
    EXPECT_NE(io.at("message").get<std::string>().find(failing.dataFile.string()), std::string::npos)
        << io.dump();
    EXPECT_FALSE(fs::exists(out() / io.at("output").get<std::string>()));
    EXPECT_FALSE(fs::exists(out() / "src" / "fifo"));  // its folders go with its outputs
}

// Whether a process holds the FIFO open for reading (or waits to): opening it to write
// without blocking fails with ENXIO when none does.
bool HasReader(const fs::path &fifo) {
    // The descriptor is closed at once and nothing is written. Any other failure to open, such as
    // a FIFO that does not exist, also answers false.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

TEST_F(Batch, ASignalEndsTheBatchWithItsChildrenAndTheRerunGoesOn) {
    const std::vector<Expected> all = WriteRandomDatabases(src(), 2);
    const Expected fifo = WriteFifoDatabase(src());
    // Three jobs for three databases: the one blocked on its FIFO takes one job for good, and the
    // other two can still finish.
    const rbtest::StartedChild batch = rbtest::StartChild(
        {RBDUMP_PATH, "batch", src().string(), "-o", out().string(), "--jobs", "3"});
    // Waits for the records of the two ordinary databases. The signal then arrives when only the
    // child on the FIFO is left.
    while (StatusLineCount(out() / "status.jsonl") < all.size())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(batch.pid, SIGTERM);
    const rbtest::ChildResult ended = rbtest::WaitChild(batch);
    // SIGTERM is 15, so the expected code is 143, the shell's usual way to report a process ended
    // by a signal.
    EXPECT_EQ(ended.exitCode, 128 + SIGTERM);
    EXPECT_NE(ended.err.find("interrupted by SIGTERM"), std::string::npos) << ended.err;
    // The child waiting on the FIFO died with the batch. One look only, after its SIGKILL
    // has had time to land: a look that finds a reader lets it go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(HasReader(fifo.dataFile));
    EXPECT_TRUE(fs::exists(out() / "src" / "fifo"));  // its partial folder, until the rerun

    // The rerun does only the FIFO database, and removes what the stopped child left.
    const rbtest::ChildResult rerun = RunBatch({"--timeout", "1"});
    EXPECT_EQ(rerun.exitCode, kIncomplete);
    const std::vector<nlohmann::json> records = Records();
    ASSERT_EQ(records.size(), all.size() + 1);
    EXPECT_EQ(records.back().at("outcome"), "timeout");
    ExpectNoPartialFolder();
}

TEST_F(Batch, PathsOfAnyBytesAreRecordedAsJsonAndReadBackByTheRerun) {
    // A quote, a backslash, a tab, a byte that is not UTF-8 (Latin-1's e acute) and a UTF-8 u
    // with diaeresis.
    const std::string odd = "q\"b\\t\tl\xE9u\xC3\xBC";
    const Expected database = WriteNamedDatabase(src(), odd, "complete");
    ASSERT_EQ(RunBatch({}).exitCode, kSuccess);
    const std::vector<nlohmann::json> records = Records();  // parses as JSON, in UTF-8
    ASSERT_EQ(records.size(), 1u);
    std::string shown = database.dataFile.string();
    // The lone byte E9 must appear in the record as the character U+00E9, which is C3 A9 in UTF-8.
    // The bytes C3 BC are valid UTF-8 already and stay as they are.
    shown.replace(shown.find("\xE9"), 1, "\xC3\xA9");
    EXPECT_EQ(records[0].at("database"), shown);
    // The folder itself has the bytes of the path (the record shows them as characters).
    const fs::path folder = database.dataFile.parent_path().lexically_relative(src().parent_path());
    const std::string stem = database.dataFile.stem().string();
    // The output folder is named after the data file without its extension and the last character
    // of its stem: a file DATA2.RBF would write to DATA.
    const size_t outputs = FilesUnder(out() / folder / stem.substr(0, stem.size() - 1)).size();
    EXPECT_GT(outputs, 0u);
    // Counting over the whole tree shows that no output went to a second folder, for instance one
    // named with the converted characters.
    EXPECT_EQ(outputs, FilesUnder(out()).size() - 1);  // all but the status file
    ASSERT_EQ(RunBatch({}).exitCode, kSuccess);
    EXPECT_EQ(Records().size(), 1u);  // skipped: its record was read back
}

// Scripts parse the record: each of its fields, at every level, is named in backquotes in
// the docs' section on it.
TEST_F(Batch, EveryFieldOfTheRecordIsDocumented) {
    WriteRandomDatabases(src(), 1);
    ASSERT_EQ(RunBatch({}).exitCode, kSuccess);
    std::ifstream in(RBDUMP_DOCS);
    std::stringstream docs;
    docs << in.rdbuf();
    const std::string text = docs.str();
    // The section runs from its heading to the next one of level two; a heading of level three
    // does not match, since its third character is # and not a space. When no such heading
    // follows, find gives npos and substr stops at the end of the text.
    const size_t start = text.find("### The status record");
    ASSERT_NE(start, std::string::npos);
    const std::string table = text.substr(start, text.find("\n## ", start) - start);
    const nlohmann::json record = Records().at(0);
    std::vector<std::string> fields;
    for (const auto &[name, value] : record.items()) {
        fields.push_back(name);
        if (value.is_object())
            for (const auto &[inner, ignored] : value.items()) fields.push_back(inner);
    }
    for (const auto &[name, ignored] : record.at("tables").at(0).items()) fields.push_back(name);
    // The backquotes on both sides make the whole name match, so a field is not taken as
    // documented because a longer name contains it.
    for (const std::string &field : fields)
        EXPECT_NE(table.find("`" + field + "`"), std::string::npos) << field;
}

TEST_F(Batch, SourcesThatClashOrAreMissingAreRefusedBeforeAnythingRuns) {
    const std::vector<Expected> all = WriteRandomDatabases(src(), 2);
    // The same folder given twice sends each database to one output folder two times. The message
    // names both sources of the clash, which here are the same path.
    const rbtest::ChildResult twice =
        Rbdump({"batch", src().string(), src().string(), "-o", out().string()});
    EXPECT_EQ(twice.exitCode, kUsage);
    EXPECT_NE(twice.err.find(all[0].dataFile.string() + " and " + all[0].dataFile.string()),
              std::string::npos)
        << twice.err;
    EXPECT_FALSE(fs::exists(out() / "status.jsonl"));

    // A source that is neither a folder nor a database's file.
    const fs::path missing = src() / "MISSING2.RBF";
    const rbtest::ChildResult none = Rbdump({"batch", src().string(), missing.string(), "-o",
                                             out().string()});
    EXPECT_EQ(none.exitCode, kUsage);
    EXPECT_NE(none.err.find(missing.string()), std::string::npos) << none.err;
    EXPECT_FALSE(fs::exists(out() / "status.jsonl"));

    // A database inside the folder another's outputs go to.
    const fs::path first = all[0].dataFile;
    // Builds the name of the output folder of the first database, then puts a copy of that
    // database below a source folder of the same name. The outputs of the copy would land inside
    // those of the first.
    const std::string name = first.stem().string().substr(0, first.stem().string().size() - 1);
    const fs::path nested = first.parent_path() / name / "x";
    fs::create_directories(nested);
    // Copies all files of the database, so the nested one is found as a database too. The folder
    // just created in the same place is passed over, as it is not a regular file.
    for (const auto &entry : fs::directory_iterator(first.parent_path()))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), nested / entry.path().filename());
    const rbtest::ChildResult inside = RunBatch({});
    EXPECT_EQ(inside.exitCode, kUsage);
    EXPECT_NE(inside.err.find("inside the output of " + first.string()), std::string::npos)
        << inside.err;
    EXPECT_FALSE(fs::exists(out() / "status.jsonl"));
}

TEST_F(Batch, RefusedDatabasesAloneEndWithSuccessAndAreListed) {
    WriteRandomDatabases(src(), 2);
    const std::vector<Expected> junk = WriteNonDatabases(src());
    const rbtest::ChildResult run = RunBatch({});
    EXPECT_EQ(run.exitCode, kSuccess) << run.err;
    // The two written databases and the two files that are no databases make the four. All four
    // are counted, though the refused ones do not change the exit code.
    EXPECT_NE(run.err.find("4 databases: 2 complete, 2 refused"), std::string::npos) << run.err;
    for (const Expected &database : junk)
        EXPECT_NE(run.err.find("refused: " + database.dataFile.string() + ": "), std::string::npos)
            << run.err;
}

TEST_F(Batch, FailFastStopsAtTheFirstFailure) {
    const std::vector<Expected> all = WriteRandomDatabases(src(), 12);
    // With one job the databases run one after another, so none is still at work when the crash
    // stops the batch. The slash closes the folder name in the fault, so a folder whose name
    // merely starts the same is not meant.
    const rbtest::ChildResult run =
        RunBatch({"--jobs", "1", "--fail-fast"},
                 {std::string(kFaultVariable) + "=crash:" + all[2].dataFile.parent_path().string() + "/"});
    EXPECT_EQ(run.exitCode, kIncomplete) << run.err;
    // One job: the databases before the crash in walking order, then the crash, and no more.
    const std::vector<nlohmann::json> records = Records();
    // How many databases come before the crash depends on the walking order, which need not be
    // that of `all`. The test therefore asks only for fewer than 12 records, with the crash as the
    // last one.
    ASSERT_LT(records.size(), all.size());
    EXPECT_EQ(records.back().at("database"), all[2].dataFile.string());
    EXPECT_EQ(records.back().at("outcome"), "crashed");
    for (size_t i = 0; i + 1 < records.size(); ++i) EXPECT_EQ(records[i].at("outcome"), "complete");
    EXPECT_NE(run.err.find("--fail-fast"), std::string::npos) << run.err;
}

TEST_F(Batch, DatabasesNamedThemselvesOrListedWriteUnderTheirPathFromTheCurrentFolder) {
    const fs::path work = scratch_.path() / "work";
    const Expected inside = WriteNamedDatabase(work, "inner", "complete");
    const Expected outside = WriteRandomDatabases(src(), 1).front();
    const std::string insideName = fs::relative(inside.dataFile, work).string();
    rbtest::ChildOptions options;
    options.directory = work;
    // The option --from - reads paths from standard input, one a line. One database is thus named
    // as an argument, relative to the working folder, and the other comes from the list with its
    // absolute path.
    options.input = outside.dataFile.string() + "\n";
    const rbtest::ChildResult run = rbtest::RunChild(
        {RBDUMP_PATH, "-q", "batch", insideName, "--from", "-", "-o", "out"}, options);
    ASSERT_EQ(run.exitCode, kSuccess) << run.err;
    // Expected output path: the given folder, then the stem of the data file less its last
    // character.
    const auto named = [](const fs::path &folder, const fs::path &dataFile) {
        const std::string stem = dataFile.stem().string();
        return (folder / stem.substr(0, stem.size() - 1)).string();
    };
    const std::map<std::string, nlohmann::json> last =
        LastRecords(StatusRecords(work / "out" / "status.jsonl"));
    ASSERT_EQ(last.size(), 2u);
    // The record keeps the name as it was given, so the key is the relative path, and the output
    // follows the same path below the output folder.
    EXPECT_EQ(last.at(insideName).at("output"), named("inner", inside.dataFile));
    // Outside the current folder: the absolute path without its leading /.
    EXPECT_EQ(last.at(outside.dataFile.string()).at("output"),
              named(outside.dataFile.parent_path().relative_path(), outside.dataFile));
    for (const auto &[database, record] : last)
        EXPECT_TRUE(fs::is_directory(work / "out" / record.at("output").get<std::string>()));
}

}  // namespace
}  // namespace batch_test
