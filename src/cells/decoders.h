// The cell decoders, one per column type. Each reads its cell through the stream's data
// reader from the reader's position, leaves the reader directly behind the cell and makes
// one host call (or a run of text pieces). Values pass through the decoder's own storage or
// the stream's cellText; nothing is allocated.
#pragma once

#include <cstdint>

#include "state/column_type.h"
#include "state/instance.h"

namespace rbfilter {

void DecodeInteger(VwInstance &instance);
void DecodeReal(VwInstance &instance);
void DecodeDouble(VwInstance &instance);
void DecodeDate(VwInstance &instance);
void DecodeTime(VwInstance &instance);
void DecodeCurrency(VwInstance &instance);
// Text of the width of the column at columnIndex.
void DecodeText(VwInstance &instance);
// A note: the cell holds an offset from `lengthFieldPos` (the record's length field) and a
// length; the note's bytes are read there and the reader comes back behind the cell.
void DecodeNote(VwInstance &instance, uint32_t lengthFieldPos);

// Decodes one cell of the given type in the record at `recordPos`.
void DecodeCell(VwInstance &instance, ColumnType type, uint32_t recordPos);

// Decodes the first `count` cells of the record at `recordPos`, one host call (or run of text
// pieces) each, by the stream's decode plan when one is valid.
void DecodeCells(VwInstance &instance, int count, uint32_t recordPos);
// Makes the plan for the first `count` columns of the section block; VwStreamRead makes it on
// entry and drops it on return, as it does the pass-over plan.
void PlanDecode(VwStreamData &stream, int count);

// Passes over the first `count` cells of the record at `recordPos`, reading exactly what the
// decoders would, for a host that receives no cells. It follows the stream's pass-over plan
// when one is valid.
void PassOverCells(VwInstance &instance, int count, uint32_t recordPos);
// Makes the plan for the first `count` columns of the section block; VwStreamRead makes it
// on entry and drops it on return, so a section block put back between calls is planned anew.
void PlanPassOver(VwStreamData &stream, int count);

// The bytes a text cell of this width occupies in its record: the width, but at least 4.
inline uint32_t TextCellSize(int16_t width) {
    return static_cast<uint32_t>(width < 4 ? 4 : width);
}

// A text cell whose first two bytes are FF FF is null.
inline bool IsNullText(const uint8_t *firstPiece) {
    return firstPiece[0] == 0xFF && firstPiece[1] == 0xFF;
}

// The delivered length of a text piece of `size` bytes after trimming trailing blanks.
enum class TrimRule { Text, Note };
uint32_t TrimmedLength(const char *piece, uint32_t size, TrimRule rule);

}  // namespace rbfilter
