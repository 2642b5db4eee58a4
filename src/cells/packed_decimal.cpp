// Packing of a currency amount into its packed-decimal form. Amounts below 10^16 (every
// amount a database stores) are split into groups of four digits and converted two digits
// at a time, which is already the nibble pair a packed byte holds; larger ones, from hostile
// groups, digit by digit.
#include "cells/packed_decimal.h"

#include <array>
#include <bit>
#include <cstring>

namespace rbfilter {

namespace {

constexpr uint8_t kHeadBase = 54;
constexpr uint8_t kNegativeFlag = 0x80;
constexpr uint64_t kSixteenDigits = 10'000'000'000'000'000;
constexpr int kMaxDigits = 20;  // a 64-bit magnitude has at most 20 decimal digits

// The packed byte of each number from 0 to 99: tens in the high nibble, units in the low.
constexpr auto kPairNibbles = [] {
    std::array<uint8_t, 100> table{};
    for (int i = 0; i < 100; ++i) table[i] = static_cast<uint8_t>((i / 10) << 4 | i % 10);
    return table;
}();

// The four decimal digits of a number below 10^4 as four nibbles.
uint32_t FourDigitNibbles(uint32_t value) {
    return uint32_t{kPairNibbles[value / 100]} << 8 | kPairNibbles[value % 100];
}

// The eight decimal digits of a number below 10^8 as eight nibbles: 32-bit divisions only.
uint32_t EightDigitNibbles(uint32_t value) {
    return FourDigitNibbles(value / 10'000) << 16 | FourDigitNibbles(value % 10'000);
}

// Digits of an amount below 10^16 as 16 nibbles, the most significant digit in the top
// nibble; `count` is the number of significant digits. One 64-bit division splits the
// amount into two halves of eight digits.
uint64_t LeadingNibbles(uint64_t magnitude, int &count) {
    constexpr uint64_t kEightDigits = 100'000'000;
    const uint64_t nibbles =
        uint64_t{EightDigitNibbles(static_cast<uint32_t>(magnitude / kEightDigits))} << 32 |
        EightDigitNibbles(static_cast<uint32_t>(magnitude % kEightDigits));
    count = nibbles == 0 ? 0 : (67 - std::countl_zero(nibbles)) / 4;
    return count == 0 ? 0 : nibbles << (64 - 4 * count);
}

// The same for any magnitude, digit by digit: the first 16 significant digits.
uint64_t LeadingNibblesOfAnyMagnitude(uint64_t magnitude, int &count) {
    uint8_t digits[kMaxDigits];
    count = 0;
    for (; magnitude != 0; magnitude /= 10) digits[count++] = static_cast<uint8_t>(magnitude % 10);
    uint64_t nibbles = 0;
    for (int i = 0; i < 16 && i < count; ++i)
        nibbles |= uint64_t{digits[count - 1 - i]} << (60 - 4 * i);
    return nibbles;
}

}  // namespace

// Flattened: the digit helpers are inlined into the one function a currency cell calls.
[[gnu::flatten]] void PackDecimal(uint64_t magnitude, bool negative,
                                  uint8_t (&out)[kPackedDecimalSize]) {
    int count = 0;
    const uint64_t nibbles = magnitude < kSixteenDigits
                                 ? LeadingNibbles(magnitude, count)
                                 : LeadingNibblesOfAnyMagnitude(magnitude, count);
    // Bytes 1 to 7 take the first 14 digits; the head counts them all.
    const auto head = static_cast<uint8_t>(kHeadBase + count + (negative ? kNegativeFlag : 0));
    if constexpr (std::endian::native == std::endian::little) {
        // The digits' bytes most significant first, behind the head: one 8-byte store.
        const uint64_t packed = __builtin_bswap64(nibbles) << 8 | head;
        std::memcpy(out, &packed, sizeof packed);
    } else {
        for (int i = 1; i < kPackedDecimalSize; ++i)
            out[i] = static_cast<uint8_t>(nibbles >> (64 - 8 * i));
        out[0] = head;
    }
}

}  // namespace rbfilter
