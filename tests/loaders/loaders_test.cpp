// Exports loaded by the programs people load them with: Python's csv module and pandas at
// their defaults, Python's json, the sqlite3 shell and library, and a real PostgreSQL server
// through psql (scripts, and COPY of TSV). Every value that comes back is compared with what
// the database stores (tests/loaders/fidelity.json): texts with blanks where the filter's
// 128-byte pieces join, blank-padded, all-blank and NUL-holding texts, carriage returns
// (also before a line feed), 4-byte reals, -0.0, dates before year 1 and before
// PostgreSQL's first day, null rows of a one-column table, and names that clash with the
// loaders' own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "postgres_cluster.h"
#include "rbmake.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Cell = std::optional<std::string>;  // nullopt: null

// The kind picks how a cell is compared: kFloat as doubles, kDate through PostgresDate for the
// server, kInteger and kMoney with leeway for pandas; kText and kTime are compared byte for byte.
enum class Kind { kInteger, kFloat, kText, kDate, kTime, kMoney };

// One table as an export must give it back. kinds[c] describes rows[r][c], so a row needs as many
// cells as there are kinds; the Expect functions index both with the same c.
struct Table {
    std::string name;
    std::vector<Kind> kinds;
    std::vector<std::vector<Cell>> rows;
};

// Stored texts longer than one 128-byte piece, and what an export must give back: the stored
// bytes less the blanks that pad them to the column's width.
const std::string kJoin = std::string(120, 'x') + std::string(10, ' ') + "y";
// The first 128-byte piece is blanks from end to end and the z opens the second, so trimming piece
// by piece would lose blanks that belong to the value.
const std::string kBlankPiece = std::string(128, ' ') + "z";
// The six blanks sit at offsets 125 to 130, three on each side of the join at 128, with the m
// after them to make them part of the text.
const std::string kNoteJoin = std::string(125, 'n') + std::string(6, ' ') + "m";
// Fills one piece exactly: the 200 blanks that kStoredTexts adds start right at the join, and all
// of them are padding.
const std::string kNoteTail = std::string(128, 't');
// Markers that Substitute replaces in a description. The padded entries carry trailing blanks that
// kTables leaves out, since an export has to drop them. The map copies the constants above while
// the program starts, so it must stay below them.
const std::map<std::string, std::string> kStoredTexts = {
    {"@JOIN10@", kJoin},
    {"@BLANKPIECE@", kBlankPiece},
    {"@NOTEJOIN@", kNoteJoin + "   "},
    {"@NOTETAIL@", kNoteTail + std::string(200, ' ')},
};

// One-letter names keep the rows of kTables readable; they are the same values as the Kind
// enumerators.
constexpr Kind I = Kind::kInteger, F = Kind::kFloat, T = Kind::kText, D = Kind::kDate,
               H = Kind::kTime, M = Kind::kMoney;
// A null cell, distinct from the empty text "": row 2 of TEXTS ends in two empty texts, row 3 has
// two nulls.
const Cell N = std::nullopt;

// The user tables of fidelity.json as stored; dates in ISO 8601 with astronomical years.
const std::vector<Table> kTables = {
    {"TEXTS",
     {I, T, T, T},
     {{"1", kJoin, "Zürich", kNoteJoin},
      {"2", "short", "", ""},
      {"3", N, N, "abcd"},
      {"4", "a b\\c", "tab\there", "line1\nline2"},
      {"5", kBlankPiece, "\"q\",x", kNoteTail},
      {"6", "cr\r\nlf", "a\r\nb\r", "\r\n\r\nx\r"}}},
    {"NUMS",
     {I, F, F, D, H, M},
     {{"1", "0.1", "-0.0", "0000-01-01", "24:00:00", "12345678901.23"},
      {"2", "1.0", "1e+30", "-4713-11-24", "00:00:00", "-7.50"},
      {"3", "-0.0", "2.5", "0001-01-01", N, N},
      {"4", N, N, "2024-02-29", "23:59:59", "0.00"}}},
    {"ONECOL", {I}, {{N}, {"1"}, {N}}},
    {"sqlite_t", {I, I, I, I, I}, {{"1", "2", "3", "4", "5"}}},
    {"NULS", {I, T}, {{"1", std::string("a\0b", 3)}, {"2", std::string(1, '\0')}, {"3", "plain"}}},
    {"OLDDAYS", {I, D}, {{"1", "-4713-11-19"}, {"2", "-4713-11-24"}, {"3", "0000-01-01"}}},
};

// Returns a reference into kTables, which lives as long as the program. The match is exact, case
// included, and an unknown name throws, so a misspelt name fails the test instead of comparing
// nothing.
const Table &TableNamed(const std::string &name) {
    for (const Table &table : kTables)
        if (table.name == name) return table;
    throw std::invalid_argument("no table " + name);
}

// Reads in binary mode so that the carriage returns and zero bytes of an export arrive unchanged.
// A file that cannot be opened gives an empty string, which json::parse then rejects.
std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Walks arrays and objects in place. A string is replaced when the whole of it equals a marker;
// object keys are left alone, because iterating a json object visits its values.
void Substitute(json &value) {
    if (value.is_string()) {
        if (auto stored = kStoredTexts.find(value.get<std::string>()); stored != kStoredTexts.end())
            value = stored->second;
    } else if (value.is_structured()) {
        for (json &item : value) Substitute(item);
    }
}

