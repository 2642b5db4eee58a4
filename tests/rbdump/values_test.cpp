// Every format read back and compared value by value with the description it was built
// from: CSV parsed, JSON parsed, the SQL script run in SQLite, the SQLite file opened. Also
// code page conversion, the awkward numbers (NaN, infinities, 16-digit currency, the last
// second of a day) and names and texts made to break quoting.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <sstream>

#include "rbdump_run.h"

namespace rbdump_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A description's user tables as rbdump should show them, in its default text forms.
struct ExpectedColumn {
    std::string name;
    // The description's own type word, such as "real" or "note". ExpectedText, TextOf and
    // SqliteRows choose a value's text form by it, so a word they don't test for is handled as
    // plain text or by the kind of the value read back.
    std::string type;
};
struct ExpectedTable {
    std::string name;
    std::vector<ExpectedColumn> columns;
    // One inner vector per live record, with a cell for each entry of columns in the same order.
    // The optional keeps a null apart from an empty text, which a plain string could not do.
    std::vector<std::vector<std::optional<std::string>>> records;  // nullopt = null
};

// Without a precision, to_chars writes the fewest digits that read back to the same value. A
// single-precision value must be narrowed first: 0.1 held as a float and printed as a double would
// be 0.10000000149011612, but as a float it is 0.1. A whole value gets no point here (1.0 gives
// "1"), while rbdump's CSV has "1.0", so the two agree only on values with a fraction or an
// exponent.
std::string Shortest(double value, bool asFloat) {
    char text[64];
    const auto end = asFloat ? std::to_chars(text, text + sizeof text, static_cast<float>(value))
                             : std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// Turns one cell of the description into the text rbdump should show for it, or nullopt for a
// null.
std::optional<std::string> ExpectedText(const std::string &type, const json &cell) {
    // Null is handled first because get throws on a null cell. A null note is expected back as an
    // empty text and not as null. The explicit optional gives both arms of the conditional a
    // common type.
    if (cell.is_null()) return type == "note" ? std::optional<std::string>("") : std::nullopt;
    if (type == "integer") return std::to_string(cell.get<int64_t>());
    if (type == "real" || type == "double") return Shortest(cell.get<double>(), type == "real");
    // Throws unless the cell is a JSON string, so dates, times and amounts in a description
    // compared this way must be written as text; a number or a {"hex": ...} object would end the
    // test here.
    return cell.get<std::string>();  // text, note, ISO date and time, currency as written
}

// Flattens a description into the rows an export should hold, in the description's order. What an
// export leaves out is dropped here too: system tables, tables marked passedOver and dead records.
std::vector<ExpectedTable> ExpectedTables(const json &description) {
    std::vector<ExpectedTable> tables;
    for (const json &table : description["tables"]) {
        if (table.value("system", false) || table.value("passedOver", false)) continue;
        ExpectedTable expected{table["name"], {}, {}};
        for (const json &column : table["columns"])
            expected.columns.push_back({column["name"], column["type"]});
        for (const json &record : table["records"]) {
            // Only the object form of a record can carry the dead flag; value() throws on an
            // array, hence the is_object test in front.
            if (record.is_object() && record.value("dead", false)) continue;
            // A record is either its cells directly or an object with them under "cells". The key
            // must be there in the second form, since reading a missing key through a const json
            // is undefined.
            const json &cells = record.is_object() ? record["cells"] : record;
            std::vector<std::optional<std::string>> row;
            for (size_t i = 0; i < expected.columns.size(); ++i) {
                const ExpectedColumn &column = expected.columns[i];
                // Cells given as an array go by position and must cover every column. Cells given
                // as an object go by column name, and a column left out becomes null: with columns
                // A and B, {"A": 1} gives 1 and then a null.
                const json cell = cells.is_array() ? cells[i] : cells.value(column.name, json());
                row.push_back(ExpectedText(column.type, cell));
            }
            expected.records.push_back(row);
        }
        tables.push_back(expected);
    }
    return tables;
}

// The text form of a JSON value as rbdump writes it into CSV. A currency amount, which the
// JSON parser reads as a double, is compared in the form of the expected amount.
std::optional<std::string> TextOf(const json &value, const std::string &type,
                                  const std::optional<std::string> &expected) {
    // The order of the tests matters: currency and real come before the general floating-point
    // case, which would otherwise print them in the form of a double.
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    // A JSON number loses trailing zeros: 12.50 parses as 12.5 and would print as "12.5". When the
    // numbers are equal the expected text is returned, so the comparison passes; when they differ
    // the value falls through and its own digits show in the failure. Testing expected first keeps
    // stod away from a null.
    if (type == "currency" && expected && std::stod(*expected) == value.get<double>())
        return expected;
    if (type == "real") return Shortest(value.get<double>(), true);
    if (value.is_number_float()) return Shortest(value.get<double>(), false);
    // What is left is mainly integers, which dump writes as bare digits, just as to_string does
    // for the expected value.
    return value.dump();
}

// Rows of a table read back from SQLite, in rbdump's text forms.
std::vector<std::vector<std::optional<std::string>>> SqliteRows(sqlite3 *db,
                                                                const ExpectedTable &table) {
    // Reads the whole table into memory, so the rows stay valid after the statement is finalized
    // and the database closed.
    std::vector<std::vector<std::optional<std::string>>> rows;
    sqlite3_stmt *statement = nullptr;
    std::string quoted;
    // Inside a quoted SQL identifier a double quote is written twice: the table Q"T' is selected
    // as "Q""T'". The single quote needs nothing here.
    for (char c : table.name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    // Without an ORDER BY, SQLite promises no row order. The rowid order is taken as the order of
    // insertion, which lets the callers compare row by row with the description.
    const std::string sql = "SELECT * FROM \"" + quoted + "\" ORDER BY rowid";
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. If
    // preparing fails the statement stays null, the first step returns an error instead of a row,
    // finalizing null does nothing, and the caller gets no rows.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::optional<std::string>> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // Columns are matched by position, so the ExpectedTable needs at least as many columns
            // as the SQLite table and in the same order.
            const std::string &type = table.columns[static_cast<size_t>(i)].type;
            // SQLite types each value and not only the column, so the switch asks for the class of
            // this very cell. That lets an integer stored in a text column show up as what it is.
            switch (sqlite3_column_type(statement, i)) {
                case SQLITE_NULL: row.emplace_back(); break;
                case SQLITE_INTEGER:
                    row.push_back(std::to_string(sqlite3_column_int64(statement, i)));
                    break;
                case SQLITE_FLOAT:
                    // SQLite holds each floating-point number as a double; narrowing by the
                    // described type gives back the short form of a single-precision value.
                    row.push_back(Shortest(sqlite3_column_double(statement, i), type == "real"));
                    break;
                default:
                    // Texts land here, including dates, times and amounts stored as text. The
                    // pointer is read up to the first zero byte and belongs to the statement, so
                    // the text is copied before the next step.
                    row.push_back(
                        reinterpret_cast<const char *>(sqlite3_column_text(statement, i)));
            }
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

std::string SqliteColumnType(sqlite3 *db, const std::string &table, const std::string &column) {
    sqlite3_stmt *statement = nullptr;
    const std::string sql = "SELECT type FROM pragma_table_info(?) WHERE name = ?";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, column.c_str(), -1, SQLITE_TRANSIENT);
    // The text belongs to the statement and dies with it, so it is copied into a string before the
    // finalize below.
    std::string type = sqlite3_step(statement) == SQLITE_ROW
                           ? reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))
                           : "";
    sqlite3_finalize(statement);
    return type;
}

