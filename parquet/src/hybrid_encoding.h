// The RLE / bit-packing hybrid of Parquet: runs of one repeated value as (count, value),
// other values bit-packed in groups of eight. Definition levels (bit width 1) and
// dictionary indices are written in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rbparquet {

// The bits needed for values up to `largest`, at least 1.
int BitWidthFor(uint32_t largest);

// Appends `count` values of at most `bitWidth` bits (1 to 32) in the hybrid encoding, with
// no length before them.
void AppendHybrid(const uint32_t *values, size_t count, int bitWidth, std::string &out);
// The same for values of one byte each (definition levels).
void AppendHybrid(const uint8_t *values, size_t count, int bitWidth, std::string &out);

}  // namespace rbparquet
