// The schema file: header block, settings block, table entries (system, passed-over, user)
// and a column catalog whose entries run on across blocks; raw overrides and patches.
#include <gtest/gtest.h>

#include "fixture.h"
#include "rbfilter/schema_layout.hpp"

namespace {

using rbmake::Column;
using rbmake::ColumnType;
using rbmake_test::Read16;
using rbmake_test::Read32;
namespace hb = rbfilter::header_block;
namespace sb = rbfilter::settings_block;
namespace te = rbfilter::table_entry;
namespace ce = rbfilter::column_entry;

// Builds databases in memory and reads the schema file back field by field, at the offsets the
// layout constants give; Text cuts out the fixed-width character fields. The layout Build returns
// holds the real positions of the entries even when the header or a table entry is overridden with
// other values, so the tests find entries through it and not through the stored header. The last
// test checks what Build refuses and which field its error names.
std::string Text(const std::vector<uint8_t> &bytes, size_t offset, size_t size) {
    return std::string(bytes.begin() + offset, bytes.begin() + offset + size);
}

// Numbers start at 1, so Integers(3, "U") gives U1, U2 and U3.
std::vector<Column> Integers(int count, const char *prefix) {
    std::vector<Column> columns;
    for (int i = 1; i <= count; ++i)
        columns.push_back(Column{prefix + std::to_string(i), ColumnType::Integer});
    return columns;
}

TEST(SchemaFile, HeaderAndSettingsBlocks) {
    auto database = rbtest::OneTable({}, {});
    database.settings.datePicture = "YYYY-MM-DD";
    database.settings.dateSettings = {1, 2, 3};
    database.settings.timePicture = "HH:MM";
    database.settings.currencyParam = 0xC3;
    const auto built = rbmake::Build(database);
    const auto &schema = built.schema;
    const uint32_t settings = Read16(schema, hb::kSettingsPos);
    EXPECT_EQ(settings, built.layout.settingsPos);
    // Both catalog starts are stored one higher than the byte position, while the settings
    // position is stored as it is.
    EXPECT_EQ(Read16(schema, hb::kTableCatalogStart), built.layout.tableCatalogPos + 1);
    EXPECT_EQ(Read16(schema, hb::kColumnCatalogStart), built.layout.columnCatalogPos + 1);
    EXPECT_EQ(Read16(schema, hb::kTableCount), 1u);
    // Pictures are padded with blanks to the width of their field: 10 characters and 20 blanks
    // fill the date's 30, 5 and 14 the time's 19.
    EXPECT_EQ(Text(schema, settings + sb::kDatePicture, sb::kDatePictureSize),
              "YYYY-MM-DD" + std::string(20, ' '));
    EXPECT_EQ(schema[settings + sb::kDateSetting1], 1);
    EXPECT_EQ(schema[settings + sb::kDateSetting2], 2);
    EXPECT_EQ(schema[settings + sb::kDateSetting3], 3);
    EXPECT_EQ(Text(schema, settings + sb::kTimePicture, sb::kTimePictureSize),
              "HH:MM" + std::string(14, ' '));
    EXPECT_EQ(schema[settings + sb::kCurrencyParam], 0xC3);
    EXPECT_EQ(schema.size() % rbfilter::kSchemaBlockSize, 0u);
}

TEST(SchemaFile, TableEntries) {
    rbmake::Database database;
    database.name = "tables";
    const rbmake::Record one = rbmake::Record::Live({int64_t{1}});
    const rbmake::Record three = rbmake::Record::Live({int64_t{1}, int64_t{2}, int64_t{3}});
    // The first and last names differ only in case and are both kept as given; the system table
    // has no name here and gets SYSINFO.
    database.tables = {
        {.name = "VIEWS", .columns = Integers(1, "V"), .records = {one}},
        {.system = true, .columns = Integers(2, "S")},
        {.name = "GONE", .passedOver = true, .columns = Integers(1, "G"), .records = {one}},
        {.name = "views", .columns = Integers(3, "U"), .records = {three, three}},
    };
    const auto built = rbmake::Build(database);
    const auto &schema = built.schema;
    struct Expected {
        const char *name;
        uint32_t columns, records, firstColumn;
    };
    // The last number is the table's first column, counted from 1 across the whole catalog: 1,
    // then 1 + 1 = 2, 2 + 2 = 4 and 4 + 1 = 5. A passed-over table still uses up column numbers,
    // but its record count is 65535 whatever records it was given, here one.
    const Expected expected[] = {{"VIEWS   ", 1, 1, 1},
                                 {"SYSINFO ", 2, 0, 2},
                                 {"GONE    ", 1, 65535, 4},
                                 {"views   ", 3, 2, 5}};
    for (size_t t = 0; t < 4; ++t) {
        const uint32_t entry = built.layout.tables[t].entryPos;
        EXPECT_EQ(entry, built.layout.tableCatalogPos + te::kSize * t);
        EXPECT_EQ(Text(schema, entry + te::kName, te::kNameSize), expected[t].name) << t;
        EXPECT_EQ(Read16(schema, entry + te::kColumnCount), expected[t].columns) << t;
        EXPECT_EQ(Read16(schema, entry + te::kRecordCount), expected[t].records) << t;
        EXPECT_EQ(Read16(schema, entry + te::kFirstColumn), expected[t].firstColumn) << t;
    }
    database.tables[1].name = "MYSYS";
    EXPECT_THROW(rbmake::Build(database), rbmake::Error) << "system needs a system table name";
}

// A reader takes 28 entries from each 512-byte block it reads; the writer simply lays the
// entries one after another, so entry k of the catalog lies at start + 18 (k - 1).
TEST(SchemaFile, ColumnEntriesAreConsecutiveAcrossBlocks) {
    rbmake::Database database;
    database.name = "wide";
    // A's 28 entries of 18 bytes take 504 bytes of the first 512-byte block, so B's first entry
    // starts in its last 8 bytes and runs on into the second. Entry 57, at 1008 to 1025, crosses
    // the next boundary in the same way.
    database.tables = {{.name = "A", .columns = Integers(28, "A")},
                       {.name = "B", .columns = Integers(30, "B")}};
    database.tables[1].columns[29] = Column{"LAST", ColumnType::Text, 11};
    const auto built = rbmake::Build(database);
    const auto &schema = built.schema;
    const uint32_t start = built.layout.columnCatalogPos;
    EXPECT_EQ(start % rbfilter::kSchemaBlockSize, 0u);
    EXPECT_EQ(Read16(schema, built.layout.tables[1].entryPos + te::kFirstColumn), 29u);
    EXPECT_EQ(built.layout.tables[1].firstColumnEntryPos, start + ce::kSize * 28);
    // Stops at 57 because entry 58, the last of B, was replaced by the text column LAST and is
    // checked after the loop.
    for (int k = 1; k < 58; ++k) {
        const uint32_t entry = start + ce::kSize * static_cast<uint32_t>(k - 1);
        const std::string name = k <= 28 ? "A" + std::to_string(k) : "B" + std::to_string(k - 28);
        EXPECT_EQ(Text(schema, entry + ce::kName, ce::kNameSize),
                  name + std::string(8 - name.size(), ' '))
            << k;
        EXPECT_EQ(Read16(schema, entry + ce::kTypeCode), 1u) << k;
        EXPECT_EQ(Read16(schema, entry + ce::kLength), 4u) << k << ": length of an integer cell";
    }
    const uint32_t last = start + ce::kSize * 57;
    EXPECT_EQ(Text(schema, last + ce::kName, ce::kNameSize), "LAST    ");
    EXPECT_EQ(Read16(schema, last + ce::kTypeCode), 3u);
    EXPECT_EQ(Read16(schema, last + ce::kLength), 11u) << "the catalog keeps the odd text length";
}

TEST(SchemaFile, RawFieldsAndPatches) {
    // The fourth field of a column overrides its type code. With it a text column of length 0 is
    // accepted; a text column given neither is refused, as RefusesWhatDoesNotFit shows.
    auto database = rbtest::OneTable(
        {Column{"D", ColumnType::Date, 0, -4}, Column{"X", ColumnType::Text, 0, 9}}, {});
    auto &table = database.tables[0];
    table.recordCount = 40000;
    // Stored in 16 bits, -1 becomes 0xFFFF. The 40000 above and the 0x80000000 below set the top
    // bit of their fields and must come back whole.
    table.columnCount = -1;
    table.firstRecordPos = 0x80000000;
    table.firstColumn = 7;
    // These values go into the header as given: the catalog start of 0 gets no 1 added, and 9
    // tables are claimed where there is one.
    database.header = {
        .settingsPos = 3000, .tableCatalogStart = 0, .columnCatalogStart = 513, .tableCount = 9};
    // The schema patch replaces the 3000 set above; its bytes 0x34, 0x12 read as 0x1234, low byte
    // first. The data patch writes one byte at 10, so that file ends at 11.
    database.patches = {{rbmake::FileKind::Schema, hb::kSettingsPos, {0x34, 0x12}},
                        {rbmake::FileKind::Data, 10, {0xAA}}};
    const auto built = rbmake::Build(database);
    const auto &schema = built.schema;
    const uint32_t entry = built.layout.tables[0].entryPos;
    EXPECT_EQ(Read16(schema, entry + te::kColumnCount), 0xFFFFu);
    EXPECT_EQ(Read16(schema, entry + te::kRecordCount), 40000u);
    EXPECT_EQ(Read32(schema, entry + te::kFirstRecordPos), 0x80000000u);
    EXPECT_EQ(Read16(schema, entry + te::kFirstColumn), 7u);
    const uint32_t column = built.layout.columnCatalogPos;
    EXPECT_EQ(Read16(schema, column + ce::kTypeCode), 0xFFFCu) << "type code -4";
    EXPECT_EQ(Read16(schema, column + ce::kLength), 4u);
    EXPECT_EQ(Read16(schema, column + ce::kSize + ce::kTypeCode), 9u);
    EXPECT_EQ(Read16(schema, hb::kSettingsPos), 0x1234u) << "patches come last";
    EXPECT_EQ(Read16(schema, hb::kTableCatalogStart), 0u);
    EXPECT_EQ(Read16(schema, hb::kColumnCatalogStart), 513u);
    EXPECT_EQ(Read16(schema, hb::kTableCount), 9u);
    ASSERT_EQ(built.data.size(), 11u) << "a patch past the end grows the file";
    EXPECT_EQ(built.data[10], 0xAA);
}

TEST(SchemaFile, RefusesWhatDoesNotFit) {
    auto longPicture = rbtest::OneTable({}, {});
    // The field holds 30 characters, so 31 is the shortest picture that does not fit.
    longPicture.settings.datePicture = std::string(31, 'D');
    try {
        rbmake::Build(longPicture);
        // Reached only when Build returns without throwing; without it a missing refusal would
        // pass unnoticed.
        FAIL();
    } catch (const rbmake::Error &error) {
        EXPECT_EQ(error.path(), "settings.datePicture");
    }
    auto longName = rbtest::OneTable({Column{"NINECHARS", ColumnType::Integer}}, {});
    try {
        rbmake::Build(longName);
        FAIL();
    } catch (const rbmake::Error &error) {
        // The path leads to the offending field of the description, with indexes counted from 0,
        // unlike the column numbers in the file.
        EXPECT_EQ(error.path(), "tables[0].columns[0].name");
    }
    auto textWithoutLength = rbtest::OneTable({Column{"X", ColumnType::Text}}, {});
    EXPECT_THROW(rbmake::Build(textWithoutLength), rbmake::Error);
}

}  // namespace
