// VwStreamSection: the order of the section's host calls, and the search for the table's
// first live record over dead slots, odd positions and the end of the data file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database_files.h"
#include "events.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;
using rbmake::Record;
using ::testing::ElementsAre;

// The list must match in full and in order, so a cell or break sent by Section would fail the test
// even though the table has a live record. Names come padded to eight characters: ITEMS is
// followed by three spaces.
TEST(SectionEvents, KindNameFieldsAndOptionInOrder) {
    DatabaseFiles database(OneTable({Col("QTY", ColumnType::Integer), Col("AT", ColumnType::Time)},
                                    {Record::Live({int64_t{1}, rbmake::Time{60}})}));
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    EXPECT_EQ(stream.Section(), 0);
    EXPECT_THAT(stream.host().Events(),
                ElementsAre("kind 2", "name ITEMS   ", "fields{",
                            "field QTY      w=10 k=0 s=0 f=0 p=0 c=2",
                            "field AT       w=8 k=1 s=7 f=262144 p=4096 c=2", "}fields",
                            "option 84 260455"));
}

// The record is live but has no cells. The field list's opening and closing events must still
// come, with nothing between them, and the option after them.
TEST(SectionEvents, TableWithoutColumnsHasAnEmptyFieldList) {
    DatabaseFiles database(OneTable({}, {Record::Live({})}));
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    EXPECT_THAT(stream.host().Events(),
                ElementsAre("kind 2", "name ITEMS   ", "fields{", "}fields", "option 84 260455"));
}

// Where the search for the first live record must stop: the slot of the description's
// chain whose record the reader stands on afterwards.
struct PositionCase {
    const char *label;
    // A function rather than a finished database, so each test builds its own when it runs.
    std::function<rbmake::Database()> make;
    // Zero-based and counting dead slots too: with lengths 0, -5 and 12 the live record is slot 2.
    size_t liveSlot;
};

rbmake::Database OddFirstRecordPos() {
    rbmake::Database database =
        OneTable({Col("N", ColumnType::Integer)}, {IntRecord(7), IntRecord(8)});
    database.dataStart = 500;
    database.tables[0].firstRecordPos = 501;  // made even: the search starts at 500
    return database;
}

rbmake::Database DeadSlotsBeforeTheFirstRecord() {
    Record live = IntRecord(7);
    // Replaces the length that IntRecord gave. Any positive length marks a live slot here, and the
    // cell must still read back as 7.
    live.length = 12;
    return OneTable({Col("N", ColumnType::Integer)},
                    {Record::Dead(0), Record::Dead(-5), live, IntRecord(8)});
}

rbmake::Database EveryDeadLength() {
    std::vector<Record> records;
    // Zero counts as dead just like the negative lengths. -32768 is the lowest int16_t value and
    // has no positive counterpart in that type, so a search that negated the length in 16 bits
    // would go wrong on it.
    for (int16_t length : std::vector<int16_t>{0, -1, -32768, -5}) records.push_back(Record::Dead(length));
    records.push_back(IntRecord(7));
    // Set on the record the search stops at, so both the check of nextRecordPos and the step to
    // the second record depend on how its link is handled.
    records.back().oddLink = true;
    records.push_back(IntRecord(8));
    return OneTable({Col("N", ColumnType::Integer)}, records);
}

const PositionCase kPositionCases[] = {
    {"firstRecordPos 501 searches at 500", OddFirstRecordPos, 0},
    {"lengths 0 and -5, then 12", DeadSlotsBeforeTheFirstRecord, 2},
    {"lengths 0, -1, -32768, -5, then a live record", EveryDeadLength, 4},
};

class FirstLiveRecord : public ::testing::TestWithParam<PositionCase> {};

// Checks the state Section leaves behind, then reads on from it. The second half shows that the
// position found is usable: Read must deliver that same record first, without searching again or
// skipping it.
TEST_P(FirstLiveRecord, ReaderStandsOnItsFirstCellAndNextRecordPosIsItsLink) {
    const PositionCase &c = GetParam();
    DatabaseFiles database(c.make());
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    EXPECT_EQ(ReaderPosition(stream), database.RecordPos(0, c.liveSlot));
    EXPECT_EQ(static_cast<uint32_t>(stream.data().save.nextRecordPos),
              database.table(0).records[c.liveSlot].link);
    EXPECT_EQ(stream.host().Count("abort"), 0u);
    stream.host().StopAtSectionEnd(true);
    stream.Read();
    const std::vector<RecordEvents> records = RecordsIn(stream.host().Events());
    // Every case has exactly two live records, 7 and then 8. Dead slots before them must leave no
    // trace in the events.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].position, database.RecordPos(0, c.liveSlot));
    EXPECT_THAT(records[0].cells, ElementsAre("int 7"));
}

// The index names the test because googletest accepts only letters, digits and underscores there,
// and the labels contain spaces and commas.
INSTANTIATE_TEST_SUITE_P(Chains, FirstLiveRecord, ::testing::ValuesIn(kPositionCases),
                         [](const auto &p) { return "Case" + std::to_string(p.index); });