// The same double, sign of zero included.
bool SameFloat(const std::string &expected, const std::string &got) {
    char *end = nullptr;
    const double a = std::strtod(expected.c_str(), nullptr);
    // `end` must move past the start and stop at the terminator, so an empty field or a number
    // with something behind it is refused rather than read as 0 or cut short.
    const double b = std::strtod(got.c_str(), &end);
    if (end == got.c_str() || *end != '\0') return false;
    // Comparing bytes tells -0.0 from 0.0, which == would not. The spelling is free (1e30 equals
    // 1e+30), but a 4-byte 0.1 written out as 0.10000000149011612 is another double and fails.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A database written by rbmake into a scratch folder, and rbdump runs over it.
class Fidelity {
public:
    Fidelity() : Fidelity(json::parse(ReadFile(fs::path(LOADERS_DIR) / "fidelity.json"))) {}
    // Takes the description by value because Substitute rewrites it.
    explicit Fidelity(json description) {
        std::string pattern = (fs::temp_directory_path() / "rbdump-loaders-XXXXXX").string();
        // mkdtemp writes the unique name over the X's of the buffer it is given, hence the mutable
        // string; folder_ is set once the folder exists.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        // Must run before ParseDescription, or the database would hold the markers themselves
        // instead of the long texts.
        Substitute(description);
        const rbmake::BuiltDatabase built = rbmake::Build(rbmake::ParseDescription(description));
        rbmake::WriteFiles(built, folder_ / "db");
        data_ = folder_ / "db" / rbmake::DataFileName(built.name);
    }
    // The object owns the folder: paths from folder() and Export are gone once it is destroyed.
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    ~Fidelity() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const fs::path &folder() const { return folder_; }

    rbtest::ChildResult Rbdump(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), RBDUMP_PATH);
        // The database path goes right behind the subcommand: {"export", "-f", "csv"} becomes
        // program, "export", database, "-f", "csv". The caller's first argument must therefore be
        // the subcommand, and an empty list is not allowed.
        arguments.insert(arguments.begin() + 2, data_.string());
        rbtest::ChildOptions options;
        options.directory = folder_;
        return rbtest::RunChild(arguments, options);
    }
    // Exports `table` (all tables when empty) in `format` into a file and returns its path.
    fs::path Export(const std::string &format, const std::string &table,
                    std::vector<std::string> options = {}, int expectedExit = 0) const {
        // The / binds before +=, so the suffix is added to the finished path: ONECOL in csv gives
        // ONECOL.csv, and no table gives all.csv. A second export of the same table and format
        // goes to the same path, so loops over --null read the file before the next pass.
        const fs::path out = folder_ / (table.empty() ? "all" : table) += "." + format;
        std::vector<std::string> arguments = {"export", "-f", format, "-o", out.string()};
        // With no table name the argument is left out altogether, which is how rbdump is asked for
        // all tables; an empty string would still count as an argument.
        if (!table.empty()) arguments.push_back(table);
        arguments.insert(arguments.end(), options.begin(), options.end());
        const rbtest::ChildResult run = Rbdump(arguments);
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
        // has a result. The path is returned even after a failure, and the caller's comparison
        // then fails too.
        EXPECT_EQ(run.exitCode, expectedExit) << format << " " << table << ": " << run.err;
        return out;
    }

private:
    fs::path folder_;
    fs::path data_;
};

// ---- Python's readers ----------------------------------------------------------------

json ReadWithPython(const std::string &reader, const fs::path &file,
                    const std::string &table = "") {
    std::vector<std::string> argv = {"/usr/bin/python3", fs::path(LOADERS_DIR) / "read_with.py",
                                     reader, file.string()};
    // The optional last argument depends on the reader: for json it is the table to pick from the
    // document, and PythonCsv passes the null text here for pandas-csv.
    if (!table.empty()) argv.push_back(table);
    const rbtest::ChildResult run = rbtest::RunChild(argv);
    EXPECT_EQ(run.exitCode, 0) << reader << " could not read " << file << ": " << run.err;
    // After a failed run the caller still gets an object with an empty "rows", so
    // ExpectPythonTable reports a wrong row count instead of a parse error.
    return run.exitCode == 0 ? json::parse(run.out) : json::object({{"rows", json::array()}});
}

