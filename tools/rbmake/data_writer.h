// The data file: each table's record chain, slot after slot. A slot is a 10-byte header
// (link to the next header, back link, length) followed by the cells, the note bodies and
// any tail bytes, padded to even so that every header lies at an even position.
#pragma once

#include <cstdint>
#include <vector>

#include "bytes.h"
#include "cells.h"
#include "rbmake.h"

namespace rbmake {

constexpr uint32_t kRecordHeaderSize = 10;

class RecordWriter {
public:
    RecordWriter(TextCodec &codec, int currencyDecimals) : cells_(codec, currencyDecimals) {}

    // Appends the slot of `record` to `out`; its header lands at file position `headerPos`.
    // `previousHeaderPos` fills the back link; `last` ends the chain (default link 0).
    RecordLayout Append(const Table &table, const Record &record, uint32_t headerPos,
                        uint32_t previousHeaderPos, bool last, Bytes &out, const CellWhere &where);

private:
    void PlaceNotes(size_t slotStart, uint32_t headerPos, Bytes &out, RecordLayout &layout,
                    const CellWhere &where);

    CellEncoder cells_;
    std::vector<PendingNote> notes_;
};

// The whole data file of `database`; fills each table's chain layout and firstRecordPos.
Bytes WriteDataFile(const Database &database, TextCodec &codec, Layout &layout);

}  // namespace rbmake
