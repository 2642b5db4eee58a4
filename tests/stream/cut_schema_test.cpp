// A schema file that ends too early, or whose reads fail, is never taken for a whole
// database. Cut before the first table's columns are complete, the open answers 9. Cut
// later, the tables whose entry and columns were read stream as usual, and at the end of the
// last of them the host hears SoAbort(9) and then break 2: tables were lost. A read that
// ends early but still holds every field taken from it is fine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database_files.h"
#include "events.h"
#include "schema_layout.hpp"

namespace rbtest {
namespace {

using rbmake::ColumnType;
using rbmake::Record;
using ::testing::ElementsAreArray;

constexpr uint32_t kSettingsFields = rbfilter::settings_block::kFieldsSize;

// ALPHA (one column), BRAVO (30 columns: two column blocks) and CHARLIE (one column), one
// record each.
rbmake::Database ThreeTables() {
    rbmake::Database database = OneTable({Col("N", ColumnType::Integer)}, {IntRecord(1)});
    database.tables[0].name = "ALPHA";
    rbmake::Table bravo;
    bravo.name = "BRAVO";
    std::vector<rbmake::Value> cells;
    for (int i = 0; i < 30; ++i) {
        bravo.columns.push_back(Col("B" + std::to_string(i), ColumnType::Integer));
        cells.emplace_back(int64_t{i});
    }
    bravo.records = {Record::Live(cells)};
    rbmake::Table charlie;
    charlie.name = "CHARLIE";
    charlie.columns = {Col("C", ColumnType::Integer)};
    charlie.records = {IntRecord(3)};
    database.tables.push_back(bravo);
    database.tables.push_back(charlie);
    return database;
}

// How the schema file is cut or served.
struct CutCase {
    const char *label;
    // The schema file's new size from its layout; nullptr keeps it whole.
    std::function<uint32_t(const rbmake::Layout &)> size;
    uint32_t maxReadBytes;
    uint32_t failReadNumber;  // 1 = the header's read, 3 = ALPHA's entry, 5 = BRAVO's entry
    int32_t openResult;
    std::vector<std::string> tables;  // the sections streamed, by name
    bool lost;                        // SoAbort(9) right before the final break 2
};

void PrintTo(const CutCase &c, std::ostream *out) { *out << c.label; }

uint32_t FirstColumn(const rbmake::Layout &layout, size_t table) {
    return layout.tables[table].firstColumnEntryPos;
}

const std::vector<std::string> kAll = {"ALPHA", "BRAVO", "CHARLIE"};

const CutCase kCuts[] = {
    {"whole file", nullptr, 0, 0, VW_OPEN_OK, kAll, false},
    {"empty file", [](const rbmake::Layout &) { return 0u; }, 0, 0, VW_OPEN_UNREADABLE, {}, false},
    {"inside the header", [](const rbmake::Layout &) { return 51u; }, 0, 0, VW_OPEN_UNREADABLE,
     {}, false},
    {"inside the settings block",
     [](const rbmake::Layout &l) { return l.settingsPos + kSettingsFields - 1; }, 0, 0,
     VW_OPEN_UNREADABLE, {}, false},
    {"inside the table catalog, before the first table's columns",
     [](const rbmake::Layout &l) { return l.tables[1].entryPos + 20; }, 0, 0, VW_OPEN_UNREADABLE,
     {}, false},
    {"inside the first table's column block",
     [](const rbmake::Layout &l) { return FirstColumn(l, 0) + 17; }, 0, 0, VW_OPEN_UNREADABLE, {},
     false},
    {"inside the second table's first column block",
     [](const rbmake::Layout &l) { return FirstColumn(l, 1) + 18 * 10; }, 0, 0, VW_OPEN_OK,
     {"ALPHA"}, true},
    {"inside the second table's second column block",
     [](const rbmake::Layout &l) { return FirstColumn(l, 1) + 504 + 18 + 5; }, 0, 0, VW_OPEN_OK,
     {"ALPHA"}, true},
    {"inside the last table's column block",
     [](const rbmake::Layout &l) { return FirstColumn(l, 2) + 10; }, 0, 0, VW_OPEN_OK,
     {"ALPHA", "BRAVO"}, true},
    {"a failed header read", nullptr, 0, 1, VW_OPEN_UNREADABLE, {}, false},
    {"a failed read of the first entry", nullptr, 0, 3, VW_OPEN_UNREADABLE, {}, false},
    {"a failed read of the second entry", nullptr, 0, 5, VW_OPEN_OK, {"ALPHA"}, true},
    // Every read short of a block: 504 bytes hold 28 column entries, 503 do not.
    {"reads of 504 bytes hold every field", nullptr, 504, 0, VW_OPEN_OK, kAll, false},
    {"reads of 503 bytes cut the second table's columns", nullptr, 503, 0, VW_OPEN_OK, {"ALPHA"},
     true},
};

std::string Trimmed(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

class CutSchema : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutSchema, StreamsTheTablesItCanReadAndSaysWhenOthersAreLost) {
    const CutCase &c = GetParam();
    rbmake::BuiltDatabase built = rbmake::Build(ThreeTables());
    if (c.size) built.schema.resize(c.size(built.layout));
    DatabaseFiles database(built);
    Faults &schema = database.files().FaultsOf(kSchemaPath);
    schema.maxReadBytes = c.maxReadBytes;
    schema.reads = rbtest::Failing::Call(c.failReadNumber);
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), c.openResult);
    if (c.openResult != VW_OPEN_OK) {
        EXPECT_EQ(database.files().OpenCount(kSchemaPath), 0) << "the schema file is closed";
        return;
    }
    const std::vector<std::string> events = stream.ReadAll();
    std::vector<std::string> names;
    for (const SectionEvents &section : SectionsIn(events)) {
        names.push_back(Trimmed(section.name));
        EXPECT_EQ(section.records.size(), 1u) << section.name;
    }
    EXPECT_THAT(names, ElementsAreArray(c.tables));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), "break 2 0");
    EXPECT_EQ(stream.host().Count("abort 9"), c.lost ? 1u : 0u);
    if (c.lost) {
        EXPECT_EQ(events[events.size() - 2], "abort 9");
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutSchema, ::testing::ValuesIn(kCuts));

// The schema file's seeks fail once the first table streams: the next table's entry cannot be
// reached, and the stream ends the same way.
TEST(CutSchemaSeek, AFailedSeekAtTheTableChangeLosesTheTablesAfter) {
    DatabaseFiles database(ThreeTables());
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    database.files().FaultsOf(kSchemaPath).seeks = rbtest::Failing::Every();
    EventWindow window(stream.host());
    stream.Read();
    EXPECT_THAT(window.Events(), ElementsAreArray({std::string("int 1"),
                                                   Break5(database.RecordPos(0, 0)),
                                                   std::string("abort 9"), std::string("break 2 0")}));
    window.Restart();
    stream.Read();
    EXPECT_THAT(window.Events(), ElementsAreArray({"break 2 0"})) << "the repeat comes alone";
}

}  // namespace
}  // namespace rbtest