// One value as a Python reader holds it, against the stored value. Readers that cannot tell
// null from an empty text (csv, pandas) pass `emptyIsNull`.
void ExpectPythonCell(Kind kind, const Cell &expected, const json &got, const std::string &reader,
                      const std::string &where) {
    // A cell arrives as a pair of type name and text, such as ["str", "a"] or ["none", ""].
    const std::string gotKind = got[0], gotText = got[1];
    // CSV carries no types, so for these two readers an expected empty text is treated like a null
    // and a float may arrive as a string.
    const bool loose = reader == "csv" || reader == "pandas-csv";
    if (!expected || (loose && expected->empty())) {
        // The csv module has no null and hands back an empty string, while the other readers must
        // give a real None.
        if (reader == "csv") {
            EXPECT_EQ(gotText, "") << where;
        } else {
            EXPECT_EQ(gotKind, "none") << where << " holds " << gotText;
        }
        return;
    }
    switch (kind) {
        case Kind::kFloat:
            // Python's json picks the type from the spelling: 1.0 is a float but 1 is an int, and
            // -0 reads as the int 0 with its sign lost. A whole float must therefore be exported
            // with a point or an exponent.
            if (!loose) {
                EXPECT_EQ(gotKind, "float") << where << ": " << gotText << " reads as " << gotKind;
            }
            EXPECT_TRUE(SameFloat(*expected, gotText))
                << where << ": " << gotText << " for " << *expected;
            break;
        case Kind::kMoney:
            // pandas turns the column into doubles, so -7.50 comes back as -7.5 and just the value
            // can be compared. The other readers must return both decimals, as in 0.00.
            if (reader == "pandas-csv") {
                EXPECT_TRUE(std::stod(*expected) == std::stod(gotText)) << where;
            } else {
                EXPECT_EQ(gotText, *expected) << where;
            }
            break;
        case Kind::kInteger:
            // By default pandas makes an integer column that has a null a float column: in ONECOL
            // the 1 is read as 1.0.
            if (reader == "pandas-csv" && gotKind == "float") {
                EXPECT_EQ(std::stod(gotText), std::stod(*expected)) << where;
            } else {
                EXPECT_EQ(gotText, *expected) << where;
            }
            break;
        default:
            // Texts, dates and times must match character for character, so 24:00:00 may not turn
            // into 00:00:00, nor year 0000 into another form.
            EXPECT_EQ(gotText, *expected) << where;
    }
}

void ExpectPythonTable(const Table &table, const json &got, const std::string &reader) {
    // The size checks are fatal because the loops below index by the expected sizes. They leave
    // this function alone, so the calling test goes on to its next table.
    ASSERT_EQ(got["rows"].size(), table.rows.size()) << table.name << " read by " << reader;
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const json &row = got["rows"][r];
        ASSERT_EQ(row.size(), table.kinds.size()) << table.name << " row " << r;
        for (size_t c = 0; c < table.kinds.size(); ++c)
            ExpectPythonCell(table.kinds[c], table.rows[r][c], row[c], reader,
                             table.name + " row " + std::to_string(r + 1) + " column " +
                                 std::to_string(c + 1) + " (" + reader + ")");
    }
}

