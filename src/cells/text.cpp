// Text and note cells, delivered in pieces of at most 128 bytes through the stream's one
// cellText buffer: the first piece with SoTextValue, the rest with SoTextMore, each trimmed
// of trailing blanks and NUL-terminated at its delivered length.
#include <bit>
#include <cstring>

#include "cells/decoders.h"
#include "host/output.h"
#include "cells/note_cell.h"
#include "io/reader.h"

namespace rbfilter {

namespace {


uint8_t *CellText(VwInstance &instance) {
    return reinterpret_cast<uint8_t *>(instance.stream.cellText);
}

// Sends `total` bytes in pieces. When `firstRead` the first piece already stands in cellText.
void SendPieces(VwInstance &instance, uint32_t total, TrimRule rule, bool firstRead) {
    VwStreamData &stream = instance.stream;
    bool first = true;
    while (total > 0) {
        const uint32_t size = total < uint32_t{kTextPieceSize} ? total : uint32_t{kTextPieceSize};
        if (!(first && firstRead)) ReaderGetBytes(stream.dataReader, CellText(instance), size);
        total -= size;
        const uint32_t length = TrimmedLength(stream.cellText, size, rule);
        stream.cellText[length] = '\0';
        const uint32_t more = total > 0 ? 1 : 0;
        if (first) SoTextValue(instance.output, stream.cellText, length, more);
        else SoTextMore(instance.output, stream.cellText, length, more);
        first = false;
    }
}

void SendEmpty(VwInstance &instance) {
    instance.stream.cellText[0] = '\0';
    SoTextValue(instance.output, instance.stream.cellText, 0, 0);
}

}  // namespace

namespace {

// The index of the last byte at or below `last` that is not a blank, or 0; byte 0 itself is
// never tested. Padded texts are half blanks, so eight bytes are tested at a time.
uint32_t LastNonBlank(const char *piece, uint32_t last) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kEightBlanks = 0x2020202020202020;
        while (last >= 8) {
            uint64_t word;
            std::memcpy(&word, piece + last - 7, sizeof word);
            // Byte `last` is the word's most significant byte.
            if (const uint64_t differs = word ^ kEightBlanks; differs != 0)
                return last - static_cast<uint32_t>(std::countl_zero(differs)) / 8;
            last -= 8;
        }
    }
    while (last > 0 && piece[last] == ' ') --last;
    return last;
}

}  // namespace

uint32_t TrimmedLength(const char *piece, uint32_t size, TrimRule rule) {
    if (size <= 2) return size;
    const uint32_t last = LastNonBlank(piece, size - 1);
    if (last >= size - 2) return size;  // no trailing blank, or exactly one: kept
    if (rule == TrimRule::Note || size == uint32_t{kTextPieceSize}) return last + 2;
    return last + 1;
}

// The text and note decoders are flattened: the piece loop, the trim and the reader's bulk
// fetch are inlined into each, specialised for its trim rule.
[[gnu::flatten]] void DecodeText(VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    const int16_t width = stream.section.columns[stream.columnIndex].width;
    const uint32_t cellSize = TextCellSize(width);
    const uint32_t firstSize = cellSize < uint32_t{kTextPieceSize} ? cellSize : kTextPieceSize;
    ReaderGetBytes(stream.dataReader, CellText(instance), firstSize);
    if (IsNullText(CellText(instance))) {
        ReaderSkipBytes(stream.dataReader, cellSize - firstSize);
        SoTextValue(instance.output, nullptr, 0, 0);
        return;
    }
    SendPieces(instance, cellSize, TrimRule::Text, true);
}

[[gnu::flatten]] void DecodeNote(VwInstance &instance, uint32_t lengthFieldPos) {
    VwReader *reader = instance.stream.dataReader;
    AtNoteBody(reader, lengthFieldPos, [&](int16_t length) {
        if (length == kFourByteNote) {
            // Delivered whole, blanks and all, unless it is marked empty.
            uint8_t *text = CellText(instance);
            const uint16_t first = ReaderGetByte(reader);
            if (MarksEmptyNote(first)) return SendEmpty(instance);
            text[0] = static_cast<uint8_t>(first);
            ReaderGetBytes(reader, text + 1, 3);
            text[4] = '\0';
            SoTextValue(instance.output, instance.stream.cellText, 4, 0);
        } else if (length <= 0) {
            SendEmpty(instance);
        } else {
            SendPieces(instance, static_cast<uint32_t>(length), TrimRule::Note, false);
        }
    });
}

}  // namespace rbfilter
