// Currency cells: four signed 16-bit groups of four decimal digits, lowest first. The amount
// is computed exactly from the groups as stored (a negative amount stores every group negated)
// and handed to the host as a PackedDecimal.
//
// The null marker writers store is FF FF FF 7F, and either half alone still reads as null.
// Its low half, group 0 = 0xFFFF, is also the lowest group of every negative amount ending in
// ...0001; such a cell is that amount when its higher groups are the negated digits of one.
#include "cells/decoders.h"
#include "cells/packed_decimal.h"
#include "host/output.h"
#include "io/reader.h"

namespace rbfilter {

namespace {

constexpr int kGroups = 4;
constexpr int64_t kGroupScale[kGroups] = {1, 10'000, 100'000'000, 1'000'000'000'000};
constexpr int16_t kNegatedDigitsLow = -9999;

// Groups 1 to 3 as the negated digits of an amount: each in -9999..0, not all zero (-1 unit
// cannot be told from a marker in group 0 alone) and not all 0xFFFF (eight FF bytes are a
// fill pattern, not the amount -1000100010001).
bool HighGroupsAreNegatedDigits(const int16_t (&groups)[kGroups]) {
    bool allZero = true;
    bool allMinusOne = true;
    for (int i = 1; i < kGroups; ++i) {
        if (groups[i] < kNegatedDigitsLow || groups[i] > 0) return false;
        allZero = allZero && groups[i] == 0;
        allMinusOne = allMinusOne && groups[i] == -1;
    }
    return !allZero && !allMinusOne;
}

bool IsNullCurrency(const int16_t (&groups)[kGroups]) {
    if (groups[1] == 0x7FFF) return true;
    return groups[0] == -1 && !HighGroupsAreNegatedDigits(groups);
}

}  // namespace

void DecodeCurrency(VwInstance &instance) {
    int16_t fetched[2 * kGroups];
    ReaderGetSigned(instance.stream.dataReader, fetched);
    int16_t groups[kGroups];
    for (int i = 0; i < kGroups; ++i)
        groups[i] = static_cast<int16_t>(fetched[2 * i + 1] * 256 + fetched[2 * i]);
    if (IsNullCurrency(groups)) {
        SoCellValue(instance.output, nullptr);
        return;
    }
    int64_t amount = 0;
    for (int i = 0; i < kGroups; ++i) amount += groups[i] * kGroupScale[i];
    uint8_t packed[kPackedDecimalSize] = {};
    const bool negative = amount < 0;
    PackDecimal(static_cast<uint64_t>(negative ? -amount : amount), negative, packed);
    SoCellValue(instance.output, packed);
}

}  // namespace rbfilter