// Holds one database and the rows expected from it, both made from the same description for each
// test. Tests call Export, parse its output with an independent reader and compare with tables_,
// so an expected value never comes from rbdump itself.
class ValuesReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        description_ = ExampleDescription("shop");
        dataFile_ = WriteDatabase(description_, scratch_.path());
        tables_ = ExpectedTables(description_);
    }

    // Puts the command and the database in front, so args starts with a table name or an option.
    // Exit code 0 is demanded of every export: one that finishes with code 1, as those with lost
    // currency digits do below, fails here even if its output is right.
    RunResult Export(std::vector<std::string> args) {
        args.insert(args.begin(), {"export", dataFile_.string()});
        RunResult result = RunRbdump(args, scratch_.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result;
    }

    // Compares whole tables at once, so a missing, extra or reordered row fails as well as a wrong
    // value. The caller keeps ownership of db and closes it.
    void ExpectSqliteHoldsEveryRow(sqlite3 *db) {
        for (const ExpectedTable &table : tables_) {
            SCOPED_TRACE(table.name);
            EXPECT_EQ(SqliteRows(db, table), table.records);
        }
    }

    ScratchDir scratch_;
    json description_;
    fs::path dataFile_;
    std::vector<ExpectedTable> tables_;
};

TEST_F(ValuesReadBack, CsvParsesToTheDescribedValues) {
    for (const ExpectedTable &table : tables_) {
        SCOPED_TRACE(table.name);
        const auto rows = ParseCsv(Export({table.name}).out);
        // One row more than the records, for the header. It is an ASSERT because the loops below
        // index rows by the record count.
        ASSERT_EQ(rows.size(), table.records.size() + 1);
        for (size_t i = 0; i < table.columns.size(); ++i)
            EXPECT_EQ(rows[0][i].text, table.columns[i].name);
        for (size_t r = 0; r < table.records.size(); ++r) {
            ASSERT_EQ(rows[r + 1].size(), table.columns.size());
            for (size_t i = 0; i < table.columns.size(); ++i) {
                const CsvField &field = rows[r + 1][i];
                // In CSV only the quotes tell a null from an empty text: a null is an empty field
                // without quotes, an empty text is written as "". Comparing field.text alone would
                // let one pass for the other.
                const bool null = field.text.empty() && !field.quoted;
                EXPECT_EQ(null ? std::nullopt : std::optional<std::string>(field.text),
                          table.records[r][i])
                    << "record " << r << " column " << table.columns[i].name;
            }
        }
    }
}

