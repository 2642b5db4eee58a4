// export --columns: in every format the output holds the columns named, in the order named,
// with the values the whole export holds in them; with several tables, on one or several
// workers; and the names it refuses, before any output is made.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

#include "rbdump_run.h"

namespace rbdump_test {
namespace {

namespace fs = std::filesystem;

// A table as an output holds it: its column names in order and its rows of values, each
// value as text ("NULL" for a null in the SQL formats).
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

Table FromCsv(const std::string &text) {
    Table table;
    for (const std::vector<CsvField> &fields : ParseCsv(text)) {
        std::vector<std::string> row;
        for (const CsvField &field : fields) row.push_back(field.text);
        (table.header.empty() ? table.header : table.rows.emplace_back()) = row;
    }
    return table;
}

Table FromTsv(const std::string &text) {
    Table table;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row;
        for (size_t from = 0;;) {  // every field, an empty last one too
            const size_t tab = line.find('\t', from);
            row.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        (table.header.empty() ? table.header : table.rows.emplace_back()) = row;
    }
    return table;
}

// One JSON row object; the keys keep the order they are written in.
void AddJsonRow(Table &table, const nlohmann::ordered_json &object) {
    std::vector<std::string> header, row;
    for (const auto &[key, value] : object.items()) {
        header.push_back(key);
        row.push_back(value.dump());
    }
    if (table.rows.empty()) table.header = header;
    EXPECT_EQ(header, table.header);
    table.rows.push_back(row);
}

Table FromJson(const std::string &text) {
    Table table;
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text);
    // One table is an array of rows; several, an object of arrays.
    for (const auto &object : document.is_array() ? document : document.front())
        AddJsonRow(table, object);
    return table;
}

Table FromJsonLines(const std::string &text) {
    Table table;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        AddJsonRow(table, nlohmann::ordered_json::parse(line));
    return table;
}

// The table as SQLite holds it: its columns as PRAGMA table_info gives them, its rows in
// the order they were inserted.
Table FromSqlite(sqlite3 *db, const std::string &name) {
    Table table;
    const auto query = [db](const std::string &sql, auto &&onRow) {
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        while (sqlite3_step(statement) == SQLITE_ROW) onRow(statement);
        sqlite3_finalize(statement);
    };
    const auto text = [](sqlite3_stmt *statement, int column) {
        const unsigned char *value = sqlite3_column_text(statement, column);
        return value == nullptr ? std::string("NULL")
                                : std::string(reinterpret_cast<const char *>(value));
    };
    query("PRAGMA table_info(\"" + name + "\")",
          [&](sqlite3_stmt *s) { table.header.push_back(text(s, 1)); });
    query("SELECT * FROM \"" + name + "\" ORDER BY rowid", [&](sqlite3_stmt *s) {
        std::vector<std::string> &row = table.rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(s); ++i) row.push_back(text(s, i));
    });
    return table;
}

Table FromSqlScript(const std::string &script, const std::string &name) {
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    Table table = FromSqlite(db, name);
    sqlite3_close(db);
    return table;
}

Table FromSqliteFile(const fs::path &file, const std::string &name) {
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Table table = FromSqlite(db, name);
    sqlite3_close(db);
    return table;
}

// `whole` cut down to the columns `names`, in that order.
Table Sliced(const Table &whole, const std::vector<std::string> &names) {
    std::vector<size_t> at;
    for (const std::string &name : names) {
        const auto found = std::find(whole.header.begin(), whole.header.end(), name);
        EXPECT_NE(found, whole.header.end()) << name;
        at.push_back(static_cast<size_t>(found - whole.header.begin()));
    }
    Table sliced{names, {}};
    for (const std::vector<std::string> &row : whole.rows) {
        std::vector<std::string> &cut = sliced.rows.emplace_back();
        for (size_t i : at) cut.push_back(row.at(i));
    }
    return sliced;
}

class ExportColumns : public ::testing::Test {
protected:
    ExportColumns() { data_ = WriteDatabase(ExampleDescription("shop"), scratch_.path() / "shop"); }

    RunResult Run(std::vector<std::string> args) const {
        args.insert(args.begin() + 1, data_.string());
        return RunRbdump(args, scratch_.path());
    }

    ScratchDir scratch_;
    fs::path data_;
};

// Each format's export of CUSTOMER, read back by its own reader, as a table.
struct FormatCase {
    const char *format;
    Table (*read)(const std::string &out, const fs::path &file);
};

const FormatCase kFormats[] = {
    {"csv", [](const std::string &out, const fs::path &) { return FromCsv(out); }},
    {"tsv", [](const std::string &out, const fs::path &) { return FromTsv(out); }},
    {"json", [](const std::string &out, const fs::path &) { return FromJson(out); }},
    {"jsonl", [](const std::string &out, const fs::path &) { return FromJsonLines(out); }},
    {"sql",
     [](const std::string &out, const fs::path &) { return FromSqlScript(out, "CUSTOMER"); }},
    {"sqlite", [](const std::string &, const fs::path &file) {
         return FromSqliteFile(file, "CUSTOMER");
     }},
};