// The parameter is the export format followed by the reader that loads it.
class PythonReaders : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(PythonReaders, GetEveryStoredValue) {
    const auto &[format, reader] = GetParam();
    const Fidelity db;
    for (const Table &table : kTables) {
        // pandas' default (C) parser ends a field at a zero byte, whatever the file holds;
        // Python's csv module reads the same file whole.
        if (reader == "pandas-csv" && table.name == "NULS") continue;
        const fs::path file = db.Export(format, table.name);
        ExpectPythonTable(table, ReadWithPython(reader, file), reader);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PythonReaders,
                         ::testing::Values(std::make_tuple("csv", "csv"),
                                           std::make_tuple("csv", "pandas-csv"),
                                           std::make_tuple("jsonl", "jsonl")),
                         [](const auto &test) {
                             // The reader names the test because csv occurs twice as a format.
                             // googletest accepts only letters, digits and underscores here, so
                             // pandas-csv becomes pandas_csv.
                             std::string name = std::get<1>(test.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A one-column CSV whose null text is not empty still writes an empty text as "": an empty
// line is no record to pandas (it skips it) nor to Python's csv (a record without fields).
TEST(PythonCsv, OneColumnWithANullTextOfItsOwnKeepsEveryEmptyText) {
    const Fidelity db(json::parse(R"({
      "name": "onetext",
      "tables": [{"name": "ONETEXT", "columns": [{"name": "S", "type": "text", "length": 8}],
                  "records": [["a"], [""], [null], [""], ["b"]]}]})"));
    // These texts are pasted unescaped into the expected JSON below, so a quote or a backslash
    // added here would break that literal.
    for (const std::string nullText : {"NULL", "X", "-"}) {
        SCOPED_TRACE("--null " + nullText);
        const fs::path file = db.Export("csv", "ONETEXT", {"--null", nullText});
        // The csv module knows nothing of --null, so the third record is expected to be the null
        // text itself, as an ordinary string.
        const json byCsv = ReadWithPython("csv", file)["rows"];
        EXPECT_EQ(byCsv, json::parse(R"([[["str", "a"]], [["str", ""]], [["str", ")" + nullText +
                                     R"("]], [["str", ""]], [["str", "b"]]])"));
        // Told the null text, pandas must give None for the third record alone and keep the empty
        // texts on both sides of it as strings.
        const json byPandas = ReadWithPython("pandas-csv", file, nullText)["rows"];
        EXPECT_EQ(byPandas, json::parse(R"([[["str", "a"]], [["str", ""]], [["none", ""]],
                                            [["str", ""]], [["str", "b"]]])"));
    }
}

TEST(PythonJson, OneDocumentHoldsEveryTableAsStored) {
    const Fidelity db;
    // One export serves all tables: the file is all.json, and the reader is run again for each
    // table with its name.
    const fs::path file = db.Export("json", "");
    for (const Table &table : kTables)
        ExpectPythonTable(table, ReadWithPython("json", file, table.name), "json");
}

TEST(PythonJsonLines, SeveralTablesOnOneOutputNameTheirTable) {
    const Fidelity db;
    const rbtest::ChildResult run = db.Rbdump({"export", "-f", "jsonl", "ONECOL", "NULS"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::string> tables;
    // Reading by line relies on one JSON object per line; an object broken over two lines would
    // make json::parse throw.
    for (std::string line; std::getline(lines, line);) {
        const json object = json::parse(line);
        ASSERT_TRUE(object.contains("table") && object.contains("row")) << line;
        tables.push_back(object["table"]);
    }
    // The rows of a table stay together, and the tables come in the order of the command line.
    // ONECOL must give three lines although two of its rows are null.
    EXPECT_EQ(tables,
              (std::vector<std::string>{"ONECOL", "ONECOL", "ONECOL", "NULS", "NULS", "NULS"}));
}

TEST(DelimitedOutput, SeveralTablesOnStandardOutputAreRefused) {
    const Fidelity db;
    for (const std::string format : {"csv", "tsv"}) {
        const rbtest::ChildResult run = db.Rbdump({"export", "-f", format});
        // The refusal must come before anything is written: standard output stays empty, and the
        // message has to mention -o, the option that sends the output elsewhere.
        EXPECT_EQ(run.exitCode, 2) << format;
        EXPECT_TRUE(run.out.empty()) << format;
        EXPECT_NE(run.err.find("-o"), std::string::npos) << format << ": " << run.err;
    }
}

// ---- SQLite ------------------------------------------------------------------------------

std::vector<std::string> SqliteTables(sqlite3 *db) {
    std::vector<std::string> names;
    sqlite3_stmt *statement = nullptr;
    // In a newly written database the rowid of sqlite_master follows the order of creation.
    // ExpectSqliteDatabase pairs names[t] with kTables[t] by position, because a renamed table
    // could not be found by its name.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return names;
}

void ExpectSqliteCell(Kind kind, const Cell &expected, sqlite3_stmt *row, int c,
                      const std::string &where) {
    // Taken before any value is fetched: SQLite leaves the type undefined once a fetch has
    // converted the column.
    const int type = sqlite3_column_type(row, c);
    if (!expected) {
        EXPECT_EQ(type, SQLITE_NULL) << where;
        return;
    }
    if (kind == Kind::kInteger) {
        // The storage class is checked as well as the value, because SQLite would convert a text
        // "1" to the integer 1 without complaint.
        ASSERT_EQ(type, SQLITE_INTEGER) << where;
        EXPECT_EQ(std::to_string(sqlite3_column_int64(row, c)), *expected) << where;
    } else if (kind == Kind::kFloat) {
        // SQLite stores a REAL whose value is whole as an integer and reads it back as a
        // REAL: -0.0 comes back as 0.0 from any writer, so only the value is compared.
        ASSERT_EQ(type, SQLITE_FLOAT) << where;
        const double got = sqlite3_column_double(row, c),
                     want = std::strtod(expected->c_str(), nullptr);
        EXPECT_EQ(got, want) << where << ": " << got << " for " << *expected;
    } else {
        ASSERT_EQ(type, SQLITE_TEXT) << where;
        // The pointer is fetched before the byte count, the order SQLite asks for, since fetching
        // may convert the value. The count replaces a search for the terminator, so the text a,
        // zero byte, b is compared as three bytes.
        const char *bytes = static_cast<const char *>(sqlite3_column_blob(row, c));
        EXPECT_EQ(std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(row, c))), *expected)
            << where;
    }
}

void ExpectSqliteDatabase(const fs::path &file, const std::string &how) {
    sqlite3 *db = nullptr;
    // Opened read-only so that a missing file is an error; the default mode would create an empty
    // database in its place.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << how;
    const std::vector<std::string> names = SqliteTables(db);
    ASSERT_EQ(names.size(), kTables.size()) << how;
    for (size_t t = 0; t < kTables.size(); ++t) {
        const Table &table = kTables[t];
        // SQLite reserves names that begin with sqlite_, so sqlite_t has to arrive under another
        // name. rfind with position 0 tests just the start of the name.
        EXPECT_NE(names[t].rfind("sqlite_", 0), 0u) << how << ": table named " << names[t];
        sqlite3_stmt *row = nullptr;
        // The rows have no key of their own (ONECOL holds two equal nulls), so rowid order stands
        // for the order in which they were inserted.
        const std::string select = "SELECT * FROM \"" + names[t] + "\" ORDER BY rowid";
        ASSERT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &row, nullptr), SQLITE_OK)
            << how << ": " << select;
        ASSERT_EQ(sqlite3_column_count(row), static_cast<int>(table.kinds.size()))
            << how << " " << table.name;
        size_t r = 0;
        for (; sqlite3_step(row) == SQLITE_ROW && r < table.rows.size(); ++r)
            for (size_t c = 0; c < table.kinds.size(); ++c)
                ExpectSqliteCell(table.kinds[c], table.rows[r][c], row, static_cast<int>(c),
                                 how + " " + table.name + " row " + std::to_string(r + 1) +
                                     " column " + std::to_string(c + 1));
        EXPECT_EQ(r, table.rows.size()) << how << " " << table.name;
        sqlite3_finalize(row);
    }
    sqlite3_close(db);
}

