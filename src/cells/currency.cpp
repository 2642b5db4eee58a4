// Currency cells: four signed 16-bit groups of four decimal digits, lowest first. The amount
// is computed exactly from the groups as stored (a negative amount stores every group negated)
// and handed to the host as a PackedDecimal.
#include "cells/decoders.h"
#include "cells/packed_decimal.h"
#include "host/output.h"
#include "io/reader.h"

namespace rbfilter {

namespace {

constexpr int kGroups = 4;
constexpr int64_t kGroupScale[kGroups] = {1, 10'000, 100'000'000, 1'000'000'000'000};

}  // namespace

void DecodeCurrency(VwInstance &instance) {
    int16_t fetched[2 * kGroups];
    ReaderGetSigned(instance.stream.dataReader, fetched);
    int16_t groups[kGroups];
    for (int i = 0; i < kGroups; ++i)
        groups[i] = static_cast<int16_t>(fetched[2 * i + 1] * 256 + fetched[2 * i]);
    if (groups[0] == -1 || groups[1] == 0x7FFF) {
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
