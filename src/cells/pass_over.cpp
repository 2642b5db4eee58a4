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

// The bytes a cell occupies in its record.
uint32_t StoredCellSize(const RbColumn &column) {
    switch (ColumnTypeOf(column.typeCode)) {
        case ColumnType::Integer:
        case ColumnType::Real:
        case ColumnType::Date:
        case ColumnType::Time: return 4;
        case ColumnType::Currency:
        case ColumnType::Double: return 8;
        case ColumnType::Note: return kNoteCellSize;
        case ColumnType::Text:
        case ColumnType::Other: break;
    }
    return TextCellSize(column.width);
}

// One cell, with the same fetches as its decoder: a run of the cell's size for the fixed
// types, so a cell cut off by the end of the data meets it exactly as decoding would.
void SkipCell(VwInstance &instance, const RbColumn &column) {
    VwReader *reader = instance.stream.dataReader;
    switch (ColumnTypeOf(column.typeCode)) {
        case ColumnType::Text:
        case ColumnType::Other: return SkipText(instance, column.width);
        default: return ReaderSkipBytes(reader, StoredCellSize(column));
    }
}

// Skips the cells [first, end) whose stored bytes are `run`. When they lie in the buffer they
// hold no end of the data, and one skip makes the same fetches as cell by cell: none from
// the host.
void SkipRun(VwInstance &instance, int first, int end, uint32_t run) {
    VwReader *reader = instance.stream.dataReader;
    if (ReaderHasBytes(reader, run)) {
        ReaderTakeBuffered(reader, run);
        return;
    }
    for (int i = first; i < end; ++i) SkipCell(instance, instance.stream.section.columns[i]);
}

bool IsNote(const RbColumn &column) { return ColumnTypeOf(column.typeCode) == ColumnType::Note; }

// Without a plan: the runs found column by column.
void PassOverByColumns(VwInstance &instance, int count, uint32_t recordPos) {
    const RbColumn *columns = instance.stream.section.columns;
    for (int first = 0; first <= count;) {
        int end = first;
        uint32_t run = 0;
        while (end < count && !IsNote(columns[end])) run += StoredCellSize(columns[end++]);
        SkipRun(instance, first, end, run);
        if (end < count) SkipNote(instance.stream.dataReader, recordPos - 2);
        first = end + 1;
    }
}

}  // namespace

void PlanPassOver(VwStreamData &stream, int count) {
    PassOverPlan &plan = stream.passOver;
    plan = PassOverPlan{};
    const RbColumn *columns = stream.section.columns;
    for (int first = 0; first <= count;) {
        if (plan.runCount == kPassOverRuns) {
            plan = PassOverPlan{};  // more notes than the plan holds: go column by column
            return;
        }
        int end = first;
        uint32_t run = 0;
        while (end < count && !IsNote(columns[end])) run += StoredCellSize(columns[end++]);
        plan.runEnd[plan.runCount] = static_cast<uint8_t>(end);
        plan.runBytes[plan.runCount] = run;
        ++plan.runCount;
        first = end + 1;
    }
    plan.valid = 1;
}

void PassOverCells(VwInstance &instance, int count, uint32_t recordPos) {
    const PassOverPlan &plan = instance.stream.passOver;
    if (plan.valid == 0) return PassOverByColumns(instance, count, recordPos);
    int first = 0;
    for (int r = 0; r < plan.runCount; ++r) {
        SkipRun(instance, first, plan.runEnd[r], plan.runBytes[r]);
        if (r + 1 < plan.runCount) SkipNote(instance.stream.dataReader, recordPos - 2);
        first = plan.runEnd[r] + 1;
    }
}

}  // namespace rbfilter
