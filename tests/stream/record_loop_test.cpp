// The record loop: VwStreamRead over a table's chain with its record and section-end breaks,
// stop requests and resumption, direct VwStreamReadRecord calls, record counts read as
// unsigned, and section blocks put back by the host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database_files.h"
#include "events.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;
using rbmake::Record;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Five numbered records with dead slots between some of them.
rbmake::Database FiveRecords() {
    // Eight slots, five of them live. The dead ones cover a single slot between records 1 and 2, a
    // run of two between 3 and 4, and direct neighbours elsewhere. kLiveSlots has to follow any
    // change of this order.
    return OneTable({Col("N", ColumnType::Integer), TextCol("NAME", 6)},
                    {Record::Live({int64_t{1}, std::string("one")}),
                     Record::Dead(0), Record::Live({int64_t{2}, std::string("two")}),
                     Record::Live({int64_t{3}, std::string("three")}), Record::Dead(-1),
                     Record::Dead(0), Record::Live({int64_t{4}, std::string("four")}),
                     Record::Live({int64_t{5}, std::string("five")})});
}

// Slots of FiveRecords() holding the live records.
constexpr size_t kLiveSlots[] = {0, 2, 3, 6, 7};

// Runs each test once per reader capacity, so that the results can't depend on how much the reader
// holds at a time.
class RecordLoop : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        ASSERT_EQ(stream_.Open(), VW_OPEN_OK);
        stream_.Section();
        // Drops the events of the open and the section, so the window starts with the first
        // record.
        window_.Restart();
    }

    // Counts live records from 0: Live(3) is the fourth live record, in slot 6.
    uint32_t Live(size_t n) const { return database_.RecordPos(0, kLiveSlots[n]); }
    // The link stored in that record's own header, which leads to the slot after it, live or dead.
    uint32_t Link(size_t n) const { return database_.table(0).records[kLiveSlots[n]].link; }

    // The order of these three members matters: the stream uses the database's files, and the
    // window uses the stream's host.
    DatabaseFiles database_{FiveRecords()};
    Stream stream_{database_.files(), kDataPath, StreamOptions{.readerCapacity = GetParam()}};
    EventWindow window_{stream_.host()};
};

TEST_P(RecordLoop, EmitsEveryLiveRecordWithItsBreakThenTheSectionEnd) {
    EXPECT_EQ(stream_.Read(), 0);
    EXPECT_THAT(Breaks(window_.Events()),
                ElementsAre(Break5(Live(0)), Break5(Live(1)), Break5(Live(2)), Break5(Live(3)),
                            Break5(Live(4)), "break 2 0"));
    const std::vector<RecordEvents> records = RecordsIn(window_.Events());
    ASSERT_EQ(records.size(), 5u);
    // The text column is six wide. "three" arrives with one blank and length 6, while "five"
    // arrives without blanks and with length 4.
    EXPECT_THAT(records[2].cells, ElementsAre("int 3", "text \"three \" 6 0"));
    EXPECT_THAT(records[4].cells, ElementsAre("int 5", "text \"five\" 4 0"));
}

TEST_P(RecordLoop, StopAfterTheFirstRecordLeavesTheStateOnTheSecond) {
    // A nonzero answer to a record break stops the read. Only the first break gets one, so the
    // second read below runs to the end.
    stream_.host().AnswerBreaks({1});
    EXPECT_EQ(stream_.Read(), 0);
    EXPECT_THAT(Breaks(window_.Events()), ElementsAre(Break5(Live(0))));
    const VwSaveData &save = stream_.data().save;
    // The index is already 1 and the position that of the second live record: the walk over dead
    // slot 1 is done before the stopped read returns. The next read can therefore begin with the
    // cells at once.
    EXPECT_EQ(save.recordIndex, 1);
    EXPECT_EQ(save.recordPos, Live(1));
    // nextRecordPos is signed, so it is cast before the comparison with the unsigned link.
    EXPECT_EQ(static_cast<uint32_t>(save.nextRecordPos), Link(1));
    EXPECT_EQ(ReaderPosition(stream_), Live(1));

    window_.Restart();
    stream_.Read();
    EXPECT_THAT(Breaks(window_.Events()),
                ElementsAre(Break5(Live(1)), Break5(Live(2)), Break5(Live(3)), Break5(Live(4)),
                            "break 2 0"));
    EXPECT_THAT(RecordsIn(window_.Events())[0].cells, ElementsAre("int 2", "text \"two\" 3 0"));
}

