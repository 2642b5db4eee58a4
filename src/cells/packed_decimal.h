// PackedDecimal: the 8-byte form in which currency amounts reach the host. Byte 0 is the head,
// 54 + n for an amount that is not negative and 182 + n for a negative one, where n counts
// the amount's significant digits; bytes 1 to 7 hold the first 14 of those digits, two to a
// byte, high nibble first, the rest zero.
#pragma once

#include <cstdint>

namespace rbfilter {

inline constexpr int kPackedDecimalSize = 8;
inline constexpr int kPackedDigits = 2 * (kPackedDecimalSize - 1);

// Packs the amount's magnitude and sign into `out`, which the caller has zeroed. Amounts of
// more than 14 digits keep their first 14; the head still counts every digit.
void PackDecimal(uint64_t magnitude, bool negative, uint8_t (&out)[kPackedDecimalSize]);

}  // namespace rbfilter