TEST(Sqlite, DatabaseFileHoldsEveryStoredValue) {
    const Fidelity db;
    // Calls Rbdump directly because the test needs the messages as well as the file. A renamed
    // table is reported, yet the exit code stays 0, as no value is lost.
    const rbtest::ChildResult run =
        db.Rbdump({"export", "-f", "sqlite", "-o", (db.folder() / "out.sqlite").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("sqlite_t"), std::string::npos)
        << "the rename of sqlite_t is not reported: " << run.err;
    ExpectSqliteDatabase(db.folder() / "out.sqlite", "-f sqlite");
}

// The sqlite3 shell reads the script line by line (and drops a carriage return that ends a
// line); Python's executescript takes it whole.
TEST(Sqlite, ShellAndExecutescriptRunTheSqlScriptToTheSameValues) {
    const Fidelity db;
    const fs::path script = db.Export("sql", "", {"--sql", "sqlite"});
    // Reads the script as bytes through sys.stdin.buffer. Python's text-mode input would turn a
    // carriage return plus line feed into a line feed, and row 6 of TEXTS would differ through no
    // doing of the export.
    const std::string executescript =
        "import sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "db.executescript(sys.stdin.buffer.read().decode('utf-8'))\n"
        "db.close()\n";
    // -bail makes the shell stop at the first failing statement with a nonzero exit code; without
    // it the script would run on past the error.
    const std::vector<std::pair<std::string, std::vector<std::string>>> runners = {
        {"sqlite3 shell", {"sqlite3", "-bail"}},
        {"executescript", {"/usr/bin/python3", "-c", executescript}},
    };
    for (const auto &[how, command] : runners) {
        const fs::path file = db.folder() / (how + ".sqlite");
        std::vector<std::string> argv = command;
        // The database comes last for both commands: the shell takes it as the file to open, and
        // with python3 -c it is sys.argv[1].
        argv.push_back(file.string());
        rbtest::ChildOptions withScript;
        withScript.input = ReadFile(script);
        const rbtest::ChildResult run = rbtest::RunChild(argv, withScript);
        ASSERT_EQ(run.exitCode, 0) << how << ": " << run.err;
        ExpectSqliteDatabase(file, how);
    }
}

// ---- PostgreSQL ----------------------------------------------------------------------

// The text PostgreSQL gives for a stored date: years up to 0 are written as years BC.
std::string PostgresDate(const std::string &iso) {
    // The search starts at 1 so that the minus of a negative year is not taken for the separator:
    // -4713-11-24 splits into -4713 and -11-24.
    const size_t dash = iso.find('-', 1);
    const long year = std::stol(iso.substr(0, dash));
    if (year >= 1) return iso;
    char text[32];
    // There is no year 0 in the BC count, so year y becomes 1 - y: 0000-01-01 gives 0001-01-01 BC,
    // and -4713-11-24 gives 4714-11-24 BC.
    std::snprintf(text, sizeof text, "%04ld%s BC", 1 - year, iso.substr(dash).c_str());
    return text;
}

// Begins with a control character that none of the test texts contains, so a null cannot be
// confused with an empty text or with the stored text NULL of the LOOKS table.
constexpr char kNullMark[] = "\x1dNULL";

// The name the PostgreSQL outputs give a table by default: folded to lower case.
std::string PostgresName(std::string name) {
    // The cast matters for bytes above 127: where char is signed they are negative, and tolower is
    // undefined for them.
    for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

void ExpectPostgresTable(const rbtest::PostgresCluster &cluster, const std::string &name,
                         const Table &table, const std::string &how,
                         const std::map<std::string, Cell> &changed = {}) {
    // Unaligned output without headings, with control characters between fields and rows: the
    // stored texts contain tabs and line feeds, so psql's usual separators could not be told from
    // data.
    const rbtest::PostgresCluster::Result result = cluster.Psql(
        {"-A", "-t", "-F", "\x1f", "-R", "\x1e", "-P", std::string("null=") + kNullMark, "-c",
         "SELECT * FROM public.\"" + PostgresName(name) + "\""});
    ASSERT_EQ(result.exitCode, 0) << how << ": " << result.err;
    std::vector<std::vector<std::string>> rows;
    std::string text = result.out;
    // psql ends the last row with a newline whatever the row separator is. One is removed and no
    // more, as any further newline would belong to the last field.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Empty output means no rows. Otherwise the last row ends at the end of the text: for two rows
    // of three characters the separator is at 3, the second row runs from 4 to 7, and start
    // becomes 8, which ends the loop.
    for (size_t start = 0; start <= text.size() && !text.empty();) {
        size_t end = text.find('\x1e', start);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> fields;
        std::string row = text.substr(start, end - start);
        // A row with n separators gives n + 1 fields, so an empty field at the end is kept and the
        // column count below stays right.
        for (size_t from = 0;;) {
            const size_t at = row.find('\x1f', from);
            fields.push_back(
                row.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + 1;
        }
        rows.push_back(fields);
        start = end + 1;
    }
    ASSERT_EQ(rows.size(), table.rows.size()) << how << " " << table.name;
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), table.kinds.size()) << how << " " << table.name;
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string where = how + " " + table.name + " row " + std::to_string(r + 1) +
                                      " column " + std::to_string(c + 1);
            Cell expected = table.rows[r][c];
            // The keys of `changed` are zero-based "row:column", while the messages count from 1:
            // "0:1" is reported as row 1 column 2. A value of nullopt there means that a null is
            // expected.
            if (auto change = changed.find(std::to_string(r) + ":" + std::to_string(c));
                change != changed.end())
                expected = change->second;
            const std::string &got = rows[r][c];
            if (!expected) {
                EXPECT_EQ(got, kNullMark) << where;
            } else if (table.kinds[c] == Kind::kFloat) {
                // The server spells floats its own way, 1.0 as 1 and -0.0 as -0, so they are
                // compared as doubles with the sign kept.
                EXPECT_TRUE(SameFloat(*expected, got))
                    << where << ": " << got << " for " << *expected;
            } else if (table.kinds[c] == Kind::kDate) {
                EXPECT_EQ(got, PostgresDate(*expected)) << where;
            } else {
                EXPECT_EQ(got, *expected) << where;
            }
        }
    }
}

