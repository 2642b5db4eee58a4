// The delivered-position set at its limits: positions in order and out of it, the move from
// the ordered list to the table in the middle of a walk, a clear after either, the 65,534
// positions it holds, and the one position it cannot hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "state/delivered_set.h"

namespace {

using rbfilter::ClearDelivered;
using rbfilter::DeliveredSet;
using rbfilter::kMaxDelivered;
using rbfilter::NoteDelivered;
using rbfilter::WasDelivered;

struct SetDeleter {
    void operator()(DeliveredSet *set) const { rbfilter::ReleaseDeliveredSet(set); }
};
using Set = std::unique_ptr<DeliveredSet, SetDeleter>;

Set MakeSet() {
    Set set(rbfilter::CreateDeliveredSet());
    EXPECT_NE(set, nullptr);
    return set;
}

// Record positions a walk may deliver: 10 bytes past an even header.
uint32_t Position(uint32_t i, uint32_t stride) { return 10 + 2 * (i * stride); }

struct OrderCase {
    const char *name;
    std::vector<uint32_t> noted;
    std::vector<uint32_t> absent;
};

class DeliveredOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(DeliveredOrder, AnswersForWhatWasNotedOnly) {
    const OrderCase &c = GetParam();
    Set set = MakeSet();
    for (uint32_t position : c.noted) NoteDelivered(*set, position);
    for (uint32_t position : c.noted) EXPECT_TRUE(WasDelivered(*set, position)) << position;
    for (uint32_t position : c.absent) EXPECT_FALSE(WasDelivered(*set, position)) << position;
    ClearDelivered(*set);
    for (uint32_t position : c.noted) EXPECT_FALSE(WasDelivered(*set, position)) << position;
    // After the clear the set works as new, in order again.
    NoteDelivered(*set, 20);
    NoteDelivered(*set, 40);
    EXPECT_TRUE(WasDelivered(*set, 20));
    EXPECT_FALSE(WasDelivered(*set, 30));
}

const OrderCase kOrders[] = {
    {"Increasing", {10, 24, 100, 4096}, {0, 12, 50, 5000}},
    {"Decreasing", {4096, 100, 24, 10}, {0, 12, 50, 5000}},
    {"UpThenBack", {10, 500, 20, 1000, 30}, {0, 15, 499, 2000}},
    {"SameTwice", {10, 10, 500, 500}, {12, 498}},
    {"HighPositions", {0xFFFFFFF0u, 0x80000000u, 0xFFFFFFFEu}, {0x7FFFFFFEu, 0xFFFFFFF2u}},
    {"PositionZero", {0, 8}, {2, 4}},
};

INSTANTIATE_TEST_SUITE_P(Orders, DeliveredOrder, testing::ValuesIn(kOrders),
                         [](const auto &param) { return std::string(param.param.name); });

// Exactly 65,534 positions are held, in order or spread over the table; one more is not.
class DeliveredCapacity : public testing::TestWithParam<bool> {};

TEST_P(DeliveredCapacity, Holds65534Positions) {
    const bool outOfOrder = GetParam();
    Set set = MakeSet();
    if (outOfOrder) NoteDelivered(*set, Position(kMaxDelivered + 5, 3));
    const uint32_t first = outOfOrder ? 1 : 0;
    for (uint32_t i = first; i < kMaxDelivered; ++i) NoteDelivered(*set, Position(i, 3));
    NoteDelivered(*set, Position(kMaxDelivered, 3));
    for (uint32_t i = first; i < kMaxDelivered; ++i)
        ASSERT_TRUE(WasDelivered(*set, Position(i, 3))) << i;
    EXPECT_FALSE(WasDelivered(*set, Position(kMaxDelivered, 3)));
    ClearDelivered(*set);
    EXPECT_FALSE(WasDelivered(*set, Position(7, 3)));
}

INSTANTIATE_TEST_SUITE_P(InOrderOrNot, DeliveredCapacity, testing::Bool());

// 0xFFFFFFFF has no key; it is never a record position a link leads to (those are even).
TEST(DeliveredSet, TheLastPositionIsNeverHeld) {
    Set set = MakeSet();
    NoteDelivered(*set, 0xFFFFFFFFu);
    EXPECT_FALSE(WasDelivered(*set, 0xFFFFFFFFu));
    NoteDelivered(*set, 12);
    EXPECT_TRUE(WasDelivered(*set, 12));
}

}  // namespace