TEST_P(RecordLoop, StopAtTheLastRecordStillSendsTheSectionEnd) {
    // Stops at each record break but not at a section end.
    stream_.host().OnBreak([](uint32_t code, uint32_t) { return code == 5 ? 1 : 0; });
    // Each read delivers one record, so four reads leave only the fifth.
    for (int i = 0; i < 4; ++i) stream_.Read();
    window_.Restart();
    stream_.Read();
    // The stop after the last record doesn't hold back the section end: both breaks come from the
    // same read, and no extra call is needed.
    EXPECT_THAT(Breaks(window_.Events()), ElementsAre(Break5(Live(4)), "break 2 0"));
}

TEST_P(RecordLoop, DirectReadRecordEmitsTheRecordThereAndKeepsTheWalk) {
    stream_.host().AnswerBreaks({1});
    stream_.Read();
    // A copy, not a reference, because the direct read changes the stream's own save data.
    const VwSaveData before = stream_.data().save;
    window_.Restart();
    // An unusual value shows that ReadRecord hands back the host's answer itself, not just zero or
    // one.
    stream_.host().AnswerBreaks({0x12345678});
    EXPECT_EQ(stream_.ReadRecord(Live(3)), 0x12345678);
    EXPECT_THAT(window_.Events(),
                ElementsAre("int 4", "text \"four\" 4 0", Break5(Live(3))));
    const VwSaveData &after = stream_.data().save;
    // The direct read counts as a record, here moving the index from 1 to 2, but the walk still
    // stands on the second live record. A direct read therefore uses up one of the table's records
    // in the count.
    EXPECT_EQ(after.recordIndex, before.recordIndex + 1);
    EXPECT_EQ(after.recordPos, before.recordPos);
    EXPECT_EQ(after.nextRecordPos, before.nextRecordPos);
    EXPECT_EQ(after.tableIndex, before.tableIndex);
}

INSTANTIATE_TEST_SUITE_P(ReaderCapacities, RecordLoop, ::testing::ValuesIn(kReaderCapacities));

// The link of the last record is never followed, whatever it holds.
TEST(RecordLoopChain, LastRecordsLinkIsNotFollowed) {
    Record last = IntRecord(3);
    // In decimal this is 2147483632, the number the loop below looks for in the file log. A walk
    // that followed the link would have to seek there.
    last.link = 0x7FFFFFF0;
    DatabaseFiles database(OneTable({Col("N", ColumnType::Integer)},
                                    {IntRecord(1), Record::Dead(0), IntRecord(2), Record::Dead(-1), last}));
    // The smallest possible capacity keeps the reader from holding much beyond the record.
    const std::vector<std::string> events = ReadEverything(database, 1);
    EXPECT_THAT(Breaks(events), ElementsAre(Break5(database.RecordPos(0, 0)),
                                            Break5(database.RecordPos(0, 2)),
                                            Break5(database.RecordPos(0, 4)), "break 2 0"));
    for (const std::string &call : database.files().Log())
        EXPECT_EQ(call.find("2147483632"), std::string::npos) << call;
}

rbmake::Database EmptyTableFirst() {
    rbmake::Database database = OneTable({Col("N", ColumnType::Integer)}, {IntRecord(9)});
    rbmake::Table empty;
    empty.name = "EMPTY";
    empty.columns = {Col("X", ColumnType::Integer)};
    // The empty table goes in front, so the table with record 9 moves to index 1, which is why its
    // positions are asked for with RecordPos(1, 0).
    database.tables.insert(database.tables.begin(), empty);
    return database;
}

