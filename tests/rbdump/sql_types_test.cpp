// The SQL types table of docs/rbdump.md and README.md against what rbdump makes: each row
// of the table names a kind of column (and an option); rbmake writes columns of that kind,
// and `rbdump schema --sql sqlite|postgres` must give them the row's types. A row the test
// does not know, or a kind the table leaves out, fails too, so the table and the code move
// together.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rbdump_run.h"

namespace {

using nlohmann::json;
using rbdump_test::RunRbdump;
using rbdump_test::ScratchDir;
using rbdump_test::WriteDatabase;

// One row of the documented table.
struct DocumentedType {
    std::string column;
    std::vector<std::string> options;
    std::string sqlite;
    std::string postgres;
};

std::string Trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" `");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" `") - first + 1);
}

std::vector<std::string> Words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The rows of the table headed "| column | option | sqlite | postgres |" in `document`.
std::vector<DocumentedType> DocumentedTypes(const std::string &document) {
    std::ifstream docs(document);
    std::vector<DocumentedType> rows;
    bool inTable = false;
    for (std::string line; std::getline(docs, line);) {
        if (line == "| column | option | sqlite | postgres |") {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.empty() || line[0] != '|') break;
        if (line.rfind("|---", 0) == 0) continue;
        std::vector<std::string> cells;
        for (size_t from = 1, bar; (bar = line.find('|', from)) != std::string::npos;
             from = bar + 1)
            cells.push_back(Trimmed(line.substr(from, bar - from)));
        if (cells.size() != 4) {
            ADD_FAILURE() << "not a row of four cells: " << line;
            continue;
        }
        rows.push_back({cells[0], Words(cells[1]), cells[2], cells[3]});
    }
    return rows;
}

// rbmake columns of each kind the table names.
const std::map<std::string, std::vector<json>> kColumnsOfKind = {
    {"integer", {{{"type", "integer"}}}},
    {"real", {{{"type", "real"}}}},
    {"double", {{{"type", "double"}}}},
    {"text of width 5", {{{"type", "text"}, {"length", 5}}}},
    {"text of width 2", {{{"type", "text"}, {"length", 2}}}},
    // -1 is read as width 0 (a text's width is its length rounded up to even).
    {"text of width 0 or less",
     {{{"type", "text"}, {"length", -1}}, {{"type", "text"}, {"length", -2}}}},
    {"note", {{{"type", "note"}}}},
    {"date", {{{"type", "date"}}}},
    {"time", {{{"type", "time"}}}},
    {"currency", {{{"type", "currency"}}}},
    {"another type code",
     {{{"type", "integer"}, {"typeCode", 0}},
      {{"type", "text"}, {"length", 6}, {"typeCode", 9}},
      {{"type", "integer"}, {"typeCode", -12}}}},
};

// The type each column gets from `rbdump schema --sql DIALECT`, by column name.
std::map<std::string, std::string> SchemaTypes(const std::string &database,
                                               const std::string &dialect,
                                               const std::vector<std::string> &options,
                                               const ScratchDir &scratch) {
    std::vector<std::string> arguments = {"schema", database, "KINDS", "--sql", dialect};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const rbdump_test::RunResult run = RunRbdump(arguments, scratch.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::string> types;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t open = line.find("  \"");
        if (open != 0) continue;
        const size_t close = line.find('"', 3);
        std::string type = line.substr(close + 2);
        if (!type.empty() && type.back() == ',') type.pop_back();
        types[line.substr(3, close - 3)] = type;
    }
    return types;
}

// Each row of `documented` holds for the columns of its kind.
void ExpectSchemaGives(const std::vector<DocumentedType> &documented) {
    ASSERT_FALSE(documented.empty()) << "no SQL types table";

    // One table of every kind's columns, named k1, k2, ...; two plain tables beside it, since
    // a catalog most of whose tables hold unknown type codes is taken for garbage.
    json columns = json::array();
    std::map<std::string, std::vector<std::string>> namesOfKind;
    for (const auto &[kind, kindColumns] : kColumnsOfKind)
        for (json column : kindColumns) {
            column["name"] = "k" + std::to_string(columns.size() + 1);
            namesOfKind[kind].push_back(column["name"]);
            columns.push_back(column);
        }
    const json plain = {{"columns", {{{"name", "I"}, {"type", "integer"}}}},
                        {"records", json::array()}};
    json one = plain, two = plain;
    one["name"] = "ONE";
    two["name"] = "TWO";
    const json description = {
        {"name", "kinds"},
        {"tables",
         {one, two, {{"name", "KINDS"}, {"columns", columns}, {"records", json::array()}}}}};
    const ScratchDir scratch;
    const std::string database = WriteDatabase(description, scratch.path() / "db").string();

    std::map<std::string, bool> shown;
    for (const DocumentedType &row : documented) {
        SCOPED_TRACE(row.column + " " + (row.options.empty() ? "" : row.options[0]));
        const auto kind = namesOfKind.find(row.column);
        if (kind == namesOfKind.end()) {
            ADD_FAILURE() << "the test has no columns of the kind " << row.column;
            continue;
        }
        shown[row.column] = true;
        const auto sqlite = SchemaTypes(database, "sqlite", row.options, scratch);
        const auto postgres = SchemaTypes(database, "postgres", row.options, scratch);
        for (const std::string &name : kind->second) {
            EXPECT_EQ(sqlite.count(name) ? sqlite.at(name) : "<none>", row.sqlite) << name;
            EXPECT_EQ(postgres.count(name) ? postgres.at(name) : "<none>", row.postgres) << name;
        }
    }
    for (const auto &entry : kColumnsOfKind)
        EXPECT_TRUE(shown[entry.first]) << "the table leaves out " << entry.first;
}

TEST(SqlTypes, TheDocumentedTableIsWhatSchemaGives) {
    for (const std::string document : {RBDUMP_SOURCE_DIR "/docs/rbdump.md",
                                       RBDUMP_SOURCE_DIR "/README.md"}) {
        SCOPED_TRACE(document);
        ExpectSchemaGives(DocumentedTypes(document));
    }
}

}  // namespace
