// Every error a user can meet: one line on stderr naming the file and the problem, and the
// documented exit code. A damaged record chain still yields the records before the damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>

#include <sqlite3.h>

#include "child_process.h"
#include "failing_reads.h"
#include "rbdump_run.h"
#include "rbfilter/schema_layout.hpp"

namespace rbdump_test {
namespace {

namespace fs = std::filesystem;

// The scratch folder holds the shop database in shop/ and the damaged one in damaged/.
struct ErrorCase {
    const char *what;
    // Called just before the case's run, so it can also make the files the case needs. Each case
    // that makes files uses names of its own below the shared scratch folder.
    std::function<std::vector<std::string>(const fs::path &scratch)> arguments;
    int exitCode;
    const char *message;  // a part of the one line on stderr
};

// Makes the missing parent folders and replaces what the file held. The stream is a temporary, so
// the content is flushed and the file closed before the caller starts a program on it.
void Touch(const fs::path &path, const std::string &content = "") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

fs::path CopyOnly(const fs::path &scratch, const char *file, const char *folder) {
    fs::create_directories(scratch / folder);
    fs::copy_file(scratch / "shop" / file, scratch / folder / file);
    return scratch / folder / file;
}

// Counts line feeds, so a last line without one is not counted: a message must end its line to
// count as 1.
size_t LineCount(const std::string &text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Both databases are written anew for each test, since the framework makes a new fixture object
// for each; a test may therefore add to the scratch folder without disturbing another.
class Errors : public ::testing::Test {
protected:
    void SetUp() override {
        WriteDatabase(ExampleDescription("shop"), scratch_.path() / "shop");
        WriteDatabase(ExampleDescription("damaged_chain"), scratch_.path() / "damaged");
    }
    // The data file, the one of the pair that most runs name; the program finds SHOP1.RBF, the
    // schema file, from it.
    std::string Shop() const { return (scratch_.path() / "shop" / "SHOP2.RBF").string(); }
    ScratchDir scratch_;
};

TEST_F(Errors, EachProblemHasOneLineAndItsExitCode) {
    const std::string shop = Shop();
    // The lib folder beside the program's own: a program at build/bin/rbdump gives build/lib.
    const std::string filterDir = fs::path(RBDUMP_PATH).parent_path().parent_path() / "lib";
    // The exit codes fall into groups: 2 for arguments that cannot be carried out, 3 for a
    // database or data file not found, 4 for a schema file missing or not to be opened, 5 for
    // files without a readable database, 6 for output that cannot be written and 7 for a library
    // that cannot be used.
    const ErrorCase cases[] = {
        {"missing file",
         [](const fs::path &s) {
             return std::vector<std::string>{"tables", (s / "nowhere" / "SHOP2.RBF").string()};
         },
         3, "nowhere/SHOP2.RBF: no such file or folder"},
        {"not a database name",
         [](const fs::path &s) {
             Touch(s / "notes.txt", "hello");
             return std::vector<std::string>{"tables", (s / "notes.txt").string()};
         },
         3, "notes.txt: not a database file name"},
        {"folder without a database",
         [](const fs::path &s) {
             fs::create_directories(s / "empty");
             return std::vector<std::string>{"tables", (s / "empty").string()};
         },
         3, "empty: no database here"},
        {"schema file missing",
         [](const fs::path &s) {
             return std::vector<std::string>{"tables", CopyOnly(s, "SHOP2.RBF", "alone2").string()};
         },
         4, "the schema file SHOP1.RBF is missing"},
        {"data file missing",
         [](const fs::path &s) {
             return std::vector<std::string>{"tables", CopyOnly(s, "SHOP1.RBF", "alone1").string()};
         },
         3, "the data file SHOP2.RBF is missing"},
        {"schema file unreadable",
         [](const fs::path &s) {
             const fs::path data = CopyOnly(s, "SHOP2.RBF", "folder");
             // A folder in the schema file's place is found by name but cannot be read as a file.
             // Unlike a file without read permission, it stops root too, so the case holds whoever
             // runs the tests.
             fs::create_directories(s / "folder" / "SHOP1.RBF");
             return std::vector<std::string>{"tables", data.string()};
         },
         4, "SHOP1.RBF: the schema file cannot be opened"},
        {"empty schema file",
         [](const fs::path &s) {
             const fs::path data = CopyOnly(s, "SHOP2.RBF", "blank");
             // The file exists, so this is told apart from a missing schema file: exit 5 and not
             // 4.
             Touch(s / "blank" / "SHOP1.RBF");
             return std::vector<std::string>{"count", data.string()};
         },
         5, "blank/SHOP1.RBF: the schema file is empty (0 bytes)"},
        {"a SQLite file renamed",
         [](const fs::path &s) {
             fs::create_directories(s / "renamed");
             sqlite3 *db = nullptr;
             sqlite3_open((s / "renamed" / "OLD1.RBF").c_str(), &db);
             sqlite3_exec(db,
                          "CREATE TABLE t(a INTEGER, b TEXT);"
                          "INSERT INTO t VALUES (1, 'one'), (2, 'two');",
                          nullptr, nullptr, nullptr);
             // Closed before the copy, so that the connection has finished with the file.
             sqlite3_close(db);
             // The same content serves as both files. The pair is then complete, and the refusal
             // can come from the content alone.
             fs::copy_file(s / "renamed" / "OLD1.RBF", s / "renamed" / "OLD2.RBF");
             return std::vector<std::string>{"tables", (s / "renamed" / "OLD2.RBF").string()};
         },
         5, "OLD1.RBF: not an RBase 5000 database: "},
        {"random bytes",
         [](const fs::path &s) {
             // A fixed seed: the generator's sequence is set by the C++ standard, so every run
             // meets the same bytes and a failure can be repeated.
             std::mt19937 random(12);
             std::string bytes(40000, '\0');
             for (char &c : bytes) c = static_cast<char>(random());
             Touch(s / "noise" / "N1.RBF", bytes);
             Touch(s / "noise" / "N2.RBF", bytes.substr(0, 3000));
             // The folder is named here, not a file, so the names N1.RBF and N2.RBF must first be
             // accepted as a database before their content is refused.
             return std::vector<std::string>{"export", (s / "noise").string()};
         },
         5, "N1.RBF: not an RBase 5000 database: "},
        {"only system tables",
         [](const fs::path &s) {
             // The database is well formed, but its one table is marked as a system table, so no
             // table is left to list.
             const nlohmann::json description = {
                 {"name", "sys"},
                 {"tables",
                  {{{"name", "SYSINFO"},
                    {"system", true},
                    {"columns", {{{"name", "K"}, {"type", "integer"}}}},
                    {"records", {{1}}}}}}};
             return std::vector<std::string>{"tables",
                                             WriteDatabase(description, s / "sys").string()};
         },
         5, "no user table can be read"},
        {"folder of two databases",
         [](const fs::path &s) {
             // The first copy makes the folder two and the second adds its files to it. The
             // message lists DAMAGED2.RBF first although shop was copied first, so the names do
             // not come in the order of copying.
             for (const char *database : {"shop", "damaged"}) fs::copy(s / database, s / "two");
             return std::vector<std::string>{"tables", (s / "two").string()};
         },
         2, "holds several databases (DAMAGED2.RBF, SHOP2.RBF)"},
        {"library not loadable",
         [shop](const fs::path &s) {
             // Plain text under a library's name fails at loading; the next case gets past loading
             // and fails at the search for the entry function.
             Touch(s / "fake.so", "not a library");
             return std::vector<std::string>{"tables", "--library", (s / "fake.so").string(), shop};
         },
         7, "cannot load the filter library"},
        {"library not a filter",
         [shop, filterDir](const fs::path &) {
             // A real shared library, so it loads; what it lacks is the function VwGetRtns.
             return std::vector<std::string>{"tables", "--library", filterDir + "/libquorvel.so",
                                             shop};
         },
         7, "libquorvel.so: not a filter library (no VwGetRtns)"},
        {"unknown option",
         [shop](const fs::path &) {
             return std::vector<std::string>{"export", shop, "--colour"};
         },
         2, "--colour"},
        {"unknown format",
         [shop](const fs::path &) {
             return std::vector<std::string>{"export", shop, "-f", "xml"};
         },
         2, "--format"},
        {"unknown encoding",
         [shop](const fs::path &) {
             return std::vector<std::string>{"export", shop, "--encoding", "KLINGON"};
         },
         2, "unknown encoding 'KLINGON'"},
        {"unknown table",
         [shop](const fs::path &) {
             return std::vector<std::string>{"export", shop, "NOPE"};
         },
         2, "no table named 'NOPE'; its tables are: CUSTOMER, PRODUCT, ORDERS"},
        {"several tables to one CSV file",
         [shop](const fs::path &s) {
             // No table is named, so all three are chosen, and a single CSV file cannot hold them.
             return std::vector<std::string>{"export", shop, "-o", (s / "all.csv").string()};
         },
         2, "all.csv is one file: give a folder"},
        {"SQLite to standard output",
         [shop](const fs::path &) {
             return std::vector<std::string>{"export", shop, "-f", "sqlite"};
         },
         2, "--format sqlite writes a database file"},
        {"output is the database itself",
         [shop](const fs::path &) {
             // Must be refused before the output is opened, or the export would overwrite the file
             // it reads from.
             return std::vector<std::string>{"export", shop, "ORDERS", "-o", shop};
         },
         2, "SHOP2.RBF: is a file of the database being read"},
        {"output folder missing",
         [shop](const fs::path &s) {
             // With no slash at the end, the path names a file, and the folders above it are not
             // made for it.
             return std::vector<std::string>{"export", shop, "ORDERS", "-o",
                                             (s / "no" / "such" / "o.csv").string()};
         },
         6, "o.csv: cannot write"},
        {"several tables to one Parquet file",
         [shop](const fs::path &s) {
             return std::vector<std::string>{"export", shop, "-f", "parquet", "-o",
                                             (s / "all.parquet").string()};
         },
         2, "all.parquet is one file: give a folder"},
        {"Parquet to standard output",
         [shop](const fs::path &) {
             // One table is named, so that the refusal is about standard output and not about
             // several tables in one file.
             return std::vector<std::string>{"export", shop, "ORDERS", "-f", "parquet"};
         },
         2, "--format parquet writes a Parquet file: give it with -o FILE"},
        {"Parquet to a file that is not a regular one",
         [shop](const fs::path &) {
             // The path exists and can be written to, so a plain attempt to open it would succeed;
             // the kind of file has to be looked at.
             return std::vector<std::string>{"export", shop, "ORDERS", "-f", "parquet", "-o",
                                             "/dev/null"};
         },
         2, "/dev/null: is not a regular file, and --format parquet writes a Parquet file"},
        {"Parquet dates as the database's picture",
         [shop](const fs::path &s) {
             // The slash at the end marks the output as a folder, which keeps the refusal of
             // several tables in one file out of this case.
             return std::vector<std::string>{"export", shop, "-f", "parquet", "--dates",
                                             "picture", "-o", (s / "pq/").string()};
         },
         2, "--dates picture: Parquet holds dates as typed values, not as text"},
        {"Parquet compression for CSV",
         [shop](const fs::path &s) {
             return std::vector<std::string>{"export", shop, "--compression", "zstd", "-o",
                                             (s / "csv/").string()};
         },
         2, "--compression and --row-group-size shape Parquet files: they go with --format parquet"},
        {"Parquet row groups for JSON",
         [shop](const fs::path &) {
             return std::vector<std::string>{"export", shop, "-f", "json", "--row-group-size", "5"};
         },
         2, "--compression and --row-group-size shape Parquet files: they go with --format parquet"},
        {"unknown Parquet compression",
         [shop](const fs::path &s) {
             return std::vector<std::string>{"export", shop, "-f", "parquet", "--compression",
                                             "lz4", "-o", (s / "pq/").string()};
         },
         2, "--compression"},
        {"row groups of no rows",
         [shop](const fs::path &s) {
             return std::vector<std::string>{"export", shop, "-f", "parquet", "--row-group-size",
                                             "0", "-o", (s / "pq/").string()};
         },
         2, "--row-group-size"},
        {"Parquet output folder missing",
         [shop](const fs::path &s) {
             return std::vector<std::string>{"export", shop, "ORDERS", "-f", "parquet", "-o",
                                             (s / "no" / "such" / "o.parquet").string()};
         },
         6, "o.parquet: cannot write"},
    };
    // The checks are the same for all cases: the exit code, one line that begins with the
    // program's name and holds the expected part, and nothing on standard output, where a script
    // could take it for data.
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = RunRbdump(c.arguments(scratch_.path()), scratch_.path());
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(LineCount(result.err), 1u) << result.err;
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the line begins with the prefix.
        EXPECT_EQ(result.err.rfind("rbdump: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// A message names the file as the folder given names it, with one separator before the
// file's name however many slashes end the folder, and says no more than what is wrong.
TEST_F(Errors, MessagesNameTheFileWithOneSeparatorAndOnlyWhatIsWrong) {
    const fs::path s = scratch_.path();
    // Makes one folder of two databases, as the case of that name above does, here to see how the
    // folder itself is named.
    for (const char *database : {"shop", "damaged"}) fs::copy(s / database, s / "two");
    CopyOnly(s, "SHOP2.RBF", "blank");
    Touch(s / "blank" / "SHOP1.RBF");
    const struct {
        std::vector<std::string> arguments;
        // Built with path's own joining, which puts one separator between folder and file, while
        // the arguments end in one to three slashes. The last case includes the line feed and so
        // fixes the whole message: nothing may follow the reason.
        std::string line;  // the start of the one line on stderr
    } cases[] = {
        {{"export", (s / "damaged").string() + "/", "BROKEN"},
         "rbdump: " + (s / "damaged" / "DAMAGED2.RBF").string() + ": table BROKEN: "},
        {{"count", (s / "damaged").string() + "///", "BROKEN"},
         "rbdump: " + (s / "damaged" / "DAMAGED2.RBF").string() + ": table BROKEN: "},
        {{"tables", (s / "two").string() + "//"},
         "rbdump: " + (s / "two").string() + ": holds several databases"},
        {{"tables", (s / "blank").string() + "/"},
         "rbdump: " + (s / "blank" / "SHOP1.RBF").string() +
             ": the schema file is empty (0 bytes)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const RunResult result = RunRbdump(c.arguments, s);
        EXPECT_EQ(result.err.substr(0, c.line.size()), c.line);
        EXPECT_EQ(LineCount(result.err), 1u) << result.err;
    }
}

// BROKEN declares 2 records, and its chain breaks after the first, which holds 10. The export
// writes that record and exits with 1, the code for a result that is incomplete but usable.
TEST_F(Errors, ADamagedChainKeepsTheRecordsBeforeTheDamage) {
    const std::string damaged = (scratch_.path() / "damaged").string();
    const RunResult shown = RunRbdump({"export", damaged, "BROKEN"}, scratch_.path());
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_EQ(shown.out, "N\r\n10\r\n");
    EXPECT_EQ(LineCount(shown.err), 1u) << shown.err;
    EXPECT_NE(shown.err.find("table BROKEN: the record chain is damaged: only 1 of its 2 records"),
              std::string::npos)
        << shown.err;

    const fs::path file = scratch_.path() / "broken.csv";
    // The file is kept with the records that were read, although the run does not exit with 0. A
    // failed write differs: it exits with 6 and leaves no file for the table.
    EXPECT_EQ(
        RunRbdump({"export", damaged, "BROKEN", "-o", file.string()}, scratch_.path()).exitCode, 1);
    EXPECT_EQ(ReadFile(file), "N\r\n10\r\n");

    const RunResult counted = RunRbdump({"count", damaged}, scratch_.path());
    EXPECT_EQ(counted.exitCode, 1);
    // count gives the records that can be reached, 1 for BROKEN and not the declared 2, and the
    // damage does not keep LEDGER from being counted.
    EXPECT_EQ(counted.out, "LEDGER\t3\nBROKEN\t1\n");
}

// A user table of `columns` integer columns C1, C2, ... and one record holding 1, 2, ...
nlohmann::json WideTable(const std::string &name, int columns) {
    nlohmann::json described = nlohmann::json::array(), record = nlohmann::json::array();
    for (int i = 1; i <= columns; ++i) {
        described.push_back({{"name", "C" + std::to_string(i)}, {"type", "integer"}});
        record.push_back(i);
    }
    // The braces around the record make the list of records that a description needs, here with
    // one entry. WideTable("NEXT", 1) thus gives a column C1 and a record holding 1.
    return {{"name", name}, {"columns", described}, {"records", {record}}};
}

// The filter delivers a table's first 200 columns: those past them are named on stderr and
// make the export incomplete; the listings show the count the catalog declares.
TEST_F(Errors, ColumnsPastTheFirst200AreReportedAndMakeTheExportIncomplete) {
    const fs::path data = WriteDatabase(
        {{"name", "wide"},
         {"tables", {WideTable("FULL", 200), WideTable("WIDE", 250), WideTable("NEXT", 1)}}},
        scratch_.path() / "wide");
    const std::string declared = "declares 250 columns; only the first 200 can be read";
    const RunResult listed = RunRbdump({"tables", "-l", data.string()}, scratch_.path());
    // A listing gives its note in the text and still exits with 0, since it leaves out no data it
    // was asked for; the exports below exit with 1.
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "TABLE  COLUMNS    RECORDS\n"
              "FULL       200          1\n"
              "WIDE       200          1  (" + declared + ")\n"
              "NEXT         1          1\n");
    const RunResult schema = RunRbdump({"schema", data.string(), "WIDE"}, scratch_.path());
    EXPECT_EQ(schema.out.substr(0, schema.out.find('\n')),
              "WIDE (200 columns, 1 records): " + declared);
    const RunResult sql =
        RunRbdump({"schema", "--sql", "sqlite", data.string(), "WIDE"}, scratch_.path());
    EXPECT_EQ(sql.out.substr(0, sql.out.find('\n')),
              "-- the catalog declares 250 columns and only the first 200 can be read: columns "
              "201 to 250 were not written");

    const std::string note = "rbdump: " + data.string() +
                             ": table WIDE: warning: the catalog declares 250 columns and only "
                             "the first 200 can be read: columns 201 to 250 were not exported\n";
    const fs::path sqlite = scratch_.path() / "wide.sqlite";
    // The first options name WIDE alone; the others export all three tables, one of them on two
    // workers. The error output must equal the one note each time, so FULL and NEXT add nothing
    // and no worker repeats it.
    for (const std::vector<std::string> &options : std::vector<std::vector<std::string>>{
             {"WIDE"}, {"-f", "jsonl"}, {"-f", "sql", "-j", "2"}, {"-f", "sqlite", "-o", sqlite}}) {
        std::vector<std::string> args = {"export", data.string()};
        args.insert(args.end(), options.begin(), options.end());
        SCOPED_TRACE(options.back());
        const RunResult exported = RunRbdump(args, scratch_.path());
        EXPECT_EQ(exported.exitCode, 1);
        EXPECT_EQ(exported.err, note);
    }
    const RunResult csv = RunRbdump({"export", data.string(), "WIDE", "--eol", "lf"},
                                    scratch_.path());
    const std::vector<std::vector<CsvField>> rows = ParseCsv(csv.out);
    // The header and the one record. These two sizes are asserted, not expected, because the lines
    // below index into the rows.
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 200u);
    // Index 199 is the 200th column, the last one delivered: its name C200 and its value 200 show
    // that names and values have not shifted against each other.
    EXPECT_EQ(rows[0][199].text, "C200");
    EXPECT_EQ(rows[1][199].text, "200");

    const RunResult full = RunRbdump({"export", data.string(), "FULL"}, scratch_.path());
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_EQ(full.err, "");
    // Leaving out columns takes nothing from a count of records, so here WIDE is no problem at
    // all.
    const RunResult counted = RunRbdump({"count", data.string()}, scratch_.path());
    EXPECT_EQ(counted.exitCode, 0) << "count reads no column: " << counted.err;
}

// The shop's schema file cut after `columnEntries` entries of its column catalog (SYSINFO 1,
// CUSTOMER 6, OLDPROD 1, PRODUCT 5, ORDERS 7), in a folder of its own.
fs::path ShopCutAt(const fs::path &scratch, size_t columnEntries) {
    const fs::path folder = scratch / ("cut" + std::to_string(columnEntries));
    fs::create_directories(folder);
    fs::copy_file(scratch / "shop" / "SHOP2.RBF", folder / "SHOP2.RBF");
    std::string schema = ReadFile(scratch / "shop" / "SHOP1.RBF");
    constexpr size_t kStart = rbfilter::header_block::kColumnCatalogStart;
    // The header holds the catalog's place as two bytes, the low one first, counting from 1;
    // taking 1 away gives the offset. Bytes 1 and 4 give 1 + 256 * 4 - 1 = 1024. Without the casts
    // a byte of 128 or more could count as negative where char is signed.
    const size_t columnCatalog = static_cast<unsigned char>(schema[kStart]) +
                                 256 * static_cast<unsigned char>(schema[kStart + 1]) - 1;
    // Keeps everything before the column catalog and the given number of whole entries, so the cut
    // falls between two entries and not inside one.
    schema.resize(columnCatalog + rbfilter::column_entry::kSize * columnEntries);
    // The stream is a temporary: the file is complete and closed before the path is returned.
    std::ofstream(folder / "SHOP1.RBF", std::ios::binary) << schema;
    return folder / "SHOP2.RBF";
}

// A table is exported if all its column entries come before the cut. The other tables are named as
// lost and the run exits with 1, as for a damaged chain, since part of the data came through.
TEST_F(Errors, ACutCatalogExportsTheTablesBeforeTheCut) {
    struct Case {
        size_t columnEntries;
        std::vector<std::string> tables;
        const char *lost;  // OLDPROD is passed over: never a table, never lost
    };
    const char *ordersLost = "SHOP1.RBF: table ORDERS could not be read";
    // The cuts follow from the entries per table. 7 is SYSINFO 1 and CUSTOMER 6; 13 adds OLDPROD 1
    // and PRODUCT 5; 19 leaves ORDERS 6 of its 7 entries. A table short of one column is given up
    // whole, so 13 and 19 lose the same table.
    const Case cases[] = {{7, {"CUSTOMER"}, "SHOP1.RBF: tables PRODUCT, ORDERS could not be read"},
                          {13, {"CUSTOMER", "PRODUCT"}, ordersLost},
                          {19, {"CUSTOMER", "PRODUCT"}, ordersLost}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.columnEntries);
        const fs::path cut = ShopCutAt(scratch_.path(), c.columnEntries);
        const std::string lost = c.lost;
        const RunResult listed = RunRbdump({"tables", cut.string()}, scratch_.path());
        EXPECT_EQ(listed.exitCode, 1);
        std::string names;
        for (const std::string &table : c.tables) names += table + "\n";
        EXPECT_EQ(listed.out, names);
        EXPECT_NE(listed.err.find(lost), std::string::npos) << listed.err;

        const fs::path folder = scratch_.path() / ("out" + std::to_string(c.columnEntries));
        const RunResult exported =
            RunRbdump({"export", "-q", cut.string(), "-o", folder.string() + "/"}, scratch_.path());
        EXPECT_EQ(exported.exitCode, 1);
        EXPECT_EQ(LineCount(exported.err), 1u) << exported.err;
        EXPECT_NE(exported.err.find(lost), std::string::npos) << exported.err;
        std::vector<std::string> files;
        for (const auto &entry : fs::directory_iterator(folder))
            files.push_back(entry.path().stem());
        // A folder is listed in no set order. The expected names are in catalog order, which for
        // these tables is the alphabetical one too, so sorting one side is enough.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.tables);
        for (const std::string &table : c.tables) {
            // The uncut database is the measure: a table before the cut must come out byte for
            // byte as it does from there, and as a file the same as on standard output.
            const RunResult whole = RunRbdump({"export", Shop(), table}, scratch_.path());
            EXPECT_EQ(ReadFile(folder / (table + ".csv")), whole.out) << table;
        }
    }
}

// Cuts of 0 and 1 entries leave no column of CUSTOMER, and 4 leaves 3 of its 6. With no user table
// readable there is nothing to export in part, so the exit code is 5 and not the 1 of a later cut.
TEST_F(Errors, ACatalogCutBeforeTheFirstTablesColumnsIsUnreadable) {
    for (size_t entries : {0, 1, 4}) {
        SCOPED_TRACE(entries);
        const RunResult result =
            RunRbdump({"export", ShopCutAt(scratch_.path(), entries).string()}, scratch_.path());
        EXPECT_EQ(result.exitCode, 5) << result.err;
        EXPECT_EQ(LineCount(result.err), 1u) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(Errors, AFailedExportLeavesNoPartialFile) {
    const fs::path out = scratch_.path() / "out";
    fs::create_directories(out / "ORDERS.csv");  // the last table's file cannot be put in place
    const RunResult result = RunRbdump({"export", Shop(), "-o", out.string()}, scratch_.path());
    EXPECT_EQ(result.exitCode, 6);
    EXPECT_NE(result.err.find("ORDERS.csv: cannot write"), std::string::npos) << result.err;
    // Lists every entry of the folder, hidden ones included, so a temporary file left behind would
    // show. The two tables finished before the failure keep their files.
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(out)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"CUSTOMER.csv", "ORDERS.csv", "PRODUCT.csv"}));
    // The folder that was in the way is still one: the failed export neither replaced nor removed
    // it.
    EXPECT_TRUE(fs::is_directory(out / "ORDERS.csv"));
}

// A Parquet file that cannot be written whole (a file size limit stops it, as a full disk
// would) ends the run with exit 6 and the line naming the file, and leaves nothing of it.
TEST_F(Errors, AParquetFileThatCannotBeWrittenNamesItAndLeavesNothing) {
    const fs::path db = scratch_.path() / "big";
    const rbtest::ChildResult made =
        rbtest::RunChild({RBMAKE_PATH, "generate", "--shape", "mixed", "--records", "20000",
                          "--table-size", "10000", db.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const fs::path out = scratch_.path() / "out";
    // 64 blocks: at most 64 KiB, less than a table's file; the limit's signal is ignored, so
    // that the write fails with EFBIG.
    const rbtest::ChildResult run = rbtest::RunChild(
        {"/bin/sh", "-c", "ulimit -f 64; trap '' XFSZ; exec \"$@\"", "sh", RBDUMP_PATH, "-q",
         "export", (db / "BENCH2.RBF").string(), "-f", "parquet", "-j", "1", "-o",
         out.string() + "/"});
    EXPECT_EQ(run.exitCode, 6) << run.err;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find("out/T00001.parquet: cannot write: File too large"), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_empty(out)) << "a file or a temporary one is left";
}

// Reads that fail with EIO (a failing disk, a dropped share) are I/O errors, not damage: the
// run ends with exit 9 and a line naming the file and the system's message, and the table
// being read leaves no file. The tables of 4.5 MB each are larger than the reader's buffer of
// 1 MiB: the catalog's reads and the first table take at most half the file and three
// buffers, so that a read failing 4 MiB past the half fails in the second table.
TEST_F(Errors, AFailedReadIsAnIoErrorThatNamesTheFile) {
    const fs::path db = scratch_.path() / "big";
    const rbtest::ChildResult made =
        rbtest::RunChild({RBMAKE_PATH, "generate", "--shape", "mixed", "--records", "60000",
                          "--table-size", "30000", db.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const uint64_t dataSize = fs::file_size(db / "BENCH2.RBF");
    // Guards the last case: with more than 8 MiB, half the file plus 4 MiB still lies inside it.
    // For 9,000,000 bytes that is 4,500,000 + 4,194,304 = 8,694,304. In a smaller file the failing
    // place would lie past the end and no read would fail.
    ASSERT_GT(dataSize, 8u << 20);
    struct Case {
        const char *what;
        const char *file;
        // How much of the file can be read before the reads fail; 0 fails the first one.
        uint64_t servedBytes;
        const char *message;
        std::vector<std::string> written;  // the files left in the output folder
    };
    const Case cases[] = {
        {"schema file at once", "BENCH1.RBF", 0,
         "big/BENCH1.RBF: a read failed: Input/output error", {}},
        {"schema file after its header", "BENCH1.RBF", 64,
         "big/BENCH1.RBF: a read failed: Input/output error", {}},
        {"data file at once", "BENCH2.RBF", 0,
         "big/BENCH2.RBF: table T00001: a read failed: Input/output error", {}},
        {"data file in the second table", "BENCH2.RBF", dataSize / 2 + (4u << 20),
         "big/BENCH2.RBF: table T00002: a read failed: Input/output error", {"T00001.csv"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = scratch_.path() / "out";
        // Emptied for each case, or a table's file from an earlier case would count as written by
        // this one.
        fs::remove_all(out);
        fs::create_directories(out);
        rbtest::ChildOptions options;
        // The failing reads are set in the child's environment alone, so the test's own file
        // access and the later healthy run are not touched.
        options.environment = rbtest::FailingReadsEnvironment(c.file, c.servedBytes);
        const rbtest::ChildResult run = rbtest::RunChild(
            {RBDUMP_PATH, "-q", "export", (db / "BENCH2.RBF").string(), "--jobs", "1", "-o",
             out.string()},
            options);
        EXPECT_EQ(run.exitCode, 9) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(LineCount(run.err), 1u) << run.err;
        std::vector<std::string> left;
        for (const auto &entry : fs::directory_iterator(out))
            left.push_back(entry.path().filename());
        // No case expects more than one file, so the order in which the folder is listed does not
        // matter.
        EXPECT_EQ(left, c.written);
    }
    // The same data file read without the failing environment: this shows that the errors above
    // came from the reads and not from the generated database.
    const RunResult healthy = RunRbdump({"count", (db / "BENCH2.RBF").string()}, scratch_.path());
    EXPECT_EQ(healthy.exitCode, 0) << "the database itself is sound: " << healthy.err;
}

// load loads libpq only when it connects: a libpq that is not there or not libpq ends the
// run with the library exit code and a line naming it, before anything is read or sent.
TEST_F(Errors, LoadWithoutAUsablePostgresLibraryNamesIt) {
    const fs::path libDir = fs::path(RBDUMP_PATH).parent_path().parent_path() / "lib";
    const struct {
        const char *what;
        std::function<void(const fs::path &)> place;  // puts a libpq.so.5 into the folder
        const char *message;
    } cases[] = {
        {"not a shared library",
         [](const fs::path &at) { Touch(at, "not a library"); }, "libpq.so.5"},
        {"a shared library without libpq's functions",
         [&](const fs::path &at) { fs::copy_file(libDir / "libquorvel.so", at); },
         "it has no function PQconnectdb"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = scratch_.path() / "fake-libpq";
        // Removed first, because copying a file onto an existing one fails and the case before has
        // left its libpq.so.5 here.
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.place(folder / "libpq.so.5");
        // The loader searches this folder before the system's, so the false library is found even
        // where a real one is installed. The child takes the variable over from the test process.
        setenv("LD_LIBRARY_PATH", folder.c_str(), 1);
        const RunResult result =
            RunRbdump({"load", Shop(), "postgresql://nobody@localhost/none"}, scratch_.path());
        // Unset straight after the run, before any check, so that no later child finds the false
        // library.
        unsetenv("LD_LIBRARY_PATH");
        EXPECT_EQ(result.exitCode, 7);
        EXPECT_EQ(LineCount(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find("PostgreSQL client library libpq.so.5"), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

// The data file is named in small letters and its partner in capitals. On a file system that tells
// case apart, shop1.rbf, the name made from the data file's, does not exist, so the partner must
// be searched for without regard to case.
TEST_F(Errors, ASchemaFileNamedInAnotherCaseIsFound) {
    const fs::path folder = scratch_.path() / "mixed";
    fs::create_directories(folder);
    fs::copy_file(scratch_.path() / "shop" / "SHOP1.RBF", folder / "SHOP1.RBF");
    fs::copy_file(scratch_.path() / "shop" / "SHOP2.RBF", folder / "shop2.rbf");
    const RunResult result = RunRbdump({"count", (folder / "shop2.rbf").string()}, scratch_.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The count must equal the one expected of the shop, so the files' names have no effect on
    // what is read.
    EXPECT_EQ(result.out, ExpectedFile("shop_count.txt"));
}

}  // namespace
}  // namespace rbdump_test
