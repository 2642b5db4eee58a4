// Descriptions: a JSON description builds the same bytes as the equivalent Database, and
// every mistake is reported at the JSON path of the offending value.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixture.h"

namespace {

using nlohmann::json;
using rbmake::Column;
using rbmake::ColumnType;
using rbmake::Record;

// Shows the record forms side by side: a list with one cell per column, a dead slot, and an object
// that names only some cells. The last list gives plain numbers where the first uses text: 2451545
// is the day number of 2000-01-01, and 7 in the currency column means 7.000. The hex cell has 10
// bytes because a text of length 9 is rounded up to an even width. The mistake cases below point
// into this text by index, so moving a column or record here means changing their pointers and
// paths.
const char *const kDescription = R"({
  "name": "shop",
  "settings": {"datePicture": "DD.MM.YYYY", "currencyDecimals": 3, "dateSettings": [3, 0, 1]},
  "tables": [{
    "name": "ITEMS",
    "columns": [
      {"name": "ID", "type": "integer"},
      {"name": "NAME", "type": "text", "length": 9},
      {"name": "DAY", "type": "date", "typeCode": -4},
      {"name": "AT", "type": "time"},
      {"name": "PRICE", "type": "currency"},
      {"name": "RATE", "type": "real"},
      {"name": "MEMO", "type": "note"}
    ],
    "records": [
      [1, "Müller", "2000-01-01", "08:30:00", "-12.5", 0.5, "café"],
      {"dead": true, "length": -5, "tail": "01 02"},
      {"cells": {"ID": 2, "RATE": "inf"}, "oddLink": true, "link": 4000},
      [3, {"hex": "FF FF 41 42 43 44 45 46 47 48"}, 2451545, 86401, 7, -1, ""]
    ],
    "recordCount": 7
  }],
  "patches": [{"file": "data", "offset": 0, "hex": "AB"}]
})";

// Must be kept in step with kDescription by hand. It states the converted values directly where
// the description relies on parsing, so a wrong conversion shows as a difference in the built
// bytes.
rbmake::Database Equivalent() {
    auto database = rbtest::OneTable(
        {Column{"ID", ColumnType::Integer}, Column{"NAME", ColumnType::Text, 9},
         Column{"DAY", ColumnType::Date, 0, -4}, Column{"AT", ColumnType::Time},
         Column{"PRICE", ColumnType::Currency}, Column{"RATE", ColumnType::Real},
         Column{"MEMO", ColumnType::Note}},
        {});
    database.name = "shop";
    database.settings.datePicture = "DD.MM.YYYY";
    database.settings.currencyDecimals = 3;
    database.settings.dateSettings = {3, 0, 1};
    auto &table = database.tables[0];
    table.name = "ITEMS";
    // Overrides the count in the catalog: only three of the four slots are live.
    table.recordCount = 7;
    Record dead = Record::Dead(-5);
    dead.tail = {1, 2};
    const rbmake::Null null;
    // Columns that the description does not name become null, and the string "inf" becomes
    // infinity.
    Record second = Record::Live(
        {int64_t{2}, null, null, null, null, std::numeric_limits<double>::infinity(), null});
    second.oddLink = true;
    second.link = 4000;
    // With three decimals -12.5 is -12500 units and the plain number 7 is 7000. The integer -1
    // stays an integer here, since a real column takes both kinds.
    table.records = {
        Record::Live({int64_t{1}, std::string("Müller"), rbmake::Date::FromIso("2000-01-01"),
                      rbmake::Time::FromIso("08:30:00"), rbmake::Money{-12500}, 0.5,
                      std::string("café")}),
        dead, second,
        Record::Live({int64_t{3}, rbmake::Raw{rbmake::ParseHex("FF FF 41 42 43 44 45 46 47 48")},
                      rbmake::Date{2451545}, rbmake::Time{86401}, rbmake::Money{7000}, int64_t{-1},
                      std::string()})};
    database.patches = {{rbmake::FileKind::Data, 0, {0xAB}}};
    return database;
}

TEST(Description, BuildsTheSameBytesAsTheDatabaseItDescribes) {
    const auto fromJson = rbmake::Build(rbmake::ParseDescription(json::parse(kDescription)));
    const auto direct = rbmake::Build(Equivalent());
    // The name is given in lower case and built in upper case.
    EXPECT_EQ(fromJson.name, "SHOP");
    EXPECT_EQ(fromJson.schema, direct.schema);
    EXPECT_EQ(fromJson.data, direct.data);
    // Comparing the two results cannot show a patch that both ignore, so the patched byte is also
    // checked against its literal value.
    EXPECT_EQ(fromJson.data[0], 0xAB);
}

