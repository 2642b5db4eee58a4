// Export and count on several workers: whatever the number of jobs, every output, message
// and exit code is the one a single job gives, byte for byte, for every format, for one
// file per table and for a single output, on damaged tables too.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "rbdump_run.h"

namespace rbdump_test {
namespace {

namespace fs = std::filesystem;

// 30 tables of every column type, from 0 to 90 records, every seventh with a record chain
// that leaves the file partway: the workers take them in another order than the catalog's.
rbmake::Database ThirtyTables() {
    using rbmake::ColumnType;
    rbmake::Database database;
    database.name = "thirty";
    for (int t = 0; t < 30; ++t) {
        rbmake::Table table;
        table.name = "T" + std::to_string(t);
        table.columns = {{"N", ColumnType::Integer},   {"LABEL", ColumnType::Text, 12},
                         {"R", ColumnType::Real},      {"D", ColumnType::Double},
                         {"DAY", ColumnType::Date},    {"AT", ColumnType::Time},
                         {"PRICE", ColumnType::Currency}, {"MEMO", ColumnType::Note}};
        const int records = (t * 37) % 91;
        for (int r = 0; r < records; ++r) {
            rbmake::Record record = rbmake::Record::Live(
                {int64_t{t * 1000 + r}, "row " + std::to_string(r), r * 0.1, r / 3.0,
                 rbmake::Date{2451545 + r * 17 - t}, rbmake::Time{static_cast<uint32_t>(r * 61)},
                 rbmake::Money{r * 1234 - 5000}, std::string(static_cast<size_t>(r * 7), 'm')});
            if (r % 5 == 3) record.cells[r % 8] = rbmake::Null{};
            if (t % 7 == 3 && r == records / 2) record.link = 0x7FFFFF00;
            table.records.push_back(std::move(record));
        }
        database.tables.push_back(std::move(table));
    }
    return database;
}

rbmake::Database OneTable() {
    rbmake::Database database;
    database.name = "single";
    rbmake::Table table;
    table.name = "ONLY";
    table.columns = {{"N", rbmake::ColumnType::Integer}, {"T", rbmake::ColumnType::Text, 6}};
    for (int r = 0; r < 50; ++r)
        table.records.push_back(rbmake::Record::Live({int64_t{r}, "t" + std::to_string(r)}));
    database.tables.push_back(std::move(table));
    return database;
}

// Every entry of a folder by name, with a file's content ("<folder>" for a folder).
std::map<std::string, std::string> FolderFiles(const fs::path &folder) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto &entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] =
            entry.is_directory() ? "<folder>" : ReadFile(entry.path());
    return files;
}

struct Outcome {
    RunResult run;
    std::map<std::string, std::string> files;
};

// How an export is written: its name among the tests, its options, and the output rbdump is
// given ("" for standard output, "FILE" for one file, "DIR/" for one file per table).
struct Shape {
    const char *name;
    std::vector<std::string> options;
    std::string output;
};

const std::vector<Shape> &Shapes() {
    static const std::vector<Shape> shapes = {
        {"csv_files", {"-f", "csv"}, "DIR/"},
        {"csv_options_files", {"-f", "csv", "--delimiter", ".", "--null", "0", "--eol", "lf"}, "DIR/"},
        {"tsv_files", {"-f", "tsv", "--no-header"}, "DIR/"},
        {"json_files", {"-f", "json"}, "DIR/"},
        {"jsonl_raw_dates_files", {"-f", "jsonl", "--dates", "raw"}, "DIR/"},
        {"sql_postgres_files", {"-f", "sql", "--sql", "postgres"}, "DIR/"},
        {"sqlite_files", {"-f", "sqlite"}, "DIR/"},
        {"parquet_files", {"-f", "parquet"}, "DIR/"},
        {"parquet_options_files",
         {"-f", "parquet", "--dates", "raw", "--compression", "snappy", "--row-group-size", "7"},
         "DIR/"},
        {"json_picture_dates_stdout", {"-f", "json", "--dates", "picture"}, ""},
        {"jsonl_stdout", {"-f", "jsonl"}, ""},
        {"sql_decimals_stdout", {"-f", "sql", "--currency-decimals", "4"}, ""},
        {"json_file", {"-f", "json"}, "FILE"},
        {"jsonl_file", {"-f", "jsonl"}, "FILE"},
        {"sql_postgres_file", {"-f", "sql", "--sql", "postgres"}, "FILE"},
        {"sqlite_file", {"-f", "sqlite"}, "FILE"},
        {"parquet_file", {"-f", "parquet", "--compression", "none"}, "FILE"},
    };
    return shapes;
}