TEST_F(ValuesReadBack, JsonAndJsonLinesParseToTheDescribedValues) {
    // With several tables the document is an object keyed by table name, each holding an array of
    // records; an export of one table is a bare array, as the raw date test below relies on.
    const json document = json::parse(Export({"-f", "json"}).out);
    ASSERT_EQ(document.size(), tables_.size());
    for (const ExpectedTable &table : tables_) {
        SCOPED_TRACE(table.name);
        std::vector<json> lines;
        const std::string jsonl = Export({table.name, "-f", "jsonl"}).out;
        // Each line must end in a line feed: a last line without one is not collected, and the
        // comparison with the document then fails on the count.
        for (size_t start = 0, end; (end = jsonl.find('\n', start)) != std::string::npos;
             start = end + 1)
            lines.push_back(json::parse(jsonl.substr(start, end - start)));
        // Both formats must give equal records, so the values need checking against the
        // description only once, on the document.
        EXPECT_EQ(lines,
                  std::vector<json>(document[table.name].begin(), document[table.name].end()));
        ASSERT_EQ(document[table.name].size(), table.records.size());
        for (size_t r = 0; r < table.records.size(); ++r)
            for (size_t i = 0; i < table.columns.size(); ++i) {
                const ExpectedColumn &column = table.columns[i];
                const std::optional<std::string> &expected = table.records[r][i];
                // at throws when a key is missing, so a null column has to be written as null and
                // may not be left out of the record.
                EXPECT_EQ(TextOf(document[table.name][r].at(column.name), column.type, expected),
                          expected)
                    << "record " << r << " column " << column.name;
            }
    }
}

TEST_F(ValuesReadBack, TheSqlScriptRunsInSqliteAndHoldsEveryRow) {
    const std::string script = Export({"-f", "sql"}).out;
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    char *error = nullptr;
    // EXPECT lets the test go on to free the message and close the database after a failure. The
    // message is set only on an error; freeing a null one does nothing.
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    ExpectSqliteHoldsEveryRow(db);
    sqlite3_close(db);
}

TEST_F(ValuesReadBack, TheSqliteFileHoldsEveryRowInTypedColumns) {
    const fs::path file = scratch_.path() / "shop.sqlite";
    Export({"-f", "sqlite", "-o", file.string()});
    sqlite3 *db = nullptr;
    // Opened read-only so that a missing file is an error. A plain sqlite3_open may create an
    // empty database in its place and move the failure to a later query.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ExpectSqliteHoldsEveryRow(db);
    // SQLite has no date or decimal type of its own, so dates and amounts are expected in TEXT
    // columns. For an amount this also keeps the written digits: 12.50 stays "12.50", where REAL
    // would give 12.5.
    const std::pair<const char *, const char *> types[] = {
        {"CUSTID", "INTEGER"}, {"NAME", "TEXT"}, {"JOINED", "TEXT"}, {"BALANCE", "TEXT"}};
    for (const auto &[column, type] : types)
        EXPECT_EQ(SqliteColumnType(db, "CUSTOMER", column), type);
    EXPECT_EQ(SqliteColumnType(db, "PRODUCT", "WEIGHT"), "REAL");
    sqlite3_close(db);
}

TEST_F(ValuesReadBack, RawDatesAreJulianDayNumbersInEveryFormat) {
    // Row 0 is the header, so [1][3] is the first record's fourth column, JOINED. Julian day
    // 2451545 is 2000-01-01.
    EXPECT_EQ(ParseCsv(Export({"CUSTOMER", "--dates", "raw"}).out)[1][3].text, "2451545");
    // Compared with a number, so the same digits written as a JSON string would fail.
    EXPECT_EQ(json::parse(Export({"CUSTOMER", "-f", "json", "--dates", "raw"}).out)[0]["JOINED"],
              2451545);
    const fs::path file = scratch_.path() / "raw.sqlite";
    Export({"CUSTOMER", "-f", "sqlite", "--dates", "raw", "-o", file.string()});
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The option changes the declared type as well as the values: the same column is TEXT in the
    // default form, as the test above checks.
    EXPECT_EQ(SqliteColumnType(db, "CUSTOMER", "JOINED"), "INTEGER");
    sqlite3_close(db);
}

