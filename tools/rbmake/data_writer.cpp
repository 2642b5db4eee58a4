// Record chains of the data file. Links point to the next slot of the same table unless a
// record says otherwise; the table's first slot position goes to its catalog entry.
#include "data_writer.h"

#include <limits>

namespace rbmake {

namespace {

// Byte offsets inside the 10-byte header, counted from the slot's first byte. kLengthOffset is
// also the point from which note offsets are measured.
constexpr size_t kLinkOffset = 0;
constexpr size_t kBackLinkOffset = 4;
constexpr size_t kLengthOffset = 8;
constexpr size_t kMaxNoteOffsetWords = std::numeric_limits<uint16_t>::max();
constexpr uint64_t kMaxFileSize = std::numeric_limits<uint32_t>::max();

std::string RecordPath(const CellWhere &where) {
    return std::string(where.table) + ".records[" + std::to_string(where.record) + "]";
}

// `bodySize` counts all that follows the header: cells, note bodies, tail and padding. A live
// record with an empty body gets 1, which keeps it apart from the 0 of a dead slot.
int16_t DefaultLength(const Record &record, size_t bodySize, const CellWhere &where) {
    if (record.dead) return 0;
    if (bodySize > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
        throw Error(RecordPath(where), "the record holds " + std::to_string(bodySize) +
                                           " bytes; its length field takes at most 32767");
    return static_cast<int16_t>(bodySize < 1 ? 1 : bodySize);
}

// The position the catalog gives a table without slots: the first live header of the file,
// so that a reader searching from there finds a live record; the end of the file if none.
uint32_t FirstLiveHeader(const Layout &layout, uint32_t end) {
    // Tables without slots contribute nothing to the search, so it has to run after every chain is
    // laid out.
    for (const TableLayout &table : layout.tables)
        for (const RecordLayout &record : table.records)
            if (!record.dead) return record.headerPos;
    return end;
}

}  // namespace

RecordLayout RecordWriter::Append(const Table &table, const Record &record, uint32_t headerPos,
                                  uint32_t previousHeaderPos, bool last, Bytes &out,
                                  const CellWhere &where) {
    RecordLayout layout{headerPos, headerPos + kRecordHeaderSize, record.dead, 0, {}};
    // `start` is an index into `out`, while `headerPos` is a file position. They differ when the
    // caller has already flushed earlier slots out of the buffer, so neither may stand in for the
    // other.
    const size_t start = out.size();
    // The header is reserved now and filled in last, since link and length depend on the finished
    // slot's size.
    out.resize(start + kRecordHeaderSize);
    // The list is reused between records; leftovers would be placed a second time.
    notes_.clear();
    if (!record.dead) {
        if (record.cells.size() != table.columns.size())
            throw Error(RecordPath(where), std::to_string(record.cells.size()) + " cells for " +
                                               std::to_string(table.columns.size()) + " columns");
        CellWhere cell = where;
        for (size_t i = 0; i < record.cells.size(); ++i) {
            cell.column = i;
            cells_.Append(table.columns[i], record.cells[i], out, notes_, cell);
        }
    }
    // A raw cell can have an odd byte count. Note offsets count whole words, so an odd distance
    // would lose its last byte in the division.
    PadTo(out, 2);
    PlaceNotes(start, headerPos, out, layout, where);
    AppendBytes(out, record.tail);
    PadTo(out, 2);
    const size_t size = out.size() - start;
    // The sum is taken in 64 bits and checked before the 32-bit addition below, which therefore
    // cannot wrap.
    if (headerPos + uint64_t{size} > kMaxFileSize)
        throw Error(RecordPath(where), "the data file would pass 4 GiB");
    // An explicit link wins over both defaults. Otherwise a slot of 24 bytes at 100 links to 124,
    // or to 0 when it is the last one. `oddLink` then adds 1 to whichever value was chosen.
    layout.link = record.link.value_or(last ? 0 : headerPos + static_cast<uint32_t>(size));
    if (record.oddLink) layout.link += 1;
    Put32(out, start + kLinkOffset, layout.link);
    Put32(out, start + kBackLinkOffset, previousHeaderPos);
    // A given length bypasses DefaultLength and with it the 32767 limit, so a longer record can be
    // written with a stated length.
    const int16_t length =
        record.length ? *record.length : DefaultLength(record, size - kRecordHeaderSize, where);
    Put16(out, start + kLengthOffset, static_cast<uint16_t>(length));
    return layout;
}

// Note bodies follow the cells, each at an even distance from the record's length field,
// which is what the cell's offset counts from, in 16-bit words.
void RecordWriter::PlaceNotes(size_t slotStart, uint32_t headerPos, Bytes &out,
                              RecordLayout &layout, const CellWhere &where) {
    for (const PendingNote &note : notes_) {
        // With one note cell, the body starts 14 bytes into the slot: (14 - 8) / 2 = 3 words.
        const size_t words = (out.size() - slotStart - kLengthOffset) / 2;
        if (words > kMaxNoteOffsetWords)
            throw Error(RecordPath(where), "a note body lies beyond the reach of its offset");
        Put16(out, note.cellOffset, static_cast<uint16_t>(words));
        layout.notePos.push_back(headerPos + static_cast<uint32_t>(out.size() - slotStart));
        out.insert(out.end(), note.body.begin(), note.body.end());
        PadTo(out, 2);
    }
}

Bytes WriteDataFile(const Database &database, TextCodec &codec, Layout &layout) {
    // Slots have even sizes, so an odd start would put every header at an odd position.
    if (database.dataStart % 2 != 0)
        throw Error("dataStart", "record headers must lie at even positions");
    Bytes data(database.dataStart, 0);
    RecordWriter writer(codec, database.settings.currencyDecimals);
    layout.tables.resize(database.tables.size());
    std::vector<bool> withoutSlots(database.tables.size());
    for (size_t t = 0; t < database.tables.size(); ++t) {
        const Table &table = database.tables[t];
        const std::string tablePath = "tables[" + std::to_string(t) + "]";
        TableLayout &tableLayout = layout.tables[t];
        tableLayout.firstRecordPos = static_cast<uint32_t>(data.size());
        uint32_t previous = 0;
        for (size_t r = 0; r < table.records.size(); ++r) {
            const auto headerPos = static_cast<uint32_t>(data.size());
            tableLayout.records.push_back(writer.Append(table, table.records[r], headerPos,
                                                        previous, r + 1 == table.records.size(),
                                                        data, CellWhere{tablePath, r, 0}));
            previous = headerPos;
        }
        withoutSlots[t] = table.records.empty();
    }
    // If table 0 has no slots and table 1 holds a bare dead slot at 0 and a live one at 10, table
    // 0 gets 10 while table 1 keeps 0.
    const uint32_t fallback = FirstLiveHeader(layout, static_cast<uint32_t>(data.size()));
    for (size_t t = 0; t < database.tables.size(); ++t) {
        uint32_t &first = layout.tables[t].firstRecordPos;
        // A table with only dead slots keeps its own chain start. The description's explicit
        // position comes last and overrides either value.
        if (withoutSlots[t]) first = fallback;
        first = database.tables[t].firstRecordPos.value_or(first);
    }
    return data;
}

}  // namespace rbmake
