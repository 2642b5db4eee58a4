// Packing of a currency amount into its packed-decimal form.
#include "cells/packed_decimal.h"

namespace rbfilter {

namespace {
constexpr uint8_t kHeadBase = 54;
constexpr uint8_t kNegativeFlag = 0x80;
constexpr int kMaxDigits = 20;  // a 64-bit magnitude has at most 20 decimal digits
}  // namespace

void PackDecimal(uint64_t magnitude, bool negative, uint8_t (&out)[kPackedDecimalSize]) {
    uint8_t digits[kMaxDigits];
    int count = 0;
    for (; magnitude != 0; magnitude /= 10) digits[count++] = static_cast<uint8_t>(magnitude % 10);
    // digits[] runs from the lowest digit up; store from the most significant down.
    const int stored = count < kPackedDigits ? count : kPackedDigits;
    for (int i = 0; i < stored; ++i) {
        const uint8_t digit = digits[count - 1 - i];
        out[1 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? digit << 4 : digit);
    }
    out[0] = static_cast<uint8_t>(kHeadBase + count + (negative ? kNegativeFlag : 0));
}

}  // namespace rbfilter
