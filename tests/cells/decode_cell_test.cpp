// The choice of decoder by type code: codes outside 1 to 8 read as text, from the catalog
// (text of width 15) or from a section block put back by the host (its own width); and the
// note decoder counting its offset from the record's length field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_fixture.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;
using ::testing::ElementsAre;

// The note's offset counts 16-bit words from the length field, two bytes before the record
// position: with the record at 10 and an offset of 10 the note lies at 28, and the next cell
// is read from 14.
class NoteOffset : public ::testing::TestWithParam<uint32_t> {};

TEST_P(NoteOffset, CountsFromTheRecordsLengthField) {
    rbmake::Record record =
        rbmake::Record::Live({RawCell("0A 00 05 00"), kSentinel});
    const std::string tail = "XXXXXXXXXXHELLO";  // 18..27 filler, the note at 28
    record.tail.assign(tail.begin(), tail.end());
    DatabaseFiles database(OneTable(
        {Col("N", ColumnType::Note), Col("SENTINEL", ColumnType::Integer)}, {record}));
    ASSERT_EQ(database.RecordPos(0, 0), 10u);
    const std::vector<RecordEvents> records = RecordsIn(ReadEverything(database, GetParam()));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_THAT(records[0].cells, ElementsAre("text \"HELLO\" 5 0", kSentinelEvent));
}

TEST_P(NoteOffset, NoteInALaterColumnOfALaterRecord) {
    rbmake::Column note = Col("N", ColumnType::Note);
    note.typeCode = -8;
    rbmake::Database description = OneTable(
        {Col("A", ColumnType::Integer), note, Col("SENTINEL", ColumnType::Integer)},
        {rbmake::Record::Live({int64_t{1}, std::string("first"), kSentinel}),
         rbmake::Record::Live({int64_t{2}, std::string("second note"), kSentinel})});
    description.dataStart = 100;
    DatabaseFiles database(description);
    const std::vector<RecordEvents> records = RecordsIn(ReadEverything(database, GetParam()));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_THAT(records[0].cells, ElementsAre("int 1", "text \"first\" 5 0", kSentinelEvent));
    EXPECT_THAT(records[1].cells,
                ElementsAre("int 2", "text \"second note\" 11 0", kSentinelEvent));
}

INSTANTIATE_TEST_SUITE_P(ReaderCapacities, NoteOffset, ::testing::ValuesIn(kReaderCapacities));

// Codes outside 1 to 8 in the catalog become text of width 15.
class OtherCatalogCode : public ::testing::TestWithParam<int16_t> {};

TEST_P(OtherCatalogCode, ReadsAsTextOfWidth15) {
    rbmake::Column column = TextCol("X", 16);
    column.typeCode = GetParam();
    const std::string bytes = "ABCDEFGHIJKLMNO";
    const std::vector<std::string> cells = CellThenSentinel(
        column, rbmake::Raw{{bytes.begin(), bytes.end()}}, 0);
    EXPECT_THAT(cells, ElementsAre("text \"ABCDEFGHIJKLMNO\" 15 0", kSentinelEvent));
}

INSTANTIATE_TEST_SUITE_P(Codes, OtherCatalogCode,
                         ::testing::Values(int16_t{0}, int16_t{9}, int16_t{100}, int16_t{-9},
                                           int16_t{-32768}));

// A code outside 1 to 8 put back by the host keeps its width and reads as text.
TEST(OtherPutBackCode, ReadsAsTextOfItsWidth) {
    const std::vector<std::string> cells = CellThenSentinel(
        TextCol("X", 6), RawCell("41 42 43 20 20 20"), 0, [](Stream &stream) {
            VwSectionData block{};
            VwGetSectionData(&block, stream.instance());
            block.columns[0].typeCode = 9;
            VwSetSectionData(&block, stream.instance());
        });
    EXPECT_THAT(cells, ElementsAre("text \"ABC\" 3 0", kSentinelEvent));
}

}  // namespace
}  // namespace rbtest
