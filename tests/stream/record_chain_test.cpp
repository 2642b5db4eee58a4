// The record chain: the walk from one live record to the next over dead slots, odd links
// made even, and damaged links (negative, end markers, off the end of the data), each of
// which ends its table with one abort and loses no record that can be read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "database_files.h"
#include "events.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;
using rbmake::Record;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Dead slots between two live records, by their stored lengths.
struct DeadRunCase {
    const char *label;
    std::vector<int16_t> lengths;
};

const DeadRunCase kDeadRuns[] = {
    {"none", {}},
    {"length 0", {0}},
    {"length -1", {-1}},
    {"length -5", {-5}},
    {"length -32768", {-32768}},
    {"a run of four", {0, -5, 0, -1}},
};

class DeadSlotWalk : public ::testing::TestWithParam<std::tuple<DeadRunCase, uint32_t>> {};

TEST_P(DeadSlotWalk, SkipsTheSlotsAndReportsEachRecordPosition) {
    const auto &[run, capacity] = GetParam();
    std::vector<Record> records = {IntRecord(1)};
    for (int16_t length : run.lengths) records.push_back(Record::Dead(length));
    records.push_back(IntRecord(2));
    records.push_back(IntRecord(3));
    DatabaseFiles database(OneTable({Col("N", ColumnType::Integer)}, records));
    const size_t second = run.lengths.size() + 1;
    const std::vector<std::string> events = ReadEverything(database, capacity);
    EXPECT_THAT(Breaks(events), ElementsAre(Break5(database.RecordPos(0, 0)),
                                            Break5(database.RecordPos(0, second)),
                                            Break5(database.RecordPos(0, second + 1)), "break 2 0"));
    EXPECT_THAT(CellEventsIn(events), ElementsAre("int 1", "int 2", "int 3"));
}

INSTANTIATE_TEST_SUITE_P(Runs, DeadSlotWalk,
                         ::testing::Combine(::testing::ValuesIn(kDeadRuns),
                                            ::testing::ValuesIn(kReaderCapacities)));

// A link of 77 sends the walk to the header at 76.
TEST(RecordChainLinks, OddLinkIsMadeEven) {
    rbmake::Database description =
        OneTable({Col("N", ColumnType::Integer)}, {IntRecord(1), IntRecord(2)});
    description.dataStart = 62;  // 14-byte slots: the second header lies at 76
    description.tables[0].records[0].link = 77;
    DatabaseFiles database(description);
    ASSERT_EQ(database.HeaderPos(0, 1), 76u);
    const std::vector<std::string> events = ReadEverything(database, 1);
    EXPECT_THAT(CellEventsIn(events), ElementsAre("int 1", "int 2"));
    EXPECT_THAT(Breaks(events), ElementsAre(Break5(72), Break5(86), "break 2 0"));
    bool seekTo76 = false;
    for (const HostCall &call : database.files().Calls()) {
        if (call.op != "seek" && call.op != "seek64") continue;
        seekTo76 = seekTo76 || call.text.find("(SHOP2.RBF,76)") != std::string::npos;
        EXPECT_EQ(call.text.find("(SHOP2.RBF,77)"), std::string::npos) << call.text;
    }
    EXPECT_TRUE(seekTo76);
}

// Damaged links among three live records. `holder` is the live record whose header holds
// the damaged link; the abort comes before the break of record `abortBefore`, and the first
// `delivered` records are all the table yields.
enum class Damage { NegativeToNext, EndMarker, PastTheEnd };

struct DamageCase {
    const char *label;
    size_t holder;
    Damage damage;
    uint16_t recordCount;  // 0: the three live records
    size_t delivered;
    size_t abortBefore;
};

const DamageCase kDamageCases[] = {
    {"fourth byte 0x80, first record (read by the search)", 0, Damage::NegativeToNext, 0, 1, 0},
    {"fourth byte 0x80, second record (read by the walk)", 1, Damage::NegativeToNext, 0, 2, 0},
    {"end marker on the second record", 1, Damage::EndMarker, 0, 2, 0},
    {"end marker on the last record, count four", 2, Damage::EndMarker, 4, 3, 1},
    {"link past the end of the data, count four", 2, Damage::PastTheEnd, 4, 3, 2},
    {"link past the end, count 65534", 2, Damage::PastTheEnd, 65534, 3, 2},
};

