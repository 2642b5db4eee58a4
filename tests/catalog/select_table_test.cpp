// SelectTable: the walk over the table catalog past system tables and passed-over entries,
// the column definitions read in blocks of 28 entries, and the widths by type.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/select_table.h"
#include "schema_layout.hpp"
#include "schema_stream.h"

namespace {

using rbfilter::Selection;
using rbtest::NumberedColumns;
using rbtest::PassedOverTable;
using cattest::SchemaStream;
using cattest::SeekEntry;
using rbtest::Shop;
using rbtest::SystemTable;
using rbtest::UserTable;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Checks how SelectTable moves along the table entries, which stream data it fills and how many
// host calls it spends. A test builds a database and loads it through the fixture, which also
// reads the schema header and clears the log. After Select, the tests compare the save and section
// blocks with expected values, and many also compare the logged seeks with positions from the
// built layout. Direct changes to the stream data, such as a new table index or a marked section,
// must follow loading, since each load replaces that data.
constexpr uint32_t kTableEntrySize = rbfilter::table_entry::kSize;
constexpr uint32_t kColumnEntrySize = rbfilter::column_entry::kSize;
constexpr uint32_t kColumnBlockStride = rbfilter::column_entry::kBlockStride;
// The pattern is not zero, so a field that the walk sets to zero also counts as written. A 16-bit
// field left alone reads 0xA5A5.
constexpr uint8_t kUntouched = 0xA5;

// Takes all nine bytes, the last included, so a comparison with Padded also fails when the zero
// byte behind the name is missing.
std::string NameOf(const char (&name)[9]) { return std::string(name, 9); }

// The 8 name characters blank-padded, and the zero byte.
std::string Padded(const std::string &name) {
    // The name may have at most 8 characters, because the unsigned subtraction would wrap for a
    // longer one. "ORDERS" gets two blanks and the zero byte, nine characters in all.
    return name + std::string(8 - name.size(), ' ') + '\0';
}

// A built database read up to the point where an open calls SelectTable.
class SelectTableTest : public testing::Test {
protected:
    void Load(const rbmake::Database &database) {
        built_ = rbmake::Build(database);
        schema_.reset();  // one memory file system at a time
        schema_ = std::make_unique<SchemaStream>(built_.schema);
        ASSERT_EQ(schema_->ReadHeaderAndClearLog(), 0);
    }
    // A virtual schema file over the built bytes.
    void LoadVirtual(const rbmake::Database &database, uint64_t size,
                     std::function<rbtest::ByteAt(std::vector<uint8_t>)> makeByteAt) {
        // The callback maker gets a copy of the built bytes, while the size is chosen by the
        // caller. If the size exceeds those bytes, the callback itself must answer the positions
        // behind them.
        built_ = rbmake::Build(database);
        schema_.reset();
        schema_ = std::make_unique<SchemaStream>(size, makeByteAt(built_.schema));
        ASSERT_EQ(schema_->ReadHeaderAndClearLog(), 0);
    }
    // Fills the section block with a pattern, so that a test sees what the walk wrote.
    void MarkSection() { std::memset(&data().section, kUntouched, sizeof data().section); }
    // Compares raw bytes rather than fields, so even a single byte written into the entry is
    // noticed.
    bool ColumnUntouched(int index) const {
        const auto *bytes =
            reinterpret_cast<const uint8_t *>(&schema_->data().section.columns[index]);
        for (size_t i = 0; i < sizeof(RbColumn); ++i)
            if (bytes[i] != kUntouched) return false;
        return true;
    }

    rbfilter::VwStreamData &data() { return schema_->data(); }
    rbfilter::Selection Select() { return rbfilter::SelectTable(data()); }
    uint32_t EntryPos(uint32_t index) const {
        return built_.layout.tableCatalogPos + kTableEntrySize * index;
    }

