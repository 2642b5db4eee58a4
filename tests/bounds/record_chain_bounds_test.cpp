// Record chains that would keep a walk going without its bounds: runs of dead slots that come
// back on themselves (self loop, two slots, a long tail into a cycle), runs that never reach a
// live record, negative links, record counts far beyond a short chain, and records linked in
// a ring, which must not be delivered again. Each ends with one
// abort and the section-end break, in host reads and seeks proportional to the chain, and
// delivers each live record once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "database_files.h"
#include "events.h"
#include "read_fuse.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;
using rbmake::Record;

// With a one-byte reader every header visited costs a seek and ten reads.
constexpr uint32_t kTinyReader = 1;
constexpr size_t kCallsPerSlot = 40;
constexpr uint32_t kPastTheEnd = 1000000;

// A table "ITEMS" of integer records whose chain is `slots`, `records` counted in the
// catalog; `links` send slot `first` to the header of slot `second`.
rbmake::Database Chain(std::vector<Record> slots, uint16_t records,
                       const std::vector<std::pair<size_t, size_t>> &links = {}) {
    rbmake::Database database = OneTable({Col("N", ColumnType::Integer)}, std::move(slots));
    database.tables[0].recordCount = records;
    const rbmake::BuiltDatabase plain = rbmake::Build(database);
    for (const auto &[from, to] : links)
        database.tables[0].records[from].link = plain.layout.tables[0].records[to].headerPos;
    return database;
}

std::vector<Record> Slots(size_t live, size_t dead) {
    std::vector<Record> slots;
    for (size_t i = 0; i < live; ++i) slots.push_back(IntRecord(static_cast<int64_t>(i)));
    for (size_t i = 0; i < dead; ++i) slots.push_back(Record::Dead(i % 2 == 0 ? 0 : -1));
    return slots;
}

// `live` records, then a tail of dead slots leading into a cycle of `cycle` dead slots.
rbmake::Database DeadCycle(size_t live, size_t tail, size_t cycle) {
    const size_t last = live + tail + cycle - 1;
    return Chain(Slots(live, tail + cycle), static_cast<uint16_t>(live + 1),
                 {{last, live + tail}});
}

// `live` records, then dead slots whose last one links past the end of the data.
rbmake::Database DeadRunOffTheEnd(size_t live, size_t dead) {
    rbmake::Database database = Chain(Slots(live, dead), static_cast<uint16_t>(live + 1));
    database.tables[0].records.back().link = kPastTheEnd;
    return database;
}

// Three records counted as 65534; the last links to zero bytes at the start of the file,
// a dead slot that links to itself.
rbmake::Database ShortChainIntoZeros() {
    rbmake::Database database = Chain(Slots(3, 0), 65534);
    database.dataStart = 16;
    database.tables[0].records.back().link = 0;
    return database;
}

rbmake::Database ShortChainOffTheEnd() {
    rbmake::Database database = Chain(Slots(3, 0), 65534);
    database.tables[0].records.back().link = kPastTheEnd;
    return database;
}

rbmake::Database NegativeLink(size_t holder, uint32_t link) {
    rbmake::Database database = Chain(Slots(3, 0), 3);
    database.tables[0].records[holder].link = link;
    return database;
}

struct ChainCase {
    const char *label;
    std::function<rbmake::Database()> make;
    size_t delivered;
};

void PrintTo(const ChainCase &c, std::ostream *out) { *out << c.label; }

const ChainCase kChainCases[] = {
    {"search: a dead slot linking to itself", [] { return DeadCycle(0, 0, 1); }, 0},
    {"search: two dead slots in a cycle", [] { return DeadCycle(0, 0, 2); }, 0},
    {"search: a tail of 1000 into a cycle of 3", [] { return DeadCycle(0, 1000, 3); }, 0},
    {"search: a cycle of 700", [] { return DeadCycle(0, 0, 700); }, 0},
    {"search: 500 dead slots off the end", [] { return DeadRunOffTheEnd(0, 500); }, 0},
    {"walk: a dead slot linking to itself", [] { return DeadCycle(1, 0, 1); }, 1},
    {"walk: two dead slots in a cycle", [] { return DeadCycle(1, 0, 2); }, 1},
    {"walk: a tail of 1000 into a cycle of 3", [] { return DeadCycle(2, 1000, 3); }, 2},
    {"walk: 500 dead slots off the end", [] { return DeadRunOffTheEnd(1, 500); }, 1},
    {"count 65534, chain into zeros", ShortChainIntoZeros, 3},
    {"count 65534, chain off the end", ShortChainOffTheEnd, 3},
    {"negative link on the first record", [] { return NegativeLink(0, 0x80000000u); }, 1},
    {"end marker on the second record", [] { return NegativeLink(1, 0xFFFFFFFFu); }, 2},
    {"count 65534, a record linking to itself", [] { return Chain(Slots(1, 0), 65534, {{0, 0}}); }, 1},
};

class ChainBound : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainBound, EndsWithOneAbortInBoundedHostCalls) {
    const ChainCase &c = GetParam();
    DatabaseFiles database(c.make());
    const size_t slots = database.table(0).records.size();
    const size_t bound = kCallsPerSlot * (slots + 2);
    ArmReadFuse(database.files(), kDataPath, database.built().data, 2 * bound);

    const std::vector<std::string> events = ReadEverything(database, kTinyReader);
    EXPECT_EQ(RecordsIn(events).size(), c.delivered);
    EXPECT_EQ(std::count(events.begin(), events.end(), "abort 9"), 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "break 2 0");
    EXPECT_LE(database.DataReadsAndSeeks(), bound) << slots << " slots";
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainBound, ::testing::ValuesIn(kChainCases));

// Records linked in a ring under a count of 65534: the walk refuses the link back to the
// first record, so each record comes once, in one round over the ring.
struct RingCase {
    const char *label;
    size_t live, dead;
};

void PrintTo(const RingCase &c, std::ostream *out) { *out << c.label; }

class RingBound : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingBound, DeliversEachRecordOnceWithOneAbort) {
    const RingCase &c = GetParam();
    const size_t slots = c.live + c.dead;
    DatabaseFiles database(Chain(Slots(c.live, c.dead), 65534, {{slots - 1, 0}}));
    const size_t bound = kCallsPerSlot * (slots + 2);
    ArmReadFuse(database.files(), kDataPath, database.built().data, 2 * bound);

    const std::vector<std::string> events = ReadEverything(database, kTinyReader);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.live; ++i) expected.push_back(Break5(database.RecordPos(0, i)));
    expected.insert(expected.end() - 1, "abort 9");
    expected.push_back("break 2 0");
    EXPECT_THAT(Breaks(events), ::testing::ElementsAreArray(expected));
    EXPECT_LE(database.DataReadsAndSeeks(), bound);
}

const RingCase kRingCases[] = {
    {"three records", 3, 0},
    {"two records and three dead slots", 2, 3},
    {"a ring of 500 records", 500, 0},
};

INSTANTIATE_TEST_SUITE_P(Rings, RingBound, ::testing::ValuesIn(kRingCases));

}  // namespace
}  // namespace rbtest
