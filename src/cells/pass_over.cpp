// Passing over a record's cells when the host receives none of them (it registered no cell or
// text routine, as a counting host does). Each cell is skipped in the same runs its decoder
// reads, so the reader refills at the same bytes and meets the end of the data the same way:
// the host sees the same file calls.
#include "cells/decoders.h"
#include "cells/note_cell.h"
#include "io/reader.h"

namespace rbfilter {

namespace {

constexpr uint32_t kPiece = kTextPieceSize;

// Skips `total` bytes in the decoders' pieces of at most 128, one run per piece.
void SkipPieces(VwReader *reader, uint32_t total) {
    while (total > 0) {
        const uint32_t size = total < kPiece ? total : kPiece;
        ReaderSkipBytes(reader, size);
        total -= size;
    }
}

// The text decoder's fetches: the first piece, then for a null text the rest as one run,
// otherwise the rest piece by piece.
void SkipText(VwInstance &instance, int16_t width) {
    VwReader *reader = instance.stream.dataReader;
    const uint32_t cellSize = TextCellSize(width);
    const uint32_t first = cellSize < kPiece ? cellSize : kPiece;
    auto *text = reinterpret_cast<uint8_t *>(instance.stream.cellText);
    ReaderGetBytes(reader, text, first);
    if (IsNullText(text)) return ReaderSkipBytes(reader, cellSize - first);
    SkipPieces(reader, cellSize - first);
}

void SkipNote(VwReader *reader, uint32_t lengthFieldPos) {
    AtNoteBody(reader, lengthFieldPos, [&](int16_t length) {
        if (length == kFourByteNote) {
            if (!MarksEmptyNote(ReaderGetByte(reader))) ReaderSkipBytes(reader, 3);
        } else if (length > 0) {
            SkipPieces(reader, static_cast<uint32_t>(length));
        }
    });
}

// One cell, with the same fetches as its decoder: a run of the cell's size for the fixed
// types, so a cell cut off by the end of the data meets it exactly as decoding would.
void SkipCell(VwInstance &instance, const RbColumn &column, uint32_t recordPos) {
    VwReader *reader = instance.stream.dataReader;
    switch (ColumnTypeOf(column.typeCode)) {
        case ColumnType::Integer:
        case ColumnType::Real:
        case ColumnType::Date:
        case ColumnType::Time: return ReaderSkipBytes(reader, 4);
        case ColumnType::Currency:
        case ColumnType::Double: return ReaderSkipBytes(reader, 8);
        case ColumnType::Note: return SkipNote(reader, recordPos - 2);
        case ColumnType::Text:
        case ColumnType::Other: return SkipText(instance, column.width);
    }
}

}  // namespace

void PassOverCells(VwInstance &instance, int count, uint32_t recordPos) {
    for (int i = 0; i < count; ++i) SkipCell(instance, instance.stream.section.columns[i], recordPos);
}

}  // namespace rbfilter
