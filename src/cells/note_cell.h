// The note cell: a 16-bit offset, counted in 16-bit words from the record's length field, and
// a 16-bit length. Its bytes lie elsewhere in the data file; the reader jumps there and comes
// back behind the 4-byte cell.
#pragma once

#include <cstdint>

#include "io/reader.h"

namespace rbfilter {

inline constexpr uint32_t kNoteCellSize = 4;
// A note of exactly this length is delivered whole, unless its first byte marks it empty.
inline constexpr int16_t kFourByteNote = 4;

inline bool MarksEmptyNote(uint16_t firstFetch) { return static_cast<uint8_t>(firstFetch) == 0xFF; }

// Reads the cell, moves the reader to the note's bytes, calls body(length) there, and moves
// the reader back behind the cell. The body position is formed in 32 bits.
template <typename Body>
void AtNoteBody(VwReader *reader, uint32_t lengthFieldPos, Body body) {
    uint8_t cell[kNoteCellSize];
    ReaderGetBytes(reader, cell, kNoteCellSize);
    const uint32_t offset = uint32_t{cell[0]} | uint32_t{cell[1]} << 8;
    const auto length = static_cast<int16_t>(cell[2] | cell[3] << 8);
    const uint32_t back = ReaderTell(reader);
    ReaderSeek(reader, lengthFieldPos + 2 * offset);
    body(length);
    ReaderSeek(reader, back);
}

}  // namespace rbfilter
