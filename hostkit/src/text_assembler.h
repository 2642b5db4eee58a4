// Puts a text or note cell together from the pieces the filter sends (SoTextValue, then
// SoTextMore while `more` is set), converting each piece to UTF-8 straight into the
// column's text buffer: no piece is kept or copied twice.
//
// The filter trims the trailing blanks of every piece, so the value is rebuilt as stored: a
// piece that came with more set was a full piece of stored bytes and lost only blanks, so it
// is padded back to that length; once the last piece is in, the trailing blanks of the whole
// value go, since stored texts are blank-padded to their column's width. An all-blank text
// is thus the empty text, and a 4-byte note, which comes untrimmed, loses its blanks too.
// The padding is written only once a later piece brings more bytes: at the end of the value
// it would be trimmed again.
#pragma once

#include <cstdint>

#include "rbhost/batch.h"
#include "rbhost/code_page.h"

namespace rbhost {

class TextAssembler {
public:
    // The stored length of every piece the filter sends with more set.
    static constexpr uint32_t kFullPiece = 128;

    explicit TextAssembler(const CodePage &codePage) : codePage_(codePage) {}

    bool pending() const { return pending_; }

    // Starts a cell of row `row` in `column` (null: a cell of a column not chosen or past
    // the table's columns, whose pieces are dropped unconverted) with its first piece;
    // `more` 0 completes it. The cell before is complete (Finish).
    void Start(ColumnValues *column, size_t row, const char *piece, uint32_t length,
               uint32_t more);
    void Continue(const char *piece, uint32_t length, uint32_t more);
    // Completes the pending cell, if any: a cell whose last piece said more is complete
    // when the next cell or break comes.
    void Finish() {
        if (pending_) Complete();
    }

private:
    void Take(const char *piece, uint32_t length, uint32_t more);
    void Complete();
    void Append(const char *piece, uint32_t length);
    void WriteBlanks(size_t count);
    void TrimTrailingBlanks();

    const CodePage &codePage_;
    ColumnValues *column_ = nullptr;
    size_t row_ = 0;
    size_t start_ = 0;          // where the pending cell's bytes begin in the column's text
    size_t pendingBlanks_ = 0;  // padding not yet written, before the next piece's bytes
    bool pending_ = false;
};

}  // namespace rbhost