// A one-table database of `columns` and `records`, for the awkward values below.
json OneTable(const std::string &table, json columns, json records,
              json settings = json::object()) {
    // A braced list whose every item is a pair starting with a string becomes a JSON object. The
    // list of tables is therefore spelled json::array, so that it can't be taken for one.
    return {
        {"name", "odd"},
        {"settings", settings},
        {"tables", json::array({{{"name", table}, {"columns", columns}, {"records", records}}})}};
}

TEST(AwkwardValues, NonFiniteNumbersTakeEachFormatsOwnForm) {
    const ScratchDir scratch;
    // JSON has no NaN or infinity, so the description gives them as strings. Each row is spelled
    // json::array to keep rows lists, whatever their first cell is.
    const fs::path db = WriteDatabase(
        OneTable("NUMS", {{{"name", "R"}, {"type", "real"}}, {{"name", "D"}, {"type", "double"}}},
                 json::array({json::array({"nan", "-inf"}), json::array({"inf", 1e300}),
                              json::array({0.1, 5e-324})})),
        scratch.path());
    const RunResult csv = RunRbdump({"export", db.string()}, scratch.path());
    // CSV writes the words as they are. The real 0.1 must print in its short single-precision
    // form, and 5e-324, the smallest double above zero, must not turn into 0.
    EXPECT_EQ(csv.out, "R,D\r\nnan,-inf\r\ninf,1e+300\r\n0.1,5e-324\r\n");
    const RunResult jsonl = RunRbdump({"export", db.string(), "-f", "jsonl"}, scratch.path());
    // Writing null for a number JSON can't hold brings a warning but leaves the exit code at 0,
    // unlike the lost currency digits below, which give 1.
    EXPECT_EQ(jsonl.exitCode, 0);
    EXPECT_EQ(jsonl.out,
              "{\"R\":null,\"D\":null}\n{\"R\":null,\"D\":1e+300}\n{\"R\":0.1,\"D\":5e-324}\n");
    EXPECT_NE(jsonl.err.find("NUMS.R: NaN and infinite numbers are written as null"),
              std::string::npos)
        << jsonl.err;
    const RunResult sql = RunRbdump({"export", db.string(), "-f", "sql"}, scratch.path());
    // SQL has no plain literal for infinity. 9e999 is beyond the range of a double, so SQLite
    // reads it as infinity; NaN has no such form and becomes NULL.
    EXPECT_NE(sql.out.find("(NULL, -9e999),\n(9e999, 1e+300)"), std::string::npos) << sql.out;
}

