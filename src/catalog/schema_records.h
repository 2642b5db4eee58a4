// Little-endian loads of the schema file's fields from a bounded block; the fields' offsets
// and the records' sizes are the public layout's.
#pragma once

#include <cstdint>

#include "schema_layout.hpp"

namespace rbfilter {

template <int Size, int Offset>
inline uint16_t LoadU16(const uint8_t (&block)[Size]) {
    static_assert(Offset >= 0 && Offset + 2 <= Size, "field lies inside the block");
    return static_cast<uint16_t>(block[Offset] | block[Offset + 1] << 8);
}

template <int Size, int Offset>
inline uint32_t LoadU32(const uint8_t (&block)[Size]) {
    static_assert(Offset >= 0 && Offset + 4 <= Size, "field lies inside the block");
    return uint32_t{block[Offset]} | uint32_t{block[Offset + 1]} << 8 |
           uint32_t{block[Offset + 2]} << 16 | uint32_t{block[Offset + 3]} << 24;
}

// Loads at a run-time offset within a block; callers keep offset + 2 <= block size.
inline uint16_t LoadU16At(const uint8_t *bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace rbfilter