TEST_F(ExportColumns, EveryFormatHoldsTheNamedColumnsInTheirOrderWithTheWholeExportsValues) {
    // Named in another case and order than the table's; REMARKS holds a null and a note.
    const std::vector<std::string> named = {"remarks", "CustID", "BALANCE", "joined"};
    const std::vector<std::string> expected = {"REMARKS", "CUSTID", "BALANCE", "JOINED"};
    for (const FormatCase &format : kFormats) {
        SCOPED_TRACE(format.format);
        const auto exported = [&](std::vector<std::string> extra, const char *file) {
            const fs::path path = scratch_.path() / (std::string(file) + "." + format.format);
            std::vector<std::string> args = {"export", "CUSTOMER", "-q", "-f", format.format};
            if (std::string(format.format) == "sqlite")
                args.insert(args.end(), {"-o", path.string()});
            args.insert(args.end(), extra.begin(), extra.end());
            const RunResult result = Run(args);
            EXPECT_EQ(result.exitCode, 0) << result.err;
            return format.read(result.out, path);
        };
        const Table whole = exported({}, "whole");
        ASSERT_EQ(whole.rows.size(), 4u);
        std::string list;
        for (const std::string &name : named) list += (list.empty() ? "" : ",") + name;
        const Table chosen = exported({"--columns", list}, "chosen");
        const Table sliced = Sliced(whole, expected);
        EXPECT_EQ(chosen.header, sliced.header);
        EXPECT_EQ(chosen.rows, sliced.rows);
    }
}

// A PostgreSQL script creates and fills the named columns only.
TEST_F(ExportColumns, APostgresScriptCreatesAndInsertsOnlyTheNamedColumns) {
    const RunResult result =
        Run({"export", "ORDERS", "-q", "-f", "sql", "--sql", "postgres", "--columns",
             "SKU,orderid"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("CREATE TABLE \"public\".\"orders\" (\n  \"sku\" VARCHAR(12),\n"
                              "  \"orderid\" INTEGER\n);\nINSERT INTO \"public\".\"orders\" "
                              "(\"sku\", \"orderid\") VALUES\n('A-100', 1001),"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("memo"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("total"), std::string::npos) << result.out;
}

// Every table chosen has the column: one output, or one file per table, on one worker or
// several, and each table holds the column's values of its whole export.
TEST_F(ExportColumns, SeveralTablesEachHoldTheNamedColumn) {
    const RunResult whole = Run({"export", "CUSTOMER", "ORDERS", "-q", "-f", "json"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const auto wholeJson = nlohmann::ordered_json::parse(whole.out);
    for (const char *jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const RunResult chosen = Run(
            {"export", "CUSTOMER", "ORDERS", "-q", "-f", "json", "--jobs", jobs, "--columns",
             "custid"});
        ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
        const auto chosenJson = nlohmann::ordered_json::parse(chosen.out);
        ASSERT_EQ(chosenJson.size(), 2u);
        for (const char *table : {"CUSTOMER", "ORDERS"}) {
            ASSERT_EQ(chosenJson[table].size(), wholeJson[table].size()) << table;
            for (size_t row = 0; row < wholeJson[table].size(); ++row)
                EXPECT_EQ(chosenJson[table][row],
                          nlohmann::ordered_json({{"CUSTID", wholeJson[table][row]["CUSTID"]}}))
                    << table << " row " << row;
        }
        const fs::path folder = scratch_.path() / (std::string("files") + jobs);
        const RunResult files = Run({"export", "ORDERS", "CUSTOMER", "-q", "--jobs", jobs,
                                     "--columns", "CUSTID", "-o", folder.string() + "/"});
        ASSERT_EQ(files.exitCode, 0) << files.err;
        for (const char *table : {"CUSTOMER", "ORDERS"}) {
            const Table csv = FromCsv(ReadFile(folder / (std::string(table) + ".csv")));
            EXPECT_EQ(csv.header, std::vector<std::string>{"CUSTID"});
            EXPECT_EQ(csv.rows.size(), wholeJson[table].size());
        }
    }
}

// Refused before any output is made, with exit code 2 and one line saying why.
TEST_F(ExportColumns, NamesNoChosenTableHasOrNamedTwiceAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"--columns", "CUSTID"},
         "SHOP2.RBF: the table PRODUCT has no column named 'CUSTID'; its columns are: SKU, "
         "WEIGHT, DENSITY, PRICE, STOCK\n"},
        {{"ORDERS", "CUSTOMER", "--columns", "CUSTID,SKU"},
         "SHOP2.RBF: the table CUSTOMER has no column named 'SKU'; its columns are: CUSTID, "
         "NAME, CITY, JOINED, BALANCE, REMARKS\n"},
        {{"CUSTOMER", "--columns", "NAME,CUSTID,name"},
         "--columns names the column NAME of table CUSTOMER twice\n"},
        {{"CUSTOMER", "--columns", "NAME,,CUSTID"},
         "--columns: takes column names separated by commas, such as ID,NAME, without an "
         "empty one (got 'NAME,,CUSTID')\n"},
        {{"CUSTOMER", "--columns", ""}, "--columns: takes column names"},
    };
    for (const Case &test : cases) {
        const fs::path out = scratch_.path() / "refused";
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        args.insert(args.end(), {"-o", out.string() + "/"});
        const RunResult result = Run(args);
        SCOPED_TRACE(test.message);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
}  // namespace rbdump_test