// Reals and doubles read back as floating-point numbers: every text form has a point or an
// exponent, and -0.0 keeps its sign (PostgreSQL reads it only from a quoted literal).
TEST(AwkwardValues, FloatsCarryAPointOrAnExponentInEveryTextFormat) {
    const ScratchDir scratch;
    // Whole values and both zeros sit in each column type, since these are the ones a shortest
    // form would print without a point. The 100 is a JSON integer in a real column and must still
    // come out as 100.0.
    const fs::path db = WriteDatabase(
        OneTable("F", {{{"name", "R"}, {"type", "real"}}, {{"name", "D"}, {"type", "double"}}},
                 json::array({json::array({1.0, -0.0}), json::array({-0.0, 1e30}),
                              json::array({100, 2.5})})),
        scratch.path());
    struct Case {
        std::vector<std::string> options;
        const char *expected;  // the output, or a part of it for SQL
    };
    const Case cases[] = {
        {{}, "R,D\r\n1.0,-0.0\r\n-0.0,1e+30\r\n100.0,2.5\r\n"},
        {{"-f", "tsv"}, "R\tD\n1.0\t-0.0\n-0.0\t1e+30\n100.0\t2.5\n"},
        {{"-f", "jsonl"},
         "{\"R\":1.0,\"D\":-0.0}\n{\"R\":-0.0,\"D\":1e+30}\n{\"R\":100.0,\"D\":2.5}\n"},
        {{"-f", "json"},
         "[\n{\"R\":1.0,\"D\":-0.0},\n{\"R\":-0.0,\"D\":1e+30},\n{\"R\":100.0,\"D\":2.5}\n]\n"},
        {{"-f", "sql"}, "(1.0, -0.0),\n(-0.0, 1e+30),\n(100.0, 2.5);"},
        {{"-f", "sql", "--sql", "postgres"}, "(1.0, '-0.0'),\n('-0.0', 1e+30),\n(100.0, 2.5);"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::string> args = {"export", db.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult result = RunRbdump(args, scratch.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Options come in pairs, so a list that isn't empty has an element 1. SQL output holds
        // more than the rows, so only that part is looked for; the other formats must match to the
        // byte.
        if (c.options.size() > 0 && c.options[1] == "sql")
            EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
        else
            EXPECT_EQ(result.out, c.expected);
    }
}

TEST(AwkwardValues, CurrencyIsExactAndLostDigitsAreReported) {
    const ScratchDir scratch;
    const fs::path db =
        WriteDatabase(OneTable("MONEY", {{{"name", "C"}, {"type", "currency"}}},
                               {{"999999999999.99"}, {"-0.02"}, {"12345678901234.56"}}),
                      scratch.path());
    struct Case {
        std::vector<std::string> options;
        const char *expected;
    };
    // The option only moves the point over the same stored digits. 12345678901234.56 is
    // 1234567890123456 without its point; the first 14 digits stay and the last two read as 0,
    // giving 1234567890123400. That shows as 12345678901234.00 with two decimals, as it stands
    // with none, and as 0.001234567890123400 with eighteen.
    const Case cases[] = {
        {{}, "C\r\n999999999999.99\r\n-0.02\r\n12345678901234.00\r\n"},
        {{"--currency-decimals", "0"}, "C\r\n99999999999999\r\n-2\r\n1234567890123400\r\n"},
        {{"--currency-decimals", "18"},
         "C\r\n0.000099999999999999\r\n-0.000000000000000002\r\n0.001234567890123400\r\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"export", db.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult result = RunRbdump(args, scratch.path());
        EXPECT_EQ(result.out, c.expected);
        // Code 1 stands for an export that was completed but lost data: the full output above is
        // still expected with it.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("MONEY.C: 1 currency amount of 15 or 16 digits keeps only "
                                  "its first 14; the lost digits read as 0"),
                  std::string::npos)
            << result.err;
    }
}

// A negative amount whose lowest four digits are 0001 stores FF FF in its lowest group, as a
// null marker written there alone does; the higher groups tell them apart.
TEST(AwkwardValues, NegativeAmountsEndingIn0001AreAmountsNotNulls) {
    const ScratchDir scratch;
    const json marker = {{"hex", "FFFF000000000000"}};
    const json fill = {{"hex", "FFFFFFFFFFFFFFFF"}};
    // Without its point, 600.01 is 60001, in groups of four digits 6 and 0001, so its lowest group
    // is the awkward one. The other two amounts put one and two more groups above it. The last
    // three records must all read as null, and without a warning, as exit code 0 shows.
    const fs::path db = WriteDatabase(
        OneTable("MONEY", {{{"name", "C"}, {"type", "currency"}}},
                 {{"-600.01"}, {"-10000.01"}, {"-8130340600.01"}, {marker}, {fill}, {nullptr}}),
        scratch.path());
    const RunResult result = RunRbdump({"export", db.string(), "-f", "jsonl"}, scratch.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "{\"C\":-600.01}\n{\"C\":-10000.01}\n{\"C\":-8130340600.01}\n"
                          "{\"C\":null}\n{\"C\":null}\n{\"C\":null}\n");
}

// The lines of `text` that hold `part`.
std::vector<std::string> LinesWith(const std::string &text, const std::string &part) {
    // Keeps the order of the text, on which the test below depends. getline drops the line feed
    // and also returns a last line that has none.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

// `note` with the TABLE.COLUMN that starts at `at` in lower case.
std::string FoldedNote(std::string note, size_t at) {
    // Stops at the first colon after at, so "A.X: 2 currency" becomes "a.x: 2 currency" and the
    // message keeps its case. The caller passes the length of the prefix, which leaves the
    // database path untouched. The cast is needed because tolower is undefined for negative char
    // values.
    for (size_t i = at; i < note.size() && note[i] != ':'; ++i)
        note[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(note[i])));
    return note;
}

// Every column of every table whose amounts lost digits, or are not valid amounts (group 3
// at 0x8000), is named with its count, in the order of the tables and their columns,
// whatever the format and however many workers.
TEST(AwkwardValues, LostDigitsAndInvalidAmountsAreCountedForEveryColumnOfEveryTable) {
    const ScratchDir scratch;
    // The counts come from here. In A.X, 12345678901234.56 has 16 digits and -1000000000000.02 has
    // 15, which makes 2; A.Y has one 16-digit amount and one invalid; B.W has three of 15 digits
    // and two invalid. The invalid ones are raw bytes because no decimal text could describe them.
    const fs::path db = WriteDatabase(json::parse(R"({"name": "lost", "tables": [
      {"name": "A",
       "columns": [{"name": "X", "type": "currency"}, {"name": "Y", "type": "currency"},
                   {"name": "Z", "type": "integer"}],
       "records": [["12345678901234.56", "1.00", 1], ["1.00", "99999999999999.99", 2],
                   ["-1000000000000.02", "2.00", 3],
                   ["1.00", {"hex": "0000000000000080"}, 4]]},
      {"name": "B", "columns": [{"name": "W", "type": "currency"}],
       "records": [["1234567890123.45"], ["1234567890123.46"], ["0.01"],
                   [{"hex": "0100000000000080"}], ["-1234567890123.47"],
                   [{"hex": "0000000000000080"}]]}
    ]})"),
                                      scratch.path());
    const std::string warning = "rbdump: " + db.string() + ": warning: ";
    const std::string lost = " currency amounts of 15 or 16 digits keep only their first 14";
    // Within one column the note on lost digits comes before the one on invalid amounts, and the
    // wording changes between one and several. The lines are compared whole and in this order.
    const std::vector<std::string> expected = {
        warning + "A.X: 2" + lost + "; the lost digits read as 0",
        warning + "A.Y: 1 currency amount of 15 or 16 digits keeps only its first 14" +
            "; the lost digits read as 0",
        warning + "A.Y: a currency value is not a valid amount; written as null",
        warning + "B.W: 3" + lost + "; the lost digits read as 0",
        warning + "B.W: 2 currency values are not valid amounts; written as null",
    };
    // Only a stem: each case adds its own ending, so no export meets another's output. The closing
    // slash in a name asks for a folder with a file per table.
    const fs::path out = scratch.path() / "out";
    const std::vector<std::vector<std::string>> outputs = {
        {"-o", out.string() + "-csv/"},
        {"-o", out.string() + "-csv2/", "-j", "2"},
        {"-f", "tsv", "-o", out.string() + "-tsv/"},
        {"-f", "json"},
        {"-f", "jsonl", "-j", "2"},
        {"-f", "sql"},
        {"-f", "sql", "--sql", "postgres"},
        {"-f", "sqlite", "-o", out.string() + ".sqlite"},
    };
    for (const std::vector<std::string> &options : outputs) {
        std::vector<std::string> args = {"export", db.string()};
        args.insert(args.end(), options.begin(), options.end());
        SCOPED_TRACE(args.back());
        const RunResult result = RunRbdump(args, scratch.path());
        EXPECT_EQ(result.exitCode, 1) << result.err;
        const std::vector<std::string> lines = LinesWith(result.err, ": warning: ");
        // An ASSERT, since the loop below indexes expected by the number of lines; it also catches
        // a warning given twice, as two workers might.
        ASSERT_EQ(lines.size(), expected.size()) << result.err;
        // The PostgreSQL script names the columns as it writes them, folded to lower case.
        const bool folded = std::find(args.begin(), args.end(), "postgres") != args.end();
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], folded ? FoldedNote(expected[i], warning.size()) : expected[i]);
    }
}