// The first search skips slot 0 and stops at slot 1, leaving that record's link as the next
// position. The second search starts at slot 2, finds it dead and stops at slot 3, so the read
// delivers 2 and record 1 is never emitted.
TEST(SectionSearch, SecondSectionStartsFromTheLinkOfTheRecordFoundFirst) {
    DatabaseFiles database(OneTable({Col("N", ColumnType::Integer)},
                                    {Record::Dead(0), IntRecord(1), Record::Dead(0), IntRecord(2)}));
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    EXPECT_EQ(ReaderPosition(stream), database.RecordPos(0, 1));
    stream.Section();
    EXPECT_EQ(ReaderPosition(stream), database.RecordPos(0, 3));
    // Answering the first break with 1 stops the read after one record.
    stream.host().AnswerBreaks({1});
    stream.Read();
    const std::vector<RecordEvents> records = RecordsIn(stream.host().Events());
    ASSERT_FALSE(records.empty());
    EXPECT_THAT(records[0].cells, ElementsAre("int 2"));
}

TEST(SectionSearch, LeavesTableIndexRecordIndexAndRecordPosAlone) {
    DatabaseFiles database(
        OneTable({Col("N", ColumnType::Integer)}, {Record::Dead(0), IntRecord(1), IntRecord(2)}));
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    VwSaveData before{};
    // The whole structure is fetched, changed in two fields and put back, so the stream keeps its
    // other values, among them the position the search starts from.
    VwGetData(&before, stream.instance());
    before.recordIndex = 1;
    before.recordPos = 1234;
    VwSetData(&before, stream.instance());
    stream.Section();
    VwSaveData after{};
    VwGetData(&after, stream.instance());
    EXPECT_EQ(after.tableIndex, before.tableIndex);
    EXPECT_EQ(after.recordIndex, 1);
    EXPECT_EQ(after.recordPos, 1234u);
}

// The end of the data file met in a header during the search: one abort, then the table
// ends without a record. A table without records reports nothing: it loses nothing.
struct EndOfDataCase {
    const char *label;
    uint16_t recordCount;
    size_t aborts;
};

class SearchMeetsTheEnd : public ::testing::TestWithParam<EndOfDataCase> {};

TEST_P(SearchMeetsTheEnd, TableEndsWithoutARecord) {
    rbmake::Database description = OneTable({Col("N", ColumnType::Integer)}, {IntRecord(1)});
    // Overrides the count while the data file still holds one record. The count alone decides
    // whether running into the end is reported: 1 and 65534 give one abort, 0 gives none.
    description.tables[0].recordCount = GetParam().recordCount;
    // Lies past the end of this small data file, so the very first header read of the search
    // fails.
    description.tables[0].firstRecordPos = 4000;
    DatabaseFiles database(description);
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    EXPECT_EQ(stream.host().Count("abort 9"), GetParam().aborts);
    // Opened after Section, so the read is judged alone: it must neither repeat the abort nor
    // deliver a record, only end the table.
    EventWindow window(stream.host());
    stream.Read();
    EXPECT_THAT(window.Events(), ElementsAre("break 2 0"));
}

const EndOfDataCase kEndOfDataCases[] = {
    {"records expected", 1, 1},
    {"many records expected", 65534, 1},
    {"no records expected", 0, 0},
};

// The counts become the test names, Count1, Count65534 and Count0, so two cases must not share a
// count.
INSTANTIATE_TEST_SUITE_P(Counts, SearchMeetsTheEnd, ::testing::ValuesIn(kEndOfDataCases),
                         [](const auto &p) { return "Count" + std::to_string(p.param.recordCount); });

// Only the high byte of the length lies past the end: the length comes out negative, and the
// search follows that header's link like a dead slot's.
TEST(SectionSearch, EndAtTheHighLengthByteFollowsTheLink) {
    // 0x0105 is 261, a positive length in spite of the helper's name. Read whole it would make the
    // slot live, so only the missing high byte can turn it negative.
    Record tail = Record::Dead(0x0105);
    tail.link = 0;  // back to the live record at the start of the file
    rbmake::Database description =
        OneTable({Col("N", ColumnType::Integer)}, {IntRecord(5), tail});
    // Built once to learn where the tail's header lies, since firstRecordPos has to name that
    // position in the second build.
    rbmake::BuiltDatabase built = rbmake::Build(description);
    const uint32_t tailHeader = built.layout.tables[0].records[1].headerPos;
    // Keeps header bytes 0 to 8: the link and the low length byte stay, and the high byte at
    // offset 9 is cut off.
    built.data.resize(tailHeader + 9);
    rbmake::Database pointed = description;
    pointed.tables[0].firstRecordPos = tailHeader;
    rbmake::BuiltDatabase repointed = rbmake::Build(pointed);
    // Only the schema is taken from the second build, because its data file is uncut. The
    // shortened data and the redirected schema together make the case.
    built.schema = repointed.schema;
    DatabaseFiles database(std::move(built));
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    EXPECT_EQ(ReaderPosition(stream), database.RecordPos(0, 0));
    stream.Read();
    EXPECT_THAT(Breaks(stream.host().Events()),
                ElementsAre("break 5 " + std::to_string(database.RecordPos(0, 0)), "break 2 0"));
}

}  // namespace
}  // namespace rbtest