uint32_t DamagedLink(Damage damage, uint32_t nextHeader) {
    switch (damage) {
        case Damage::NegativeToNext: return 0x80000000u | nextHeader;
        case Damage::EndMarker: return 0xFFFFFFFFu;
        case Damage::PastTheEnd: return 100000;
    }
    return 0;
}

class DamagedChain : public ::testing::TestWithParam<std::tuple<DamageCase, uint32_t>> {};

TEST_P(DamagedChain, EndsTheTableWithOneAbortAndKeepsWhatCanBeRead) {
    const auto &[c, capacity] = GetParam();
    rbmake::Database description = OneTable({Col("N", ColumnType::Integer)},
                                             {IntRecord(1), IntRecord(2), IntRecord(3)});
    const rbmake::BuiltDatabase plain = rbmake::Build(description);
    const auto &slots = plain.layout.tables[0].records;
    const uint32_t next = c.holder + 1 < slots.size() ? slots[c.holder + 1].headerPos : 0;
    description.tables[0].records[c.holder].link = DamagedLink(c.damage, next);
    if (c.recordCount != 0) description.tables[0].recordCount = c.recordCount;
    DatabaseFiles database(description);

    const std::vector<std::string> events = ReadEverything(database, capacity);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.delivered; ++i) {
        if (i == c.abortBefore) expected.push_back("abort 9");
        expected.push_back(Break5(database.RecordPos(0, i)));
    }
    expected.push_back("break 2 0");
    EXPECT_THAT(Breaks(events), ElementsAreArray(expected)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Links, DamagedChain,
                         ::testing::Combine(::testing::ValuesIn(kDamageCases),
                                            ::testing::ValuesIn(kReaderCapacities)));

// The second record links two bytes into the first one's header, which the walk must read
// anew from the host. The first two reads there fail: the link reads negative, and since a
// failed read leaves the position where it was, the header is read two bytes short, so its
// length is the first record's and its record position the first record's own. That record
// was delivered: the table ends with the one abort of the link, not with the record again.
TEST(RecordChainLinks, AHeaderReadShortAfterFailedReadsDoesNotDeliverARecordTwice) {
    for (const uint32_t capacity : {0u, 31u}) {
        SCOPED_TRACE(capacity);
        const std::string wide(3000, 'w');  // the second header lies beyond one buffer's reach
        rbmake::Database description = OneTable(
            {Col("N", ColumnType::Integer), Col("T", ColumnType::Text, 3000)},
            {Record::Live({int64_t{1}, wide}), Record::Live({int64_t{2}, wide}),
             Record::Live({int64_t{3}, wide})});
        const uint32_t firstHeader =
            rbmake::Build(description).layout.tables[0].records[0].headerPos;
        description.tables[0].records[1].link = firstHeader + 2;
        DatabaseFiles database(description);
        Faults &data = database.files().FaultsOf(kDataPath);
        data.readsAt = firstHeader + 2;
        data.readsAtCount = 2;

        const std::vector<std::string> events = ReadEverything(database, capacity);
        EXPECT_THAT(Breaks(events),
                    ElementsAre(Break5(database.RecordPos(0, 0)), "abort 9",
                                Break5(database.RecordPos(0, 1)), "break 2 0"));
        size_t failedReads = 0;
        for (const std::string &entry : database.files().LogOf("read"))
            failedReads += entry.find(")=1:0") != std::string::npos;
        EXPECT_EQ(failedReads, 2u) << "both failures reached the walk's read of that header";
    }
}

// A dead slot with a negative link at the start of the chain: the search finds no record.
TEST(RecordChainSearch, NegativeLinkOfADeadSlotEndsTheTableWithOneAbort) {
    Record dead = Record::Dead(0);
    rbmake::Database description =
        OneTable({Col("N", ColumnType::Integer)}, {dead, IntRecord(1), IntRecord(2)});
    description.tables[0].records[0].link =
        0x80000000u | rbmake::Build(description).layout.tables[0].records[1].headerPos;
    DatabaseFiles database(description);
    const std::vector<std::string> events = ReadEverything(database);
    EXPECT_THAT(Breaks(events), ElementsAre("abort 9", "break 2 0"));
    EXPECT_THAT(CellEventsIn(events), ElementsAre());
}

}  // namespace
}  // namespace rbtest