TEST(AwkwardValues, TimesDatesAndIntegersAtTheirLimits) {
    const ScratchDir scratch;
    // A day has 86400 seconds, so 24:00:00 is the last valid time and 86401 is one past it. The
    // zeros in the last record are ordinary values and must not be taken for nulls.
    const fs::path db = WriteDatabase(OneTable("EDGES",
                                               {{{"name", "T"}, {"type", "time"}},
                                                {{"name", "D"}, {"type", "date"}},
                                                {{"name", "I"}, {"type", "integer"}}},
                                               {{"24:00:00", "0001-01-01", -2147483648},
                                                {86401, "9999-12-31", 2147483646},
                                                {0, 0, 0}}),
                                      scratch.path());
    const RunResult result = RunRbdump({"export", db.string(), "--eol", "lf"}, scratch.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The time past the end of the day becomes an empty field with no effect on the exit code.
    // Date 0 is Julian day 0, which is 24 November of year -4713 in the Gregorian calendar carried
    // backwards with a year 0.
    EXPECT_EQ(result.out,
              "T,D,I\n24:00:00,0001-01-01,-2147483648\n,9999-12-31,2147483646\n"
              "00:00:00,-4713-11-24,0\n");
}

// A formatted number, date, time or amount is quoted when the delimiter is one of its
// characters or it reads as the null text; otherwise never.
TEST(AwkwardValues, FormattedValuesAreQuotedOnlyWhenTheyCouldBeMisread) {
    const ScratchDir scratch;
    const fs::path db = WriteDatabase(OneTable("MIXED",
                                               {{{"name", "I"}, {"type", "integer"}},
                                                {{"name", "R"}, {"type", "double"}},
                                                {{"name", "D"}, {"type", "date"}},
                                                {{"name", "T"}, {"type", "time"}},
                                                {{"name", "C"}, {"type", "currency"}}},
                                               {{0, 1.5, "2024-02-29", "12:30:00", "-7.25"},
                                                {-3, 1e30, "1999-12-31", "00:00:00", "0.00"}}),
                                      scratch.path());
    struct Case {
        std::vector<std::string> options;
        std::string rows;  // the two records
    };
    // The null text must match a whole field: with "0" as null text the integer 0 is quoted, but
    // 0.00 and 00:00:00 are not, though they contain it. A delimiter counts anywhere in the field:
    // with "." the value 1.5 is quoted and 1e+30 is not, and with "e" it is the other way round.
    const std::vector<Case> cases = {
        {{}, "0,1.5,2024-02-29,12:30:00,-7.25\n-3,1e+30,1999-12-31,00:00:00,0.00\n"},
        {{"--delimiter", "."},
         "0.\"1.5\".2024-02-29.12:30:00.\"-7.25\"\n-3.1e+30.1999-12-31.00:00:00.\"0.00\"\n"},
        {{"--delimiter", ":"}, "0:1.5:2024-02-29:\"12:30:00\":-7.25\n-3:1e+30:1999-12-31:\"00:00:00\":0.00\n"},
        {{"--delimiter", "e"}, "0e1.5e2024-02-29e12:30:00e-7.25\n-3e\"1e+30\"e1999-12-31e00:00:00e0.00\n"},
        {{"--null", "0"}, "\"0\",1.5,2024-02-29,12:30:00,-7.25\n-3,1e+30,1999-12-31,00:00:00,0.00\n"},
        {{"--null", "0.00"}, "0,1.5,2024-02-29,12:30:00,-7.25\n-3,1e+30,1999-12-31,00:00:00,\"0.00\"\n"},
        {{"--null", "N/A"}, "0,1.5,2024-02-29,12:30:00,-7.25\n-3,1e+30,1999-12-31,00:00:00,0.00\n"},
    };
    for (const Case &test : cases) {
        std::vector<std::string> args = {"export", db.string(), "--no-header", "--eol", "lf"};
        args.insert(args.end(), test.options.begin(), test.options.end());
        const RunResult result = RunRbdump(args, scratch.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, test.rows) << (test.options.empty() ? "" : test.options[0] + " " + test.options[1]);
    }
}

TEST(CodePages, TextsAndNamesAreConvertedAndInvalidBytesBecomeReplacementCharacters) {
    const ScratchDir scratch;
    // Every byte from 0x80 on, in a text written raw; CP1252 leaves five of them undefined.
    std::string hex;
    // Gives 128 bytes, exactly the length the column is declared with below. Each is written as
    // two digits and a space, which with the closing zero fills pair.
    for (int byte = 0x80; byte < 0x100; ++byte) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X ", byte);
        hex += pair;
    }
    // The names are UTF-8 here and the database is written in CP1252, so they have to be converted
    // on the way in and back again on the way out.
    const fs::path db = WriteDatabase(
        OneTable("T\xC3\x9C", {{{"name", "\xC3\x84RGER"}, {"type", "text"}, {"length", 128}}},
                 json::array({json::array({json{{"hex", hex}}})}), {{"encoding", "CP1252"}}),
        scratch.path());
    const RunResult result =
        RunRbdump({"export", db.string(), "-f", "jsonl", "--encoding", "CP1252"}, scratch.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json row = json::parse(result.out);  // throws on invalid UTF-8
    const std::string text = row.at("\xC3\x84RGER");
    size_t replacements = 0;
    // Counts U+FFFD, which takes three bytes in UTF-8; stepping by three moves past each one
    // found.
    for (size_t at = 0; (at = text.find("\xEF\xBF\xBD", at)) != std::string::npos; at += 3)
        ++replacements;
    EXPECT_EQ(replacements, 5u);
    EXPECT_EQ(text.substr(0, 3), "\xE2\x82\xAC");  // 0x80 is the euro sign
    // The table listing takes another path than the export, so the conversion of names is checked
    // there as well.
    EXPECT_EQ(RunRbdump({"tables", db.string(), "--encoding", "CP1252"}, scratch.path()).out,
              "T\xC3\x9C\n");
}

// Texts of every length up to 40 bytes, plain and with one byte that must be quoted or
// escaped at each position, so that a special byte is seen wherever it falls in the wide
// loads the writers scan with. Each field is checked against the rule itself: CSV quotes a
// field that holds the delimiter, a quote or a line break (quotes doubled), or that is empty;
// TSV escapes tab, line breaks and backslash.
TEST(AwkwardValues, SpecialBytesAreFoundAtEveryPositionOfATextField) {
    const ScratchDir scratch;
    const std::string specials = ";\"\n\r\t\\";
    std::vector<std::string> texts;
    for (size_t length = 0; length <= 40; ++length) {
        std::string plain;
        for (size_t i = 0; i < length; ++i) plain += static_cast<char>('a' + i % 26);
        texts.push_back(plain);
        // Puts one special byte at each position in turn. The sum of length and position picks
        // which, so a fixed position meets the next of the six as the length grows: at position 3,
        // length 4 gets index 1 and length 5 gets index 2. Up to position 34 there are enough
        // lengths left for all six. With the plain texts this makes 861 records.
        for (size_t at = 0; at < length; ++at) {
            std::string text = plain;
            text[at] = specials[(length + at) % specials.size()];
            texts.push_back(text);
        }
    }
    json records = json::array();
    // The integer in front keeps the pair from being read as an object entry and numbers the
    // record, so a mismatch can be traced to its text.
    for (size_t i = 0; i < texts.size(); ++i) records.push_back({static_cast<int>(i), texts[i]});
    const fs::path db = WriteDatabase(
        OneTable("T", {{{"name", "I"}, {"type", "integer"}}, {{"name", "N"}, {"type", "note"}}},
                 records),
        scratch.path());
    // Written byte by byte and apart from rbdump, so that it can serve as the measure. Tab and
    // backslash stay bare, as neither means anything in CSV with this delimiter; an empty text is
    // quoted to differ from a null.
    const auto csvField = [](const std::string &text) {
        if (!text.empty() && text.find_first_of(";\"\n\r") == std::string::npos) return text;
        std::string quoted = "\"";
        for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    };
    // TSV has no quoting: semicolons and double quotes pass unchanged, and an empty text stays an
    // empty field.
    const auto tsvField = [](const std::string &text) {
        std::string escaped;
        for (char c : text) {
            switch (c) {
                case '\t': escaped += "\\t"; break;
                case '\n': escaped += "\\n"; break;
                case '\r': escaped += "\\r"; break;
                case '\\': escaped += "\\\\"; break;
                default: escaped += c;
            }
        }
        return escaped;
    };
    std::string csv;
    std::string tsv;
    for (size_t i = 0; i < texts.size(); ++i) {
        csv += std::to_string(i) + ";" + csvField(texts[i]) + "\n";
        tsv += std::to_string(i) + "\t" + tsvField(texts[i]) + "\n";
    }
    // CSV ends its lines with CR LF unless told otherwise, so the line feed is asked for to match
    // the expected text. TSV uses it already.
    const RunResult csvRun = RunRbdump({"export", db.string(), "--no-header", "--eol", "lf",
                                        "--delimiter", ";"},
                                       scratch.path());
    EXPECT_EQ(csvRun.exitCode, 0) << csvRun.err;
    EXPECT_EQ(csvRun.out, csv);
    const RunResult tsvRun = RunRbdump({"export", db.string(), "-f", "tsv", "--no-header"},
                                       scratch.path());
    EXPECT_EQ(tsvRun.exitCode, 0) << tsvRun.err;
    EXPECT_EQ(tsvRun.out, tsv);
}

TEST(HostileNames, QuotesAndLineBreaksSurviveEveryFormat) {
    const ScratchDir scratch;
    // Each text troubles a different format: quotes for SQL and CSV, comma and line break for CSV,
    // and control bytes for JSON, which has to escape them. All fit the 12 bytes of the text
    // column.
    const std::string texts[] = {"it's \"x\"", "a,b\r\nc", "tab\there", "\x01\x1F"};
    json records = json::array();
    for (const std::string &text : texts) records.push_back({text, text});
    const fs::path db =
        WriteDatabase(OneTable("Q\"T'",
                               {{{"name", "A\"B"}, {"type", "text"}, {"length", 12}},
                                {{"name", "a\"b"}, {"type", "note"}}},
                               records),
                      scratch.path());
    const auto run = [&](std::vector<std::string> options) {
        std::vector<std::string> args = {"export", db.string()};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult result = RunRbdump(args, scratch.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    };
    const auto csv = ParseCsv(run({}));
    // The header and four records. A line break that was not quoted properly would split a record
    // and change this count.
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[0][0].text, "A\"B");
    EXPECT_EQ(csv[0][1].text, "a\"b_2");  // names that differ only in case are made unique
    const json document = json::parse(run({"-f", "json"}));
    sqlite3 *db3 = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db3), SQLITE_OK);
    // SQLite ignores case in column names, so the script would fail on its CREATE TABLE if A"B and
    // a"b were not made distinct. The temporary string that run returns lives until the call is
    // over, so its c_str stays valid.
    ASSERT_EQ(sqlite3_exec(db3, run({"-f", "sql"}).c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db3);
    // SqliteRows needs only the name and the column types, so the records are left empty.
    const ExpectedTable table{"Q\"T'", {{"A\"B", "text"}, {"a\"b_2", "note"}}, {}};
    const auto rows = SqliteRows(db3, table);
    // Closed before the ASSERT, which could leave the test early; rows already holds copies.
    sqlite3_close(db3);
    ASSERT_EQ(rows.size(), 4u);
    for (size_t r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(csv[r + 1][0].text, texts[r]);
        EXPECT_EQ(csv[r + 1][1].text, texts[r]);
        EXPECT_EQ(document[r]["A\"B"], texts[r]);
        EXPECT_EQ(rows[r][0], texts[r]);
        EXPECT_EQ(rows[r][1], texts[r]);
    }
}

}  // namespace
}  // namespace rbdump_test