class Jobs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchDir();
        for (const char *stem : {"shop", "damaged_chain", "long_text", "settings_euro",
                                 "settings_iso", "wide_catalog"})
            databases_.push_back(WriteDatabase(ExampleDescription(stem), scratch_->path() / stem));
        for (const rbmake::Database &made : {ThirtyTables(), OneTable()}) {
            const fs::path folder = scratch_->path() / made.name;
            rbmake::WriteFiles(rbmake::Build(made), folder);
            databases_.push_back(folder / rbmake::DataFileName(made.name));
        }
    }
    static void TearDownTestSuite() {
        delete scratch_;
        databases_.clear();
    }

    // Runs `args` with --jobs `jobs` in a fresh folder; `output` as in Shape.
    static Outcome Export(const fs::path &database, const Shape &shape, const char *jobs) {
        const ScratchDir work;
        std::vector<std::string> args = {"export", database.string(), "--jobs", jobs};
        args.insert(args.end(), shape.options.begin(), shape.options.end());
        if (!shape.output.empty()) args.insert(args.end(), {"-o", shape.output});
        Outcome outcome{RunRbdump(args, work.path()), {}};
        outcome.files = FolderFiles(work.path() / "DIR");
        if (fs::exists(work.path() / "FILE")) outcome.files["FILE"] = ReadFile(work.path() / "FILE");
        return outcome;
    }

    static ScratchDir *scratch_;
    static std::vector<fs::path> databases_;
};

ScratchDir *Jobs::scratch_ = nullptr;
std::vector<fs::path> Jobs::databases_;

std::string Described(const fs::path &database, const Shape &shape) {
    std::string text = database.parent_path().filename().string() + ":";
    for (const std::string &option : shape.options) text += " " + option;
    return text + " -o '" + shape.output + "'";
}

void PrintTo(const Shape &shape, std::ostream *out) { *out << shape.name; }

// Every database in one shape of export: a test per shape, so that they spread over the CPUs.
class EveryShape : public Jobs, public ::testing::WithParamInterface<Shape> {};