// The tests share one server; each starts from an empty public schema.
class Postgres : public rbtest::PostgresTest {
protected:
    void SetUp() override {
        rbtest::PostgresTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked here
        // before the server is used.
        if (IsSkipped()) return;
        ASSERT_EQ(
            cluster().Psql({"-c", "DROP SCHEMA public CASCADE; CREATE SCHEMA public;"}).exitCode,
            0);
    }
};

TEST_F(Postgres, ScriptLoadsWholeWithEveryValueAsStored) {
    const Fidelity db;
    // The other tables have tests of their own, as they are renamed, altered or make the export
    // incomplete. NUMS does load whole: its oldest date, -4713-11-24, is the server's first day.
    for (const std::string name : {"TEXTS", "NUMS", "ONECOL"}) {
        const fs::path script = db.Export("sql", name, {"--sql", "postgres"});
        const rbtest::PostgresCluster::Result load = cluster().Psql({"-f", script.string()});
        ASSERT_EQ(load.exitCode, 0) << name << ": " << load.err;
        ExpectPostgresTable(cluster(), name, TableNamed(name), "psql -f");
    }
}

TEST_F(Postgres, NulBecomesTheReplacementCharacterAndIsReported) {
    const Fidelity db;
    const fs::path script = db.folder() / "nuls.sql";
    const rbtest::ChildResult run =
        db.Rbdump({"export", "-f", "sql", "--sql", "postgres", "-o", script.string(), "NULS"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Two of the three texts hold a zero byte, which a PostgreSQL text cannot store. Replacing it
    // is reported but still counts as a complete export, hence exit code 0.
    EXPECT_NE(run.err.find("2"), std::string::npos)
        << "the count of changed values is not said: " << run.err;
    ASSERT_EQ(cluster().Psql({"-f", script.string()}).exitCode, 0);
    // One replacement character, the UTF-8 bytes EF BF BD, stands for each zero byte. The literal
    // is split before the b because a \x escape takes all hex digits that follow, and b is one.
    ExpectPostgresTable(cluster(), "NULS", TableNamed("NULS"), "NUL",
                        {{"0:1",
                          "a\xEF\xBF\xBD"
                          "b"},
                         {"1:1", "\xEF\xBF\xBD"}});
}

TEST_F(Postgres, DatesBeforeTheServersFirstDayBecomeNullAndMakeTheExportIncomplete) {
    const Fidelity db;
    const fs::path script = db.folder() / "olddays.sql";
    const rbtest::ChildResult run =
        db.Rbdump({"export", "-f", "sql", "--sql", "postgres", "-o", script.string(), "OLDDAYS"});
    // A lost date is graver than a replaced character: the script is still written and loads, but
    // the exit code is 1.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("olddays.day: 1 date"), std::string::npos)
        << "the note names the column as the script does: " << run.err;
    ASSERT_EQ(cluster().Psql({"-f", script.string()}).exitCode, 0);
    // Just the first row changes: -4713-11-19 lies five days before the server's first day,
    // -4713-11-24, which the second row holds and which must survive.
    ExpectPostgresTable(cluster(), "OLDDAYS", TableNamed("OLDDAYS"), "old dates", {{"0:1", N}});
}

// `table` with only the columns at `indexes`, in their order.
Table Sliced(const Table &table, const std::vector<size_t> &indexes) {
    Table sliced{table.name, {}, {}};
    // at() throws on an index beyond the table, so a wrong index in a test case fails loudly.
    for (size_t index : indexes) sliced.kinds.push_back(table.kinds.at(index));
    for (const std::vector<Cell> &row : table.rows) {
        std::vector<Cell> &cells = sliced.rows.emplace_back();
        for (size_t index : indexes) cells.push_back(row.at(index));
    }
    return sliced;
}

// A script of chosen columns creates and fills just those, in the order named, with every
// value as stored; a date outside the server's range is still NULL, and still said.
TEST_F(Postgres, ScriptOfChosenColumnsLoadsThoseColumnsAsStored) {
    const Fidelity db;
    // `indexes` lists the positions in kTables of the columns named in `columns`, in the same
    // order. `changed` is keyed by positions in the sliced table, so the lost date of OLDDAYS is
    // "0:0" here and "0:1" in the test of the whole table.
    struct Case {
        const char *table;
        const char *columns;
        std::vector<size_t> indexes;
        std::map<std::string, Cell> changed;
    };
    const Case cases[] = {
        {"NUMS", "C,day,R,T", {5, 3, 1, 4}, {}},
        {"OLDDAYS", "DAY", {1}, {{"0:0", N}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // SetUp empties the schema once per test, so each case does it again for itself.
        ASSERT_EQ(cluster()
                      .Psql({"-c", "DROP SCHEMA public CASCADE; CREATE SCHEMA public;"})
                      .exitCode,
                  0);
        const fs::path script = db.folder() / (std::string(c.table) + "-chosen.sql");
        const rbtest::ChildResult run =
            db.Rbdump({"export", "-f", "sql", "--sql", "postgres", "--columns", c.columns, "-o",
                       script.string(), c.table});
        // A case with changed values expects exit code 1 and the note about dates; a case without
        // them expects 0 and no such note.
        EXPECT_EQ(run.exitCode, c.changed.empty() ? 0 : 1) << run.err;
        EXPECT_EQ(run.err.find("date lies outside") != std::string::npos, !c.changed.empty())
            << run.err;
        const rbtest::PostgresCluster::Result load = cluster().Psql({"-f", script.string()});
        ASSERT_EQ(load.exitCode, 0) << load.err;
        ExpectPostgresTable(cluster(), c.table, Sliced(TableNamed(c.table), c.indexes),
                            "chosen columns", c.changed);
    }
}

TEST_F(Postgres, ReservedAndRepeatedColumnNamesAreRenamedInOrder) {
    const Fidelity db;
    const fs::path script = db.Export("sql", "sqlite_t", {"--sql", "postgres"});
    ASSERT_EQ(cluster().Psql({"-f", script.string()}).exitCode, 0);
    // attnum > 0 leaves out the system columns, whose numbers are negative; otherwise ctid and
    // xmin would be listed for any table. The inner quotes keep the cast to regclass from folding
    // the name.
    const auto columns = cluster().Query(
        "SELECT attname FROM pg_attribute WHERE attrelid = '\"sqlite_t\"'::regclass AND attnum > 0 "
        "ORDER BY attnum");
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[2][0], "a") << "the first of two names keeps it";
    // PostgreSQL refuses to create a column named like one of its system columns, so such names
    // must have been changed for the script to load at all.
    for (const auto &column : columns)
        for (const char *reserved : {"xmin", "ctid", "tableoid"}) EXPECT_NE(column[0], reserved);
    ExpectPostgresTable(cluster(), "sqlite_t", TableNamed("sqlite_t"), "reserved names");
}

// A table without columns, and a text column narrower than its 4-byte cell that holds four
// characters; the script sets its own client encoding, whatever the session had.
TEST_F(Postgres, ScriptTakesTablesWithoutColumnsAndTextsAsWideAsTheirCell) {
    const Fidelity db(json::parse(R"({
      "name": "pgedge",
      "tables": [
        {"name": "EMPTY", "columns": [], "records": [[], []]},
        {"name": "NARROW", "columns": [{"name": "T", "type": "text", "length": 2}],
         "records": [[{"hex": "61626364"}], ["Z\u00fc"], ["a"]]}
      ]})"));
    const fs::path script = db.Export("sql", "", {"--sql", "postgres"});
    // Puts the session into another encoding first. If the script did not set its own, the two
    // bytes of ü would be stored as two characters and the last query would show it.
    const rbtest::PostgresCluster::Result load =
        cluster().Psql({}, "SET client_encoding = 'LATIN1';\n" + ReadFile(script));
    ASSERT_EQ(load.exitCode, 0) << load.err;
    // Without columns there are no values to compare, so the number of rows shows that both
    // records were loaded.
    EXPECT_EQ(cluster().Query("SELECT count(*) FROM empty"),
              (std::vector<std::vector<std::string>>{{"2"}}));
    EXPECT_EQ(cluster().Query("SELECT t FROM narrow"),
              (std::vector<std::vector<std::string>>{{"abcd"}, {"Z\xC3\xBC"}, {"a"}}));
}

// TSV writes dates in ISO 8601, whose years before 1 PostgreSQL does not read, so NUMS goes
// through COPY with its dates as day numbers (--dates raw on both sides).
Table WithDayNumbers(Table table, size_t column) {
    // As an integer the column is compared as plain text in ExpectPostgresTable instead of passing
    // through PostgresDate.
    table.kinds[column] = Kind::kInteger;
    const json description = json::parse(ReadFile(fs::path(LOADERS_DIR) / "fidelity.json"));
    for (const json &stored : description["tables"])
        if (stored["name"] == table.name)
            for (size_t r = 0; r < table.rows.size(); ++r) {
                // The description gives a day either as an ISO text, converted here, or as a
                // number, taken as it is. The column must have no nulls, since a null would come
                // out as the text "null".
                const json &day = stored["records"][r][column];
                table.rows[r][column] =
                    day.is_string()
                        ? std::to_string(rbmake::Date::FromIso(day.get<std::string>()).julianDay)
                        : day.dump();
            }
    return table;
}

TEST_F(Postgres, CopyTakesTsvWithNullsApartFromEmptyTexts) {
    const Fidelity db;
    for (const std::string name : {"TEXTS", "NUMS", "ONECOL"}) {
        // The same option goes to schema and export: with day numbers in the file, the column must
        // be created to take numbers and not dates.
        const std::vector<std::string> dates = name == "NUMS"
                                                   ? std::vector<std::string>{"--dates", "raw"}
                                                   : std::vector<std::string>{};
        std::vector<std::string> schemaArguments = {"schema", "--sql", "postgres", name};
        schemaArguments.insert(schemaArguments.end(), dates.begin(), dates.end());
        const rbtest::ChildResult schema = db.Rbdump(schemaArguments);
        ASSERT_EQ(schema.exitCode, 0) << schema.err;
        ASSERT_EQ(cluster().Psql({}, schema.out).exitCode, 0) << schema.out;
        // COPY in text format would take a heading line for a row of data.
        std::vector<std::string> options = {"--no-header"};
        options.insert(options.end(), dates.begin(), dates.end());
        const fs::path tsv = db.Export("tsv", name, options);
        // \copy makes psql read the file, so the server needs no access to the scratch folder. No
        // NULL option is given, so nulls must be written as \N, the default of COPY, which keeps
        // them apart from empty fields.
        const rbtest::PostgresCluster::Result copy = cluster().Psql(
            {"-c", "\\copy " + PostgresName(name) + " FROM '" + tsv.string() + "' (FORMAT text)"});
        ASSERT_EQ(copy.exitCode, 0) << name << ": " << copy.err;
        ExpectPostgresTable(cluster(), name,
                            name == "NUMS" ? WithDayNumbers(TableNamed(name), 3) : TableNamed(name),
                            "COPY of TSV");
    }
}


// COPY takes a field equal to the null text for a null before it undoes the escapes: a
// text that would be written as the --null text (NULL, -, the escape of a text holding a
// tab or a backslash, or an integer 0 with --null 0) has its first byte escaped, so that it
// reads back as itself.
TEST_F(Postgres, CopyTakesTsvWithANullTextOfItsOwnApartFromTextsEqualToIt) {
    const Fidelity db(json::parse(R"({
      "name": "nulltext",
      "tables": [{"name": "LOOKS",
        "columns": [{"name": "I", "type": "integer"}, {"name": "S", "type": "text", "length": 8}],
        "records": [[1, "NULL"], [2, "-"], [0, ""], [3, null], [null, "0"], [4, "a\\b"],
                    [5, "\\N"], [6, "\tNULL"], [7, "NULLS"]]}]})"));
    // The same rows as in the description, in the same order. NULLS merely begins like a null
    // text, and must come through as it is.
    const Table looks = {"LOOKS",
                         {I, T},
                         {{"1", "NULL"},
                          {"2", "-"},
                          {"0", ""},
                          {"3", N},
                          {N, "0"},
                          {"4", "a\\b"},
                          {"5", "\\N"},
                          {"6", "\tNULL"},
                          {"7", "NULLS"}}};
    const rbtest::ChildResult schema = db.Rbdump({"schema", "--sql", "postgres", "LOOKS"});
    ASSERT_EQ(schema.exitCode, 0) << schema.err;
    // Each of these equals a field that some row would produce: 0 matches both the integer of row
    // 3 and the text of row 5, a\\b is the escaped form of a\b, and \tNULL that of a tab followed
    // by NULL.
    for (const std::string nullText : {"NULL", "-", "0", "a\\\\b", "\\tNULL", "\\N"}) {
        SCOPED_TRACE("--null " + nullText);
        const fs::path tsv = db.Export("tsv", "LOOKS", {"--no-header", "--null", nullText});
        // The table is dropped on each pass because the one before has filled it. The data follows
        // COPY in the same input and ends with a line holding \. alone, so the TSV must end with a
        // line feed. The null text stands in a plain SQL literal, where backslashes are kept as
        // they are.
        const rbtest::PostgresCluster::Result copy = cluster().Psql(
            {}, "DROP TABLE IF EXISTS public.looks;\n" + schema.out +
                    "COPY public.looks FROM STDIN (FORMAT text, NULL '" + nullText + "');\n" +
                    ReadFile(tsv) + "\\.\n");
        ASSERT_EQ(copy.exitCode, 0) << copy.err;
        ExpectPostgresTable(cluster(), "LOOKS", looks, "COPY with --null " + nullText);
    }
}

}  // namespace