    rbmake::BuiltDatabase built_;
    std::unique_ptr<SchemaStream> schema_;
};

// ---- The walk ----------------------------------------------------------------------------

TEST_F(SelectTableTest, PassesSystemAndMarkedEntriesAndLoadsTheUserTable) {
    rbmake::Table orders = UserTable("ORDERS", NumberedColumns(3));
    orders.recordCount = 7;
    orders.firstRecordPos = 0x12346;
    Load(Shop({SystemTable("VIEWS"), PassedOverTable("GONE", NumberedColumns(2)), orders}));
    ASSERT_EQ(Select(), Selection::Loaded);
    EXPECT_EQ(data().save.tableIndex, 2);
    // The section remembers the same entry number as the save block when a table is loaded; the
    // two differ once the walk runs off the end.
    EXPECT_EQ(data().section.sectionTable, 2);
    EXPECT_EQ(NameOf(data().save.tableName), Padded("ORDERS"));
    EXPECT_EQ(data().section.recordCount, 7);
    EXPECT_EQ(data().section.columnCount, 3);
    // The position needs more than 16 bits: cut to 16 it would read 0x2346.
    EXPECT_EQ(data().save.nextRecordPos, 0x12346);
    EXPECT_EQ(NameOf(data().section.columns[0].name), Padded("C1"));
    EXPECT_EQ(NameOf(data().section.columns[2].name), Padded("C3"));
}

TEST_F(SelectTableTest, CostsOneSeekAndOneBlockReadPerEntryExamined) {
    Load(Shop({SystemTable("SYSINFO"), PassedOverTable("GONE"),
               UserTable("ORDERS", NumberedColumns(3))}));
    ASSERT_EQ(Select(), Selection::Loaded);
    const std::string read = "read(SHOP1.RBF,512)=0:512";
    // Three entries give three pairs of seek and read, and the column catalog adds a fourth. The
    // last read is matched only up to its result code, since the file may end before 512 bytes are
    // delivered.
    EXPECT_THAT(schema_->Log(),
                ElementsAre(SeekEntry(EntryPos(0)), read, SeekEntry(EntryPos(1)), read,
                            SeekEntry(EntryPos(2)), read,
                            SeekEntry(built_.layout.tables[2].firstColumnEntryPos),
                            testing::StartsWith("read(SHOP1.RBF,512)=0:")));
}

TEST_F(SelectTableTest, StartsAtTheCurrentTableIndex) {
    Load(Shop({UserTable("FIRST", NumberedColumns(1)), UserTable("SECOND", NumberedColumns(2))}));
    data().save.tableIndex = 1;
    ASSERT_EQ(Select(), Selection::Loaded);
    EXPECT_EQ(NameOf(data().save.tableName), Padded("SECOND"));
    EXPECT_EQ(data().section.columnCount, 2);
    // The first seek already goes to entry 1, which shows that entry 0 was not read and then
    // skipped.
    EXPECT_EQ(schema_->Seeks().front(), SeekEntry(EntryPos(1)));
}

// The last entry examined stays described; what only a loaded table sets is left alone.
TEST_F(SelectTableTest, OnlySystemAndMarkedEntriesLeaveNoTable) {
    Load(Shop({SystemTable("SYSINFO"), SystemTable("RULES"), PassedOverTable("GONE")}));
    MarkSection();
    data().save.nextRecordPos = 0x5555;
    EXPECT_EQ(Select(), Selection::NoneLeft);
    EXPECT_EQ(data().save.tableIndex, 3);
    EXPECT_EQ(data().save.tableIndex, data().tableCount);
    // The index has moved on to 3, the table count, but the section still names entry 2, the last
    // one examined.
    EXPECT_EQ(data().section.sectionTable, 2);
    EXPECT_EQ(NameOf(data().save.tableName), Padded("GONE"));
    EXPECT_EQ(data().section.recordCount, 65535);
    // The count is signed, so the untouched pattern would read as -23131 and never equal 0xA5A5
    // without the cast.
    EXPECT_EQ(static_cast<uint16_t>(data().section.columnCount), 0xA5A5);
    EXPECT_EQ(data().save.nextRecordPos, 0x5555);
    EXPECT_TRUE(ColumnUntouched(0));
    // One seek for each of the three entries and none for columns: an entry that is passed over
    // costs no column access.
    EXPECT_EQ(schema_->Seeks().size(), 3u);
}

// At tableCount and beyond (a save block put back by the host) the walk answers at once.
TEST_F(SelectTableTest, IndexAtOrPastTableCountChangesNothing) {
    Load(Shop({UserTable("ORDERS", NumberedColumns(1)), UserTable("ITEMS", NumberedColumns(1))}));
    // The table count is 2, so the first two values are the boundary and the one behind it. The
    // other two would be negative as signed 16-bit numbers and would then wrongly compare as below
    // the count.
    for (const uint16_t index : {uint16_t{2}, uint16_t{3}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(testing::Message() << "tableIndex " << index);
        data().save.tableIndex = index;
        // Copied after the index is set, so the comparison covers only what Select does.
        const auto before = std::make_unique<rbfilter::VwStreamData>(data());
        EXPECT_EQ(Select(), Selection::NoneLeft);
        EXPECT_EQ(std::memcmp(before.get(), &data(), sizeof data()), 0);
        EXPECT_THAT(schema_->Log(), ElementsAre());
    }
}

TEST_F(SelectTableTest, TableEntryPositionIsUnsigned) {
    constexpr uint16_t kFarIndex = 40000;  // negative as a signed 16-bit index
    rbmake::Database database = Shop({UserTable("ORDERS", NumberedColumns(1))});
    // The header must claim 40001 tables for index 40000 to be in range, although only one entry
    // is built. Read as signed 16 bits, the index would be -25536 and the seek would land
    // elsewhere.
    database.header.tableCount = kFarIndex + 1;
    constexpr uint64_t farEntry = 1024 + uint64_t{kTableEntrySize} * kFarIndex;
    // The extra 512 bytes let a whole block be read from the far entry before the virtual file
    // ends.
    LoadVirtual(database, farEntry + 512, [](std::vector<uint8_t> schema) {
        constexpr uint32_t entry = 1024;  // rbmake's table catalog
        return [schema = std::move(schema)](uint64_t position) -> uint8_t {
            // Serves the one built entry again at the far position. Its column position is
            // unchanged, so the column definitions still come from the built bytes; the gap in
            // between reads as zeros.
            if (position >= farEntry && position < farEntry + kTableEntrySize)
                return schema[entry + (position - farEntry)];
            return position < schema.size() ? schema[position] : 0;
        };
    });
    // The far position and the callback both rely on a fixed 1024 for the table catalog, so a
    // different layout has to stop the test here.
    ASSERT_EQ(built_.layout.tableCatalogPos, 1024u);
    data().save.tableIndex = kFarIndex;
    EXPECT_EQ(Select(), Selection::Loaded);
    EXPECT_EQ(schema_->Seeks().front(), SeekEntry(farEntry));
    EXPECT_EQ(NameOf(data().save.tableName), Padded("ORDERS"));
}

struct SeekFailureCase {
    const char *name;
    int columns;
    int loaded;  // RbColumn entries filled before the failing seek
};

class SelectTableSeekFailureTest : public SelectTableTest,
                                   public testing::WithParamInterface<SeekFailureCase> {};

// The seek after the table entry's read, or after the first column block's, fails.
TEST_P(SelectTableSeekFailureTest, FailedColumnSeekIsUnreadableKeepingWhatWasLoaded) {
    const rbmake::Database database =
        Shop({UserTable("ORDERS", NumberedColumns(GetParam().columns))});
    // A separate build supplies the positions, because the trigger must be known before
    // LoadVirtual creates the file.
    const rbmake::BuiltDatabase probe = rbmake::Build(database);
    const uint64_t trigger = GetParam().loaded == 0 ? probe.layout.tables[0].entryPos
                                                     : probe.layout.tables[0].firstColumnEntryPos;
    // With 30 columns the trigger is the first byte of the column catalog's first block. That read
    // still completes and fills columns 0 to 27, then the seek for the second block fails.
    LoadVirtual(database, probe.schema.size(), [trigger](std::vector<uint8_t> schema) {
        return cattest::SeeksFailAfterReading(std::move(schema), trigger);
    });
    MarkSection();
    EXPECT_EQ(Select(), Selection::Unreadable);
    EXPECT_EQ(NameOf(data().save.tableName), Padded("ORDERS"));
    EXPECT_EQ(data().section.columnCount, GetParam().columns);
    for (int i = 0; i < GetParam().loaded; ++i)
        EXPECT_EQ(NameOf(data().section.columns[i].name), Padded("C" + std::to_string(i + 1)));
    // The number loaded is also the index of the first entry that must be unwritten: 0 when no
    // block was read, 28 after one block.
    EXPECT_TRUE(ColumnUntouched(GetParam().loaded));
    EXPECT_THAT(schema_->Seeks().back(), testing::EndsWith(")=1"));
}

INSTANTIATE_TEST_SUITE_P(Seeks, SelectTableSeekFailureTest,
                         testing::Values(SeekFailureCase{"ColumnCatalog", 3, 0},
                                         SeekFailureCase{"SecondColumnBlock", 30, 28}),
                         cattest::CaseName());

TEST_F(SelectTableTest, FailedTableEntrySeekIsUnreadable) {
    Load(Shop({UserTable("ORDERS", NumberedColumns(1))}));
    // Set after loading, so that the header read succeeds and the first seek of the walk is the
    // one that fails.
    schema_->faults().seeks = rbtest::Failing::Every();
    EXPECT_EQ(Select(), Selection::Unreadable);
    EXPECT_EQ(data().section.sectionTable, 0);
    EXPECT_EQ(data().save.tableName[0], '\0');
    // The failed seek is the only host call: no read follows it and no further entry is tried.
    EXPECT_THAT(schema_->Log(), ElementsAre("seek(SHOP1.RBF,1024)=1"));
}

// ---- System table names ------------------------------------------------------------------

struct NameCase {
    // A std::string rather than a character pointer, because one case holds zero bytes inside its
    // name.
    std::string name;  // the entry's name field (rbmake pads it with blanks to 8)
    bool system;
};

// The false cases are near misses: other letter case, one letter too few or too many, a leading
// blank or letter, and zero bytes where blanks belong. Names of eight letters, such as VIEWCOND,
// leave no room for padding.
const NameCase kNames[] = {
    {"VIEWS", true},     {"VIEWCOND", true}, {"COMPCOLS", true}, {"RULES", true},
    {"FORMS", true},     {"REPORTS", true},  {"SYSCOMP", true},  {"SYSFORM", true},
    {"SYSINFO", true},   {"SYSLABEL", true}, {"SYSREP", true},   {"SYSRULES", true},
    {"SYSVIEWS", true},  {"SYSLO", true},    {"views", false},   {"Views", false},
    {"sysinfo", false},  {"VIEW", false},    {"SYSLOG", false},  {"SYSINFOS", false},
    {" VIEWS", false},   {"XVIEWS", false},  {std::string("VIEWS\0\0\0", 8), false},
};

class SystemTableNameTest : public SelectTableTest,
                            public testing::WithParamInterface<NameCase> {};

TEST_P(SystemTableNameTest, OnlyExactUpperCaseNamesArePassedOver) {
    // The second table makes Select succeed either way, and the differing column counts tell which
    // was loaded: two columns if the first name is a system name, otherwise one.
    Load(Shop({UserTable(GetParam().name, NumberedColumns(1)),
               UserTable("NEXT", NumberedColumns(2))}));
    ASSERT_EQ(Select(), Selection::Loaded);
    EXPECT_EQ(data().save.tableIndex, GetParam().system ? 1 : 0);
    EXPECT_EQ(data().section.columnCount, GetParam().system ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Names, SystemTableNameTest, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<NameCase> &param) {
                             // GoogleTest wants unique names made of letters, digits and
                             // underscores. The index keeps cases apart that look alike once other
                             // characters are dropped: "VIEWS" becomes Name0VIEWS and " VIEWS"
                             // becomes Name20VIEWS.
                             std::string name = "Name" + std::to_string(param.index);
                             for (const char c : param.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// Only the record count 65535 marks an entry that is passed over, whatever its name.
TEST_F(SelectTableTest, RecordCount65535AloneMarksAPassedOverEntry) {
    struct Case {
        uint16_t recordCount;
        uint16_t loadedIndex;
    };
    // 65534 and 32768 have the top bit set just as 65535 does, so a test for a negative count
    // would pass over them too. Only the exact value may do so.
    for (const Case c : {Case{65535, 1}, Case{65534, 0}, Case{32768, 0}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << "recordCount " << c.recordCount);
        rbmake::Table first = UserTable("ORDERS", NumberedColumns(1));
        first.recordCount = c.recordCount;
        Load(Shop({first, UserTable("NEXT", NumberedColumns(2))}));
        ASSERT_EQ(Select(), Selection::Loaded);
        EXPECT_EQ(data().save.tableIndex, c.loadedIndex);
        EXPECT_EQ(data().section.recordCount, c.loadedIndex == 0 ? c.recordCount : 0);
    }
}

// ---- Column blocks -----------------------------------------------------------------------

struct ColumnBlockCase {
    const char *name;
    int columns;           // entries in the catalog
    int16_t declared;      // the entry's columnCount
    int blocks;            // seeks and reads of the column catalog
};

// The block count is declared / 28 + 1 for counts from zero up. 27 columns need one block, but 28
// cost a second seek and read although no column is left to load, and 56 cost a third. A negative
// count costs one block, like zero.
const ColumnBlockCase kColumnBlocks[] = {
    {"NoColumns", 0, 0, 1},           {"OneColumn", 1, 1, 1},
    {"TwentySeven", 27, 27, 1},       {"ExactlyTwentyEight", 28, 28, 2},
    {"TwentyNine", 29, 29, 2},        {"Thirty", 30, 30, 2},
    {"FiftySix", 56, 56, 3},          {"FiftySeven", 57, 57, 3},
    {"NegativeCount", 3, -1, 1},
};

class ColumnBlockTest : public SelectTableTest,
                        public testing::WithParamInterface<ColumnBlockCase> {};

// The table's columns follow another table's five, so the first block starts mid-block.
TEST_P(ColumnBlockTest, ReadsBlocksOf28EntriesEach504BytesOn) {
    rbmake::Table table = UserTable("WIDE", NumberedColumns(GetParam().columns));
    table.columnCount = GetParam().declared;
    Load(Shop({PassedOverTable("GONE", NumberedColumns(5)), table}));
    MarkSection();
    ASSERT_EQ(Select(), Selection::Loaded);

    const uint32_t first = built_.layout.tables[1].firstColumnEntryPos;
    ASSERT_EQ(first, built_.layout.columnCatalogPos + 5 * kColumnEntrySize);
    std::vector<std::string> seeks = {SeekEntry(EntryPos(0)), SeekEntry(EntryPos(1))};
    // Each block is sought from the table's own first entry, not from a block boundary of the
    // catalog: the second starts 504 bytes behind it, the third 1008.
    for (int block = 0; block < GetParam().blocks; ++block)
        seeks.push_back(SeekEntry(first + kColumnBlockStride * block));
    EXPECT_THAT(schema_->Seeks(), ElementsAreArray(seeks));
    // Equal totals mean one read for each seek, for table entries and column blocks alike.
    EXPECT_EQ(schema_->Reads(), seeks.size());

    EXPECT_EQ(data().section.columnCount, GetParam().declared);
    // A count of -1 is stored as it stands but loads no column, so entry 0 must then be untouched.
    const int loaded = GetParam().declared > 0 ? GetParam().declared : 0;
    for (int i = 0; i < loaded; ++i) {
        SCOPED_TRACE(testing::Message() << "column " << i);
        EXPECT_EQ(NameOf(data().section.columns[i].name), Padded("C" + std::to_string(i + 1)));
        EXPECT_EQ(data().section.columns[i].typeCode, 1);
        EXPECT_EQ(data().section.columns[i].width, 10);
    }
    // For 28 columns this also shows that the second block, though read, leaves entry 28 alone.
    EXPECT_TRUE(ColumnUntouched(loaded));
}

INSTANTIATE_TEST_SUITE_P(Counts, ColumnBlockTest, testing::ValuesIn(kColumnBlocks),
                         cattest::CaseName());

// More than 200 declared columns: the first 200 are kept, nothing lands past the table.
TEST_F(SelectTableTest, KeepsTheFirst200Columns) {
    struct Case {
        int columns;
        int16_t declared;
    };
    // 200 is the limit itself and 201 the first count to be cut. The last case declares far more
    // columns than the 210 in the catalog, so the walk has to stop at 200 instead of following the
    // declared count.
    for (const Case c : {Case{200, 200}, Case{201, 201}, Case{260, 260}, Case{210, 32767}}) {
        SCOPED_TRACE(testing::Message() << "declared " << c.declared);
        rbmake::Table table = UserTable("WIDE", NumberedColumns(c.columns));
        table.columnCount = c.declared;
        Load(Shop({table}));
        MarkSection();
        // A recognizable value outside the section block, checked after the walk to show that a
        // large count does not spill into it.
        data().columnIndex = 0x1234;
        ASSERT_EQ(Select(), Selection::Loaded);
        EXPECT_EQ(data().section.columnCount, 200);
        EXPECT_EQ(NameOf(data().section.columns[199].name), Padded("C200"));
        EXPECT_EQ(data().section.columns[199].width, 10);
        for (const uint8_t byte : data().section.reserved) EXPECT_EQ(byte, kUntouched);
        EXPECT_EQ(data().tableCount, 1);
        EXPECT_EQ(data().columnIndex, 0x1234);
    }
}

// ---- Widths by type ----------------------------------------------------------------------

struct WidthCase {
    const char *name;
    int16_t typeCode;
    int16_t length;  // the entry's length field
    int16_t wantTypeCode;
    int16_t wantWidth;
};

// The database's pictures give dateWidth 10 and timeWidth 5.
const WidthCase kWidths[] = {
    {"Integer", 1, 4, 1, 10},
    {"Real", 2, 4, 2, 8},
    {"TextOddLengthRoundsUp", 3, 11, 3, 12},
    {"TextEvenLength", 3, 12, 3, 12},
    {"TextLengthOne", 3, 1, 3, 2},
    {"TextLengthZero", 3, 0, 3, 0},
    {"NegativeTextKeepsSign", -3, 7, -3, 8},
    {"Date", 4, 4, 4, 10},
    {"NegativeDateKeepsSign", -4, 4, -4, 10},
    {"Time", 5, 4, 5, 5},
    {"Currency", 6, 8, 6, 15},
    {"Double", 7, 8, 7, 15},
    {"Note", 8, 4, 8, 25},
    {"NegativeNote", -8, 4, -8, 25},
    {"ZeroBecomesText15", 0, 11, 3, 15},
    {"NineBecomesText15", 9, 11, 3, 15},
    {"MinusNineBecomesText15", -9, 11, 3, 15},
    {"Largest", 32767, 4, 3, 15},
    {"MinusLargest", -32768, 4, 3, 15},
};

class ColumnWidthTest : public SelectTableTest, public testing::WithParamInterface<WidthCase> {};

TEST_P(ColumnWidthTest, FollowsTheAbsoluteTypeCode) {
    rbmake::Column column;
    column.name = "AMOUNT";
    column.type = rbmake::ColumnType::Text;  // rbmake writes a text column's length as given
    column.typeCode = GetParam().typeCode;
    column.length = GetParam().length;
    rbmake::Database database = Shop({UserTable("ORDERS", {rbtest::IntegerColumn("ID"), column})});
    // Ten characters here and five in the time picture are the widths that the date and time rows
    // expect. Both must be set before loading, which reads the header.
    database.settings.datePicture = "YYYY-MM-DD";
    database.settings.timePicture = "HH:MM";
    Load(database);
    ASSERT_EQ(Select(), Selection::Loaded);
    // Index 1, because the ID column comes first in the table.
    const RbColumn &loaded = data().section.columns[1];
    EXPECT_EQ(NameOf(loaded.name), Padded("AMOUNT"));
    EXPECT_EQ(loaded.typeCode, GetParam().wantTypeCode);
    EXPECT_EQ(loaded.width, GetParam().wantWidth);
}

INSTANTIATE_TEST_SUITE_P(Types, ColumnWidthTest, testing::ValuesIn(kWidths),
                         cattest::CaseName());

}  // namespace