TEST_P(EveryShape, EightJobsExportWhatOneJobExports) {
    const Shape &shape = GetParam();
    for (const fs::path &database : databases_) {
        const Outcome one = Export(database, shape, "1");
        const Outcome eight = Export(database, shape, "8");
        SCOPED_TRACE(Described(database, shape));
        EXPECT_EQ(eight.run.exitCode, one.run.exitCode);
        EXPECT_EQ(eight.run.err, one.run.err);
        EXPECT_EQ(eight.run.out, one.run.out);
        EXPECT_EQ(eight.files, one.files);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, EveryShape, ::testing::ValuesIn(Shapes()),
                         [](const auto &instance) { return std::string(instance.param.name); });

TEST_F(Jobs, TheThirtyTablesAreExportedWithTheirDamageReported) {
    const Outcome eight = Export(databases_[6], {"csv_files", {"-f", "csv"}, "DIR/"}, "8");
    EXPECT_EQ(eight.run.exitCode, 1) << eight.run.err;
    EXPECT_EQ(eight.files.size(), 30u);
    // T3, T10, T17 and T24 are damaged, and reported in catalog order.
    const size_t t3 = eight.run.err.find("T3:");
    const size_t t10 = eight.run.err.find("T10:");
    const size_t t24 = eight.run.err.find("T24:");
    EXPECT_NE(t3, std::string::npos) << eight.run.err;
    EXPECT_LT(t3, t10);
    EXPECT_LT(t10, t24);
    EXPECT_EQ(eight.run.err.find("T4:"), std::string::npos) << eight.run.err;
}

TEST_F(Jobs, EightJobsCountWhatOneJobCounts) {
    for (const fs::path &database : databases_) {
        SCOPED_TRACE(database.string());
        const RunResult one = RunRbdump({"count", database.string(), "--jobs", "1"}, scratch_->path());
        const RunResult eight = RunRbdump({"count", database.string(), "-j", "8"}, scratch_->path());
        EXPECT_EQ(eight.exitCode, one.exitCode);
        EXPECT_EQ(eight.out, one.out);
        EXPECT_EQ(eight.err, one.err);
    }
}

// A write error in one table's file stops the run as on one job: the exit code and message
// of the first table that failed, the files of the tables before it, no temporary file.
TEST_F(Jobs, AWriteErrorLeavesWhatOneJobLeaves) {
    for (const char *blocked : {"T0.csv", "T12.csv", "T29.csv"}) {
        std::vector<Outcome> outcomes;
        for (const char *jobs : {"1", "8"}) {
            const ScratchDir work;
            fs::create_directories(work.path() / "DIR" / blocked);
            const RunResult run = RunRbdump(
                {"export", databases_[6].string(), "-j", jobs, "-o", "DIR/"}, work.path());
            outcomes.push_back({run, FolderFiles(work.path() / "DIR")});
            for (const auto &entry : fs::directory_iterator(work.path() / "DIR"))
                EXPECT_EQ(entry.path().filename().string().find(".rbdump-"), std::string::npos)
                    << entry.path();
        }
        SCOPED_TRACE(blocked);
        EXPECT_EQ(outcomes[0].run.exitCode, 6);
        EXPECT_EQ(outcomes[1].run.exitCode, 6);
        EXPECT_EQ(outcomes[1].run.err, outcomes[0].run.err);
        EXPECT_EQ(outcomes[1].files, outcomes[0].files);
    }
}

// The data file of a database rbmake generates in `work` with `records` records of `shape`
// in tables of `tableSize`; empty (and the test failed) when rbmake fails.
std::string Generated(const ScratchDir &work, const char *shape, const char *records,
                      const char *tableSize) {
    const rbtest::ChildResult made =
        rbtest::RunChild({RBMAKE_PATH, "generate", "--shape", shape, "--records", records,
                          "--table-size", tableSize, (work.path() / "made").string()});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return made.exitCode == 0 ? (work.path() / "made" / "BENCH2.RBF").string() : "";
}

// A single output that cannot be written stops its workers as on one job: the writer fails
// at its first flush, 1 MiB into the first of eight tables of 30000 records, while the
// workers of the tables after it wait for it to take their batches; each must wake to the
// stop and end.
// The formats that write several tables to one output, a test each.
class SingleOutput : public ::testing::TestWithParam<const char *> {};

TEST_P(SingleOutput, AWriteErrorStopsTheWaitingWorkers) {
    const ScratchDir work;
    const std::string database = Generated(work, "mixed", "240000", "30000");
    ASSERT_FALSE(database.empty());
    std::vector<RunResult> runs;
    for (const char *jobs : {"1", "8"})
        runs.push_back(RunRbdump(
            {"export", "-q", database, "-j", jobs, "-f", GetParam(), "-o", "/dev/full"},
            work.path()));
    EXPECT_EQ(runs[0].exitCode, 6) << runs[0].err;
    EXPECT_NE(runs[0].err.find("/dev/full: cannot write"), std::string::npos) << runs[0].err;
    EXPECT_EQ(runs[1].exitCode, runs[0].exitCode);
    EXPECT_EQ(runs[1].err, runs[0].err);
}

// A single output whose tables each format to more bytes than a worker may hold (three
// tables of about 28 MB): the workers of the second and third tables wait until the writer
// comes to their tables, and the output is still one job's, byte for byte.
TEST_P(SingleOutput, WorkersAheadOfTheWriterWaitAndWriteWhatOneJobWrites) {
    const ScratchDir work;
    const std::string database = Generated(work, "text", "196602", "65534");
    ASSERT_FALSE(database.empty());
    std::vector<std::string> outputs;
    for (const char *jobs : {"1", "3"}) {
        const RunResult run = RunRbdump(
            {"export", "-q", database, "-j", jobs, "-f", GetParam(), "-o", "FILE"}, work.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        outputs.push_back(ReadFile(work.path() / "FILE"));
    }
    EXPECT_GT(outputs[0].size(), size_t{3} * 17 * 1024 * 1024);
    EXPECT_TRUE(outputs[1] == outputs[0]) << "the outputs differ";
}

INSTANTIATE_TEST_SUITE_P(Jobs, SingleOutput, ::testing::Values("jsonl", "json", "sql"),
                         [](const auto &instance) { return std::string(instance.param); });

TEST_F(Jobs, ZeroJobsAreRefused) {
    const RunResult run = RunRbdump({"count", databases_[0].string(), "--jobs", "0"}, scratch_->path());
    EXPECT_EQ(run.exitCode, 2) << run.err;
}

}  // namespace
}  // namespace rbdump_test
