// Cell encoders: one stored form per column type, with its null marker. A note cell is
// written with its length and a zero offset; the record writer places the note's body and
// fills the offset in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "codepage.h"
#include "rbmake.h"

namespace rbmake {

// Where a cell comes from, spelled out only when an error names it.
struct CellWhere {
    std::string_view table;  // "tables[0]"
    size_t record = 0;
    size_t column = 0;
    std::string Path() const;
};

// A note body waiting to be placed after its record's cells.
struct PendingNote {
    size_t cellOffset = 0;  // where the 4-byte cell starts in the output
    std::string body;       // bytes in the code page
};

// Bytes a text cell occupies for a catalog length: rounded up to even (as 16 bits), at least 4.
int TextCellWidth(int16_t length);
// Bytes of a cell of any type but text: 4, or 8 for double and currency. It is also the
// catalog length written for such a column when none is given.
int16_t FixedCellSize(ColumnType type);

class CellEncoder {
public:
    // `currencyDecimals` only words the refusal of an amount that reads back as null.
    CellEncoder(TextCodec &codec, int currencyDecimals)
        : codec_(codec), currencyDecimals_(currencyDecimals) {}

    // Appends the cell of `value` for `column` to `out`; a note also joins `notes`.
    void Append(const Column &column, const Value &value, Bytes &out,
                std::vector<PendingNote> &notes, const CellWhere &where);

private:
    void AppendText(const Column &column, const Value &value, Bytes &out, const CellWhere &where);
    void AppendNote(const Column &column, const Value &value, Bytes &out,
                    std::vector<PendingNote> &notes, const CellWhere &where);

    TextCodec &codec_;
    int currencyDecimals_;
    std::string converted_;
};

}  // namespace rbmake
