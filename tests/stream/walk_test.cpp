// A walk of the record loop delivers each live record once: a link back to a record the walk
// delivered (a ring of live records, or a dead slot leading back) is refused before anything
// is read there, with one abort, the break of the record holding the link and the section
// end, all in the same read. A walk lasts from a section start, a seek or a table change to
// the next one, across reads that ended on a stop; direct record reads stay outside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "database_files.h"
#include "events.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;
using rbmake::Record;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr uint16_t kFarCount = 65534;

// Integer records 0, 1, ... in file order, with dead slots where `slots` says so; `links`
// send slot `first` to the header of slot `second`. Counted as 65534, so that only the walk's
// own check can end it.
rbmake::Database Linked(const std::vector<bool> &live,
                        const std::vector<std::pair<size_t, size_t>> &links) {
    std::vector<Record> slots;
    for (size_t i = 0; i < live.size(); ++i)
        slots.push_back(live[i] ? IntRecord(static_cast<int64_t>(i)) : Record::Dead(0));
    rbmake::Database database = OneTable({Col("N", ColumnType::Integer)}, std::move(slots));
    database.tables[0].recordCount = kFarCount;
    const rbmake::BuiltDatabase plain = rbmake::Build(database);
    for (const auto &[from, to] : links)
        database.tables[0].records[from].link = plain.layout.tables[0].records[to].headerPos;
    return database;
}

std::string Int(size_t value) { return "int " + std::to_string(value); }

// ---- Rings met in one read ---------------------------------------------------------------

struct RingCase {
    const char *label;
    std::vector<bool> live;
    std::vector<std::pair<size_t, size_t>> links;
    std::vector<size_t> delivered;  // slots, in order; the last one holds the refused link
};

void PrintTo(const RingCase &c, std::ostream *out) { *out << c.label; }

const RingCase kRings[] = {
    {"a record linking to itself", {true}, {{0, 0}}, {0}},
    {"a ring of two", {true, true}, {{1, 0}}, {0, 1}},
    {"a ring of three", {true, true, true}, {{2, 0}}, {0, 1, 2}},
    {"a ring of three back to the second", {true, true, true}, {{2, 1}}, {0, 1, 2}},
    {"a dead slot leading back to the first", {true, false}, {{1, 0}}, {0}},
    {"dead slots leading back to the second", {true, true, false, false}, {{3, 1}}, {0, 1}},
};

class Ring : public ::testing::TestWithParam<std::tuple<RingCase, uint32_t>> {};

