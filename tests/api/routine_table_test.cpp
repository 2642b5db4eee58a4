// VwGetRtns: which slots of the host's 36-slot table each number fills, clears or leaves.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "filter.h"

namespace {

using Table = std::array<VwRoutine, VW_ROUTINE_TABLE_SLOTS>;

// Marks a slot as untouched: it differs from null, so a slot left alone can be told from one that
// was cleared. It is only compared, never called, and the 64-bit constant needs a 64-bit
// uintptr_t.
const VwRoutine kSentinel = reinterpret_cast<VwRoutine>(uintptr_t{0x5a5a5a5a5a5a5a5a});

// Brings entry points of different signatures to one pointer type so that they can be listed and
// compared. A pointer cast this way must be cast back to its own type before a call.
template <typename Fn>
VwRoutine R(Fn fn) {
    return reinterpret_cast<VwRoutine>(fn);
}

// Slots 0 to 17 in the host interface's order.
const VwRoutine kEntries[18] = {
    R(&VwStreamOpen),     R(&VwStreamSection),  R(&VwStreamRead),  R(&VwStreamTell),
    R(&VwStreamSeek),     R(&VwGetInfo),        R(&VwGetData),     R(&VwSetData),
    R(&VwLocalUp),        R(&VwLocalDown),      R(&VwAllocProc),   R(&VwFreeProc),
    R(&VwSetUser),        R(&VwSetSoRtn),       R(&VwStreamClose), R(&VwGetSectionData),
    R(&VwSetSectionData), R(&VwStreamReadRecord),
};

// What one number must do to the table. A false flag means the slots keep the sentinel; slots 34
// and 35 have no flag because every row expects null there.
struct NumberCase {
    uint16_t number;
    bool fillsEntries;   // slots 0..17
    bool fillsSpecial;   // slot 18 = VwDoSpecial
    bool clears19To22;
    bool clears23To33;
};

class GetRtnsTest : public testing::TestWithParam<NumberCase> {};

TEST_P(GetRtnsTest, FillsClearsAndKeepsSlots) {
    const NumberCase &c = GetParam();
    Table table;
    table.fill(kSentinel);
    VwGetRtns(table.data(), c.number);

    for (int slot = 0; slot < 18; ++slot)
        EXPECT_EQ(table[slot], c.fillsEntries ? kEntries[slot] : kSentinel) << "slot " << slot;
    EXPECT_EQ(table[18], c.fillsSpecial ? R(&VwDoSpecial) : kSentinel);
    for (int slot = 19; slot <= 22; ++slot)
        EXPECT_EQ(table[slot], c.clears19To22 ? nullptr : kSentinel) << "slot " << slot;
    for (int slot = 23; slot <= 33; ++slot)
        EXPECT_EQ(table[slot], c.clears23To33 ? nullptr : kSentinel) << "slot " << slot;
    // Cleared even for number 0, which leaves slots 0 to 33 as they were.
    EXPECT_EQ(table[34], nullptr);
    EXPECT_EQ(table[35], nullptr);
}

// The rows sit on both sides of the steps at 19, 23 and 30. Number 23, for example, fills slots 0
// to 18, nulls 19 to 22, keeps 23 to 33 and nulls 34 and 35.
INSTANTIATE_TEST_SUITE_P(Numbers, GetRtnsTest,
                         testing::Values(NumberCase{0, false, false, false, false},
                                         NumberCase{17, true, false, false, false},
                                         NumberCase{18, true, false, false, false},
                                         NumberCase{19, true, true, false, false},
                                         NumberCase{22, true, true, false, false},
                                         NumberCase{23, true, true, true, false},
                                         NumberCase{29, true, true, true, false},
                                         NumberCase{30, true, true, true, true},
                                         NumberCase{36, true, true, true, true},
                                         NumberCase{65535, true, true, true, true}),
                         [](const testing::TestParamInfo<NumberCase> &row) {
                             return "Number" + std::to_string(row.param.number);
                         });

// The table test compares only the address of VwDoSpecial; here it is called.
TEST(DoNothingEntries, AnswerZero) {
    EXPECT_EQ(VwDoSpecial(), 0);
    EXPECT_EQ(SODummy(), 0);
}

}  // namespace
