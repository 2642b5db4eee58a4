// The schema file: header block, settings block, table entries (system, passed-over, user)
// and a column catalog whose entries run on across blocks; raw overrides and patches.
#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using rbmake::Column;
using rbmake::ColumnType;
using rbmake_test::Read16;
using rbmake_test::Read32;

// Copies size bytes from offset and keeps any blank padding, so the expected strings must contain
// it. The range isn't checked: offset + size has to lie inside bytes.
std::string Text(const std::vector<uint8_t> &bytes, size_t offset, size_t size) {
    return std::string(bytes.begin() + offset, bytes.begin() + offset + size);
}

// Names are numbered from 1, so Integers(3, "U") gives U1, U2 and U3.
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
    const uint32_t settings = Read16(schema, 6);
    EXPECT_EQ(settings, built.layout.settingsPos);
    // Both catalog starts are stored one higher than the zero-based position in the layout: a
    // catalog at byte 512 is stored as 513. The settings position above is stored as it is.
    EXPECT_EQ(Read16(schema, 14), built.layout.tableCatalogPos + 1);
    EXPECT_EQ(Read16(schema, 16), built.layout.columnCatalogPos + 1);
    EXPECT_EQ(Read16(schema, 50), 1u);
    // The picture field is 30 bytes wide and filled with blanks: 10 characters leave 20 blanks.
    // The time picture below works the same way in 19 bytes, 5 characters and 14 blanks.
    EXPECT_EQ(Text(schema, settings + 27, 30), "YYYY-MM-DD" + std::string(20, ' '));
    // The three date setting bytes lie two bytes apart, at 57, 59 and 61, not side by side.
    EXPECT_EQ(schema[settings + 57], 1);
    EXPECT_EQ(schema[settings + 59], 2);
    EXPECT_EQ(schema[settings + 61], 3);
    EXPECT_EQ(Text(schema, settings + 63, 19), "HH:MM" + std::string(14, ' '));
    EXPECT_EQ(schema[settings + 99], 0xC3);
    EXPECT_EQ(schema.size() % 512, 0u);
}

TEST(SchemaFile, TableEntries) {
    rbmake::Database database;
    database.name = "tables";
    const rbmake::Record one = rbmake::Record::Live({int64_t{1}});
    const rbmake::Record three = rbmake::Record::Live({int64_t{1}, int64_t{2}, int64_t{3}});
    // The first and last names differ only in case, and both must be stored as given. The second
    // table has no name, so the builder has to supply one.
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
    // The first column is a running number from 1 over all tables, the passed-over one included:
    // 1, then 1 + 1 = 2, 2 + 2 = 4 and 4 + 1 = 5. GONE shows 65535 in place of its real count of
    // one record.
    const Expected expected[] = {{"VIEWS   ", 1, 1, 1},
                                 {"SYSINFO ", 2, 0, 2},
                                 {"GONE    ", 1, 65535, 4},
                                 {"views   ", 3, 2, 5}};
    for (size_t t = 0; t < 4; ++t) {
        const uint32_t entry = built.layout.tables[t].entryPos;
        EXPECT_EQ(entry, built.layout.tableCatalogPos + 42 * t);
        EXPECT_EQ(Text(schema, entry, 8), expected[t].name) << t;
        EXPECT_EQ(Read16(schema, entry + 26), expected[t].columns) << t;
        EXPECT_EQ(Read16(schema, entry + 28), expected[t].records) << t;
        EXPECT_EQ(Read16(schema, entry + 40), expected[t].firstColumn) << t;
    }
    // Without a name the system table became SYSINFO; an explicit name that isn't a system table's
    // must make the build throw.
    database.tables[1].name = "MYSYS";
    EXPECT_THROW(rbmake::Build(database), rbmake::Error) << "system needs a system table name";
}

// A reader takes 28 entries from each 512-byte block it reads; the writer simply lays the
// entries one after another, so entry k of the catalog lies at start + 18 (k - 1).
TEST(SchemaFile, ColumnEntriesAreConsecutiveAcrossBlocks) {
    rbmake::Database database;
    database.name = "wide";
    database.tables = {{.name = "A", .columns = Integers(28, "A")},
                       {.name = "B", .columns = Integers(30, "B")}};
    // Replaces the last of B's 30 columns, entry 28 + 30 = 58 of the catalog, with a text column
    // of odd length.
    database.tables[1].columns[29] = Column{"LAST", ColumnType::Text, 11};
    const auto built = rbmake::Build(database);
    const auto &schema = built.schema;
    const uint32_t start = built.layout.columnCatalogPos;
    EXPECT_EQ(start % 512, 0u);
    EXPECT_EQ(Read16(schema, built.layout.tables[1].entryPos + 40), 29u);
    // A's 28 entries take 504 bytes, so B's first entry covers bytes 504 to 521 of the catalog and
    // crosses the 512-byte boundary. Padding up to the next block would put it at 512 and fail
    // here.
    EXPECT_EQ(built.layout.tables[1].firstColumnEntryPos, start + 18 * 28);
    // Stops at 57 because entry 58 is the text column, checked after the loop. Entry 28 is A28 and
    // entry 29 is B1.
    for (int k = 1; k < 58; ++k) {
        const uint32_t entry = start + 18 * static_cast<uint32_t>(k - 1);
        const std::string name = k <= 28 ? "A" + std::to_string(k) : "B" + std::to_string(k - 28);
        EXPECT_EQ(Text(schema, entry, 8), name + std::string(8 - name.size(), ' ')) << k;
        EXPECT_EQ(Read16(schema, entry + 10), 1u) << k;
        EXPECT_EQ(Read16(schema, entry + 12), 4u) << k << ": length of an integer cell";
    }
    const uint32_t last = start + 18 * 57;
    EXPECT_EQ(Text(schema, last, 8), "LAST    ");
    EXPECT_EQ(Read16(schema, last + 10), 3u);
    EXPECT_EQ(Read16(schema, last + 12), 11u) << "the catalog keeps the odd text length";
}

