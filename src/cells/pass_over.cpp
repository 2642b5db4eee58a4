// Passing over a record's cells when the host receives none of them (it registered no cell or
// text routine, as a counting host does). The reader makes exactly the fetches the decoders
// would: runs of cells as one skip, which refills at the same bytes, and each note's jump to
// its bytes and back.
#include "cells/decoders.h"
#include "cells/note_cell.h"
#include "io/reader.h"

namespace rbfilter {

namespace {

constexpr int16_t kMinTextCell = 4;

// The bytes a decoder reads of a cell in the record itself.
uint32_t StoredCellSize(ColumnType type, int16_t width) {
    switch (type) {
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
    return static_cast<uint32_t>(width < kMinTextCell ? kMinTextCell : width);
}

void SkipNote(VwReader *reader, uint32_t lengthFieldPos) {
    AtNoteBody(reader, lengthFieldPos, [&](int16_t length) {
        if (length == kFourByteNote) {
            if (!MarksEmptyNote(ReaderGetByte(reader))) ReaderSkipBytes(reader, 3);
        } else if (length > 0) {
            ReaderSkipBytes(reader, static_cast<uint32_t>(length));
        }
    });
}

}  // namespace

void PassOverCells(VwInstance &instance, int count, uint32_t recordPos) {
    VwReader *reader = instance.stream.dataReader;
    uint32_t run = 0;
    for (int i = 0; i < count; ++i) {
        const RbColumn &column = instance.stream.section.columns[i];
        const ColumnType type = ColumnTypeOf(column.typeCode);
        if (type != ColumnType::Note) {
            run += StoredCellSize(type, column.width);
            continue;
        }
        ReaderSkipBytes(reader, run);
        run = 0;
        SkipNote(reader, recordPos - 2);
    }
    ReaderSkipBytes(reader, run);
}

}  // namespace rbfilter
