// PackDecimal: the head byte counts every digit of the amount and carries the sign; at most
// the first 14 digits are stored, two to a byte, and nothing beyond the eight bytes changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cells/packed_decimal.h"
#include "format.h"

namespace rbtest {
namespace {

struct PackCase {
    uint64_t magnitude;
    bool negative;
    const char *hex;
};

const PackCase kPackCases[] = {
    {0, false, "3600000000000000"},
    {0, true, "b600000000000000"},
    {1, false, "3710000000000000"},
    {12345, false, "3b12345000000000"},
    {12345, true, "bb12345000000000"},
    {1200, false, "3a12000000000000"},
    {10000000000000, false, "4410000000000000"},
    {99999999999999, true, "c499999999999999"},
    {1000000000000000, false, "4610000000000000"},
    {9999999999999999, false, "4699999999999999"},
    {12345678901234567, true, "c712345678901234"},
    {UINT64_MAX, false, "4a18446744073709"},
    {UINT64_MAX, true, "ca18446744073709"},
};

class PackDecimal : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackDecimal, HeadAndDigits) {
    const PackCase &c = GetParam();
    struct Guarded {
        uint8_t before = 0xA5;
        uint8_t out[rbfilter::kPackedDecimalSize] = {};
        uint8_t after = 0x5A;
    } guarded;
    rbfilter::PackDecimal(c.magnitude, c.negative, guarded.out);
    EXPECT_EQ(Hex(guarded.out, sizeof guarded.out), c.hex) << c.magnitude;
    EXPECT_EQ(guarded.before, 0xA5);
    EXPECT_EQ(guarded.after, 0x5A);
}

INSTANTIATE_TEST_SUITE_P(Amounts, PackDecimal, ::testing::ValuesIn(kPackCases));

// The packed form written out from the amount's decimal digits, one nibble per character.
std::string PackedFromDigits(uint64_t magnitude, bool negative) {
    const std::string digits = magnitude == 0 ? "" : std::to_string(magnitude);
    const int head = 54 + static_cast<int>(digits.size()) + (negative ? 0x80 : 0);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string packed = {kHex[head >> 4], kHex[head & 15]};
    packed += digits.substr(0, 14);
    packed.resize(16, '0');
    return packed;
}

// Every digit count, with zeros and nines at each place a group of four or eight digits
// begins or ends, against the amount's decimal digits.
TEST(PackDecimalDigits, EveryLengthMatchesTheDecimalDigits) {
    std::vector<uint64_t> magnitudes;
    uint64_t power = 1;
    for (int digits = 1; digits <= 19; ++digits, power *= 10) {
        magnitudes.push_back(power);          // 1 and zeros
        magnitudes.push_back(power * 10 - 1); // all nines
        magnitudes.push_back(power + 1);
        magnitudes.push_back((1234567890123456789 / (10'000'000'000'000'000'000u / (power * 10))));
    }
    magnitudes.push_back(100'000'000);
    magnitudes.push_back(99'990'000);
    magnitudes.push_back(1'000'000'010'000);
    magnitudes.push_back(9'999'999'900'000'000);
    for (uint64_t magnitude : magnitudes) {
        for (bool negative : {false, true}) {
            uint8_t out[rbfilter::kPackedDecimalSize] = {};
            rbfilter::PackDecimal(magnitude, negative, out);
            EXPECT_EQ(Hex(out, sizeof out), PackedFromDigits(magnitude, negative)) << magnitude;
        }
    }
}

}  // namespace
}  // namespace rbtest