TEST(SchemaFile, RawFieldsAndPatches) {
    // The fourth member is a raw type code that replaces the one derived from the type. X has
    // length 0, which the build refuses for a plain text column, but it passes here with raw code
    // 9.
    auto database = rbtest::OneTable(
        {Column{"D", ColumnType::Date, 0, -4}, Column{"X", ColumnType::Text, 0, 9}}, {});
    auto &table = database.tables[0];
    // These raw values go into the entry without regard to the real table, which has no records
    // and two columns. The count of -1 reads back as 0xFFFF.
    table.recordCount = 40000;
    table.columnCount = -1;
    table.firstRecordPos = 0x80000000;
    table.firstColumn = 7;
    // Header overrides are written exactly as given, with no 1 added to the catalog starts: 0 and
    // 513 read back unchanged below.
    database.header = {
        .settingsPos = 3000, .tableCatalogStart = 0, .columnCatalogStart = 513, .tableCount = 9};
    // The first patch overwrites the settings position of 3000 set just above. Its bytes are
    // stored low byte first, so 0x34, 0x12 reads back as 0x1234.
    database.patches = {{rbmake::FileKind::Schema, 6, {0x34, 0x12}},
                        {rbmake::FileKind::Data, 10, {0xAA}}};
    const auto built = rbmake::Build(database);
    const auto &schema = built.schema;
    // The layout still gives the true positions, so the entry and the columns can be found
    // although the header now points elsewhere.
    const uint32_t entry = built.layout.tables[0].entryPos;
    EXPECT_EQ(Read16(schema, entry + 26), 0xFFFFu);
    EXPECT_EQ(Read16(schema, entry + 28), 40000u);
    EXPECT_EQ(Read32(schema, entry + 32), 0x80000000u);
    EXPECT_EQ(Read16(schema, entry + 40), 7u);
    const uint32_t column = built.layout.columnCatalogPos;
    EXPECT_EQ(Read16(schema, column + 10), 0xFFFCu) << "type code -4";
    EXPECT_EQ(Read16(schema, column + 12), 4u);
    EXPECT_EQ(Read16(schema, column + 18 + 10), 9u);
    EXPECT_EQ(Read16(schema, 6), 0x1234u) << "patches come last";
    EXPECT_EQ(Read16(schema, 14), 0u);
    EXPECT_EQ(Read16(schema, 16), 513u);
    EXPECT_EQ(Read16(schema, 50), 9u);
    // One byte patched at offset 10 makes the size 10 + 1 = 11.
    ASSERT_EQ(built.data.size(), 11u) << "a patch past the end grows the file";
    EXPECT_EQ(built.data[10], 0xAA);
}

TEST(SchemaFile, RefusesWhatDoesNotFit) {
    auto longPicture = rbtest::OneTable({}, {});
    // One character more than the 30-byte picture field holds.
    longPicture.settings.datePicture = std::string(31, 'D');
    // A try block instead of EXPECT_THROW, because the path inside the error is checked too. FAIL
    // ends the test if nothing is thrown.
    try {
        rbmake::Build(longPicture);
        FAIL();
    } catch (const rbmake::Error &error) {
        EXPECT_EQ(error.path(), "settings.datePicture");
    }
    // Nine characters against a name field of eight; the path must name both the table and the
    // column by index.
    auto longName = rbtest::OneTable({Column{"NINECHARS", ColumnType::Integer}}, {});
    try {
        rbmake::Build(longName);
        FAIL();
    } catch (const rbmake::Error &error) {
        EXPECT_EQ(error.path(), "tables[0].columns[0].name");
    }
    auto textWithoutLength = rbtest::OneTable({Column{"X", ColumnType::Text}}, {});
    EXPECT_THROW(rbmake::Build(textWithoutLength), rbmake::Error);
}

}  // namespace