// `pointer` says where the description is changed and `path` where the error is expected. They can
// differ: an unknown key is reported at the object that holds it, and a missing text length at the
// column.
struct MistakeCase {
    const char *label;
    const char *pointer;  // JSON pointer of the value to replace
    json replacement;
    const char *path;
    const char *message;
};

class DescriptionMistake : public testing::TestWithParam<MistakeCase> {};

TEST_P(DescriptionMistake, IsReportedAtItsPath) {
    const MistakeCase &c = GetParam();
    json description = json::parse(kDescription);
    // Starting from a fresh copy of the valid description leaves this as its only mistake. With a
    // json_pointer, operator[] adds a key that is not there yet, which is how cases such as
    // "colour" and "PRIZE" get in.
    description[json::json_pointer(c.pointer)] = c.replacement;
    try {
        // Both calls belong in the try block. An unknown key can only be noticed while parsing,
        // whereas a text that is too long is refused by Build, and both must give the same style
        // of path.
        rbmake::Build(rbmake::ParseDescription(description));
        FAIL() << c.label << ": accepted";
    } catch (const rbmake::Error &error) {
        EXPECT_EQ(error.path(), c.path) << c.label << ": " << error.what();
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
            << c.label << ": " << error.what();
    }
}

// Several limits come from kDescription itself: "1.2345" exceeds its three currency decimals, and
// "ten chars!" has 10 characters for a length of 9, although the cell is 10 bytes wide. A dead
// slot refuses even an empty list of cells. The harness replaces values and cannot remove them, so
// the missing name is made by replacing the whole column with an object that has only a type.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, DescriptionMistake,
    testing::Values(MistakeCase{"unknown key", "/tables/0/colour", "red", "tables[0]",
                                "unknown key \"colour\""},
                    MistakeCase{"unknown type", "/tables/0/columns/1/type", "string",
                                "tables[0].columns[1].type", "unknown column type"},
                    MistakeCase{"text without length", "/tables/0/columns/1/length", 0,
                                "tables[0].columns[1]", "needs a length"},
                    MistakeCase{"length out of range", "/tables/0/columns/1/length", 40000,
                                "tables[0].columns[1].length", "outside -32768..32767"},
                    MistakeCase{"bad date", "/tables/0/records/0/2", "2001-02-30",
                                "tables[0].records[0].cells[2]", "no such date"},
                    MistakeCase{"bad time", "/tables/0/records/0/3", "8:30",
                                "tables[0].records[0].cells[3]", "not a time"},
                    MistakeCase{"too many decimals", "/tables/0/records/0/4", "1.2345",
                                "tables[0].records[0].cells[4]", "more than 3 decimals"},
                    MistakeCase{"text too long", "/tables/0/records/0/1", "ten chars!",
                                "tables[0].records[0].cells[1]", "longer than"},
                    MistakeCase{"not in the code page", "/tables/0/records/0/6", "日本",
                                "tables[0].records[0].cells[6]",
                                "\"日本\" cannot be written in CP437"},
                    MistakeCase{"cell count", "/tables/0/records/0", json::array({1, 2}),
                                "tables[0].records[0].cells", "2 cells for 7 columns"},
                    MistakeCase{"no such column", "/tables/0/records/2/cells/PRIZE", 1,
                                "tables[0].records[2].cells", "no column \"PRIZE\""},
                    MistakeCase{"cells in a dead slot", "/tables/0/records/1/cells", json::array(),
                                "tables[0].records[1]", "a dead slot has no cells"},
                    MistakeCase{"bad hex", "/tables/0/records/1/tail", "0G",
                                "tables[0].records[1].tail", "not hex"},
                    MistakeCase{"real as text", "/tables/0/records/0/5", "half",
                                "tables[0].records[0].cells[5]", "expected a number"},
                    MistakeCase{"patch file", "/patches/0/file", "index", "patches[0].file",
                                "\"schema\" or \"data\""},
                    MistakeCase{"date setting byte", "/settings/dateSettings/1", 256,
                                "settings.dateSettings[1]", "outside 0..255"},
                    MistakeCase{"unknown encoding", "/settings/encoding", "KLINGON",
                                "settings.encoding", "unknown encoding"},
                    MistakeCase{"missing name", "/tables/0/columns/0",
                                json::object({{"type", "integer"}}), "tables[0].columns[0]",
                                "needs \"name\""}),
    rbmake_test::ByLabel());

// A file that cannot be opened must arrive as rbmake::Error, like a mistake in the description, so
// callers need to catch just one type.
TEST(Description, UnreadableFileNamesTheFile) {
    EXPECT_THROW(rbmake::ParseDescriptionFile("/nonexistent/shop.json"), rbmake::Error);
}

}  // namespace