TEST(RecordLoopTables, TableWithoutRecordsEmitsOnlyItsSectionEnd) {
    DatabaseFiles database(EmptyTableFirst());
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    EventWindow window(stream.host());
    stream.Section();
    window.Restart();
    stream.Read();
    // Code 3 because another table follows; the last table ends with code 2 below.
    EXPECT_THAT(window.Events(), ElementsAre("break 3 0"));
    stream.Section();
    window.Restart();
    stream.Read();
    EXPECT_THAT(window.Events(),
                ElementsAre("int 9", Break5(database.RecordPos(1, 0)), "break 2 0"));
}

// Whatever the host answers to a section-end break, VwStreamRead returns: the next table
// needs its section first. Until the host moves on, every read sends that break again, alone:
// break 3 until a section starts, break 2 for good once no table is left, even after a
// section start.
TEST(RecordLoopTables, SectionEndBreakEndsTheReadAndComesAgainUntilTheHostMovesOn) {
    rbmake::Database description = EmptyTableFirst();
    // Fills the table named EMPTY with two records, so the first section end comes after real
    // records.
    description.tables[0].records = {Record::Live({int64_t{1}}), Record::Live({int64_t{2}})};
    DatabaseFiles database(description);
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    EventWindow window(stream.host());
    // Even an answer of 0, which lets record breaks continue, must not carry the read past a
    // section end.
    stream.host().OnBreak([](uint32_t, uint32_t) { return 0; });
    stream.Section();
    window.Restart();
    stream.Read();
    EXPECT_THAT(window.Events(),
                ElementsAre("int 1", Break5(database.RecordPos(0, 0)), "int 2",
                            Break5(database.RecordPos(0, 1)), "break 3 0"));
    for (int again = 0; again < 2; ++again) {
        // Without a restart the window would still hold the earlier breaks, and a repeat that came
        // with other events could not be told from one that came alone.
        window.Restart();
        stream.Read();
        EXPECT_THAT(window.Events(), ElementsAre("break 3 0")) << "no section was started";
    }

    stream.Section();
    window.Restart();
    stream.Read();
    EXPECT_THAT(window.Events(),
                ElementsAre("int 9", Break5(database.RecordPos(1, 0)), "break 2 0"));
    for (int again = 0; again < 2; ++again) {
        window.Restart();
        stream.Read();
        EXPECT_THAT(window.Events(), ElementsAre("break 2 0"));
    }
    stream.Section();
    // Only what the two reads send counts here, not what the section start may have sent.
    window.Restart();
    stream.Read();
    stream.Read();
    EXPECT_THAT(window.Events(), ElementsAre("break 2 0", "break 2 0")) << "no table is left";
}

// A record read directly after break 3 ends its repeat: the next read streams on from where
// that record left the reader (the next header, here), with the table selected at the break,
// whose count then holds the direct read.
TEST(RecordLoopTables, DirectReadAfterBreak3EndsItsRepeat) {
    rbmake::Database description = EmptyTableFirst();
    description.tables[0].records = {Record::Live({int64_t{1}}), Record::Live({int64_t{2}})};
    // The second table needs two records: the direct read uses up one of its count, and the read
    // after it delivers the other.
    description.tables[1].records.push_back(IntRecord(10));
    DatabaseFiles database(description);
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    // In order, these answer the breaks of records 1 and 2, break 3, and the break of the direct
    // read. The last Read() finds no answer left and runs on to break 2.
    stream.host().AnswerBreaks({1, 1, 1, 1});
    stream.Section();
    stream.Read();
    stream.Read();
    // The test only means something if the repeat of break 3 is pending at this point.
    ASSERT_EQ(stream.host().LastBreakCode(), uint32_t{SO_BREAK_SECTION_NEXT});
    EventWindow window(stream.host());
    stream.ReadRecord(database.RecordPos(0, 0));
    stream.Read();
    // The second position is a header's, not a record's: the read takes its record from exactly
    // where the direct read left the reader. With a count of two, one direct and one streamed
    // record end the table, so break 2 follows.
    EXPECT_THAT(Breaks(window.Events()),
                ElementsAre(Break5(database.RecordPos(0, 0)), Break5(database.HeaderPos(0, 1)),
                            "break 2 0"));
}