TEST_P(Ring, EachRecordOnceThenOneAbortBeforeTheLastBreakAndTheSectionEnd) {
    const auto &[c, capacity] = GetParam();
    DatabaseFiles database(Linked(c.live, c.links));
    std::vector<std::string> expected;
    for (size_t slot : c.delivered) {
        expected.push_back(Int(slot));
        if (slot == c.delivered.back()) expected.push_back("abort 9");
        expected.push_back(Break5(database.RecordPos(0, slot)));
    }
    expected.push_back("break 2 0");
    Stream stream(database.files(), kDataPath, StreamOptions{.readerCapacity = capacity});
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    EventWindow window(stream.host());
    stream.Read();
    EXPECT_THAT(window.Events(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Rings, Ring,
                         ::testing::Combine(::testing::ValuesIn(kRings),
                                            ::testing::ValuesIn(kReaderCapacities)));

// Nothing is read at a record the walk delivered: the walk never seeks back to its header.
TEST(RingReads, TheRefusedLinkIsNotFollowed) {
    DatabaseFiles database(Linked({true, true}, {{1, 0}}));
    Stream stream(database.files(), kDataPath, StreamOptions{.readerCapacity = 1});
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    database.files().ClearLog();
    stream.Read();
    const std::string backToTheFirst = "(SHOP2.RBF," + std::to_string(database.HeaderPos(0, 0)) + ")";
    for (const std::string &call : database.files().LogOn(kDataPath))
        EXPECT_EQ(call.find(backToTheFirst), std::string::npos) << call;
}

// A chain that runs backwards through the file, and then forwards again past where it
// started, before it links back to a record in its middle: each of the 300 records once.
TEST(RingReads, AChainRunningBackwardsIsRefusedAsExactly) {
    constexpr size_t kRecords = 300;
    constexpr size_t kTurn = 200;  // slots kTurn-1 down to 0, then kTurn up to the last
    std::vector<std::pair<size_t, size_t>> links;
    for (size_t slot = kTurn - 1; slot > 0; --slot) links.push_back({slot, slot - 1});
    links.push_back({0, kTurn});
    links.push_back({kRecords - 1, kTurn / 2});
    rbmake::Database description = Linked(std::vector<bool>(kRecords, true), links);
    const rbmake::BuiltDatabase plain = rbmake::Build(description);
    description.tables[0].firstRecordPos = plain.layout.tables[0].records[kTurn - 1].headerPos;
    DatabaseFiles database(description);
    std::vector<std::string> expected;
    for (size_t slot = kTurn; slot-- > 0;) expected.push_back(Break5(database.RecordPos(0, slot)));
    for (size_t slot = kTurn; slot < kRecords; ++slot)
        expected.push_back(Break5(database.RecordPos(0, slot)));
    expected.insert(expected.end() - 1, "abort 9");
    expected.push_back("break 2 0");
    EXPECT_THAT(Breaks(ReadEverything(database)), ElementsAreArray(expected));
}

// A stream closed, or never opened, has no table to read: a read answers break 2 alone.
TEST(RingReads, AReadOfAClosedStreamAnswersBreak2) {
    DatabaseFiles database(Linked({true, true}, {}));
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    stream.Close();
    EventWindow window(stream.host());
    stream.Read();
    EXPECT_THAT(window.Events(), ElementsAre("break 2 0"));
}

// ---- Walks across reads, sections, seeks and direct reads --------------------------------

// A ring of three: 0 -> 1 -> 2 -> 0.
class Walk : public ::testing::Test {
protected:
    Walk() : database_(Linked({true, true, true}, {{2, 0}})), stream_(database_.files(), kDataPath) {
        EXPECT_EQ(stream_.Open(), VW_OPEN_OK);
        stream_.Section();
    }

    uint32_t Record(size_t slot) const { return database_.RecordPos(0, slot); }

    DatabaseFiles database_;
    Stream stream_;
};

// A stop at every break: the walk goes on in the next read and still refuses the ring, and
// the stop at the last record's break does not keep the section end from that read.
TEST_F(Walk, IsKeptAcrossReadsThatEndedOnAStop) {
    stream_.host().OnBreak([](uint32_t, uint32_t) { return 1; });
    EventWindow window(stream_.host());
    stream_.Read();
    EXPECT_THAT(window.Events(), ElementsAre(Int(0), Break5(Record(0))));
    window.Restart();
    stream_.Read();
    EXPECT_THAT(window.Events(), ElementsAre(Int(1), Break5(Record(1))));
    window.Restart();
    stream_.Read();
    EXPECT_THAT(window.Events(), ElementsAre(Int(2), "abort 9", Break5(Record(2)), "break 2 0"));
}

// Stopped after record 1, a new section over the same table starts from the link it stands
// on, record 2's link to record 0, with a new walk: 0, 1 and 2 come again before the ring is
// refused.
TEST_F(Walk, StartsAfreshAtASectionStart) {
    stream_.host().AnswerBreaks({0, 1});
    stream_.Read();
    stream_.Section();
    EventWindow window(stream_.host());
    stream_.host().AnswerBreaks({});
    stream_.Read();
    EXPECT_THAT(Breaks(window.Events()),
                ElementsAre(Break5(Record(0)), Break5(Record(1)), "abort 9", Break5(Record(2)),
                            "break 2 0"));
}

// A position noted at record 0's break and put back after the walk ended: the restored walk
// may deliver again what the walk before the seek had delivered, and record 0 now too.
TEST_F(Walk, StartsAfreshAtASeek) {
    VwSaveData noted{};
    uint32_t told = 0;
    stream_.host().OnBreak([&](uint32_t code, uint32_t value) {
        if (code == SO_BREAK_RECORD && value == Record(0)) {
            VwGetData(&noted, stream_.instance());
            VwStreamTell(stream_.reader(), &told);
        }
        return 0;
    });
    stream_.Read();
    ASSERT_EQ(stream_.host().LastBreakCode(), uint32_t{SO_BREAK_SECTION_LAST});
    noted.seekPosition = told;
    VwSetData(&noted, stream_.instance());
    VwStreamSeek(stream_.reader(), stream_.instance());
    EventWindow window(stream_.host());
    stream_.Read();
    EXPECT_THAT(Breaks(window.Events()),
                ElementsAre(Break5(Record(1)), Break5(Record(2)), "abort 9", Break5(Record(0)),
                            "break 2 0"));
}

// In file order 0, 1, 2 but linked 0 -> 2 -> 1 -> 0. Stopped at record 0 (the walk stands on
// record 2), the host reads record 1 directly: that read is not part of the walk, which later
// delivers record 1 all the same. The next read starts where the direct read left the reader,
// at record 2's header, as after any direct read.
TEST(WalkAndDirectRead, ADirectReadIsNotPartOfTheWalk) {
    DatabaseFiles database(Linked({true, true, true}, {{0, 2}, {2, 1}, {1, 0}}));
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    stream.host().AnswerBreaks({1});
    stream.Read();
    EventWindow window(stream.host());
    stream.ReadRecord(database.RecordPos(0, 1));
    stream.Read();
    EXPECT_THAT(Breaks(window.Events()),
                ElementsAre(Break5(database.RecordPos(0, 1)), Break5(database.HeaderPos(0, 2)),
                            "abort 9", Break5(database.RecordPos(0, 1)), "break 2 0"));
}

// A direct read of a record the walk delivered is emitted like any other.
TEST_F(Walk, ADirectReadOfADeliveredRecordIsEmitted) {
    stream_.host().AnswerBreaks({1});
    stream_.Read();
    EventWindow window(stream_.host());
    stream_.ReadRecord(Record(0));
    EXPECT_THAT(window.Events(), ElementsAre(Int(0), Break5(Record(0))));
}

// Each table has its own walk: a second table whose chain starts at the first table's records
// delivers them again before its ring is refused.
TEST(WalkPerTable, ANewTableStartsAfresh) {
    rbmake::Database description = Linked({true, true}, {{1, 0}});
    const rbmake::BuiltDatabase plain = rbmake::Build(description);
    rbmake::Table again;
    again.name = "AGAIN";
    again.columns = description.tables[0].columns;
    again.recordCount = kFarCount;
    again.firstRecordPos = plain.layout.tables[0].records[0].headerPos;
    description.tables.push_back(again);
    DatabaseFiles database(description);
    const std::vector<std::string> events = ReadEverything(database);
    const std::vector<std::string> ring = {Break5(database.RecordPos(0, 0)), "abort 9",
                                           Break5(database.RecordPos(0, 1))};
    std::vector<std::string> expected = ring;
    expected.push_back("break 3 0");
    expected.insert(expected.end(), ring.begin(), ring.end());
    expected.push_back("break 2 0");
    EXPECT_THAT(Breaks(events), ElementsAreArray(expected));
}

}  // namespace
}  // namespace rbtest