// Counts from 32768 to 65534 are negative as signed 16-bit numbers; they are read unsigned.
class UnsignedRecordCount : public ::testing::TestWithParam<int> {};

TEST_P(UnsignedRecordCount, EveryRecordIsDelivered) {
    std::vector<Record> records;
    // Values run from 0, so the last cell must be the count minus one, and a table cut short or
    // started late shows up.
    for (int i = 0; i < GetParam(); ++i) records.push_back(IntRecord(i));
    DatabaseFiles database(OneTable({Col("N", ColumnType::Integer)}, records));
    const std::vector<std::string> events = ReadEverything(database);
    const std::vector<RecordEvents> delivered = RecordsIn(events);
    ASSERT_EQ(delivered.size(), static_cast<size_t>(GetParam()));
    EXPECT_THAT(delivered.back().cells, ElementsAre("int " + std::to_string(GetParam() - 1)));
    EXPECT_EQ(events.back(), "break 2 0");
}

// The largest count that is positive as a signed number, the first that turns negative (-32768),
// and 65534, which is -2. The next value, 65535, is what the schema stores for a passed-over
// table.
INSTANTIATE_TEST_SUITE_P(Counts, UnsignedRecordCount, ::testing::Values(32767, 32768, 65534));

// A section block put back by the host with any column count, type codes and widths: the
// filter works on at most 200 columns and on none for a count below 1.
class PutBackSectionData : public ::testing::TestWithParam<int16_t> {};

TEST_P(PutBackSectionData, StreamsWithinTheColumnTable) {
    DatabaseFiles database(OneTable({Col("N", ColumnType::Integer)}, {IntRecord(1)}));
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    VwSectionData block{};
    VwGetSectionData(&block, stream.instance());
    block.columnCount = GetParam();
    constexpr int16_t kWidths[] = {-32768, -1, 0, 3, 5, 129, 32767};
    // Fills the whole array whatever the count says, so each column the filter may use holds odd
    // values.
    for (int i = 0; i < VW_MAX_COLUMNS; ++i) {
        // The codes spread over the whole 16-bit range: i = 0 gives -32768 and i = 99 gives 1, the
        // integer code. The last two exceed 32767 and wrap round, so i = 199 gives 33101 - 65536 =
        // -32435.
        block.columns[i].typeCode = static_cast<int16_t>(i * 331 - 32768);
        block.columns[i].width = kWidths[i % 7];
        // Fills each name to its last byte, leaving no terminating zero.
        std::memset(block.columns[i].name, 'X', sizeof block.columns[i].name);
    }
    VwSetSectionData(&block, stream.instance());
    // Counts of -32768, -1 and 0 give 0 columns; 200, 201 and 32767 give 200. The record still
    // arrives with its break when there are no columns at all.
    const size_t usable = GetParam() < 0 ? 0 : std::min<int>(GetParam(), VW_MAX_COLUMNS);
    stream.Section();
    EXPECT_EQ(stream.host().Fields().size(), usable);
    EXPECT_EQ(stream.host().Count("field null"), 0u);
    EventWindow window(stream.host());
    stream.Read();
    const std::vector<RecordEvents> records = RecordsIn(window.Events());
    ASSERT_EQ(records.size(), 1u);
    // The number of cells must match the number of described fields, since the host pairs them by
    // position.
    EXPECT_EQ(DecodeCells(records[0].cells).size(), usable);
    EXPECT_EQ(stream.host().Events().back(), "break 2 0");
}

// Covers both ends of the 16-bit range and the values around the limits of 0 and 200 columns.
INSTANTIATE_TEST_SUITE_P(ColumnCounts, PutBackSectionData,
                         ::testing::Values(int16_t{-32768}, int16_t{-1}, int16_t{0}, int16_t{200},
                                           int16_t{201}, int16_t{32767}));

}  // namespace
}  // namespace rbtest
