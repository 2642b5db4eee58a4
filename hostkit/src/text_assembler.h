// Puts a text or note cell together from the pieces the filter sends (SoTextValue, then
// SoTextMore while `more` is set), converting each piece to UTF-8 straight into the
// column's text buffer: no piece is kept or copied twice.
#pragma once

#include <cstdint>

#include "rbhost/batch.h"
#include "rbhost/code_page.h"

namespace rbhost {

class TextAssembler {
public:
    explicit TextAssembler(const CodePage &codePage) : codePage_(codePage) {}

    bool pending() const { return pending_; }

    // Starts a cell in `column` (null: a cell the table has no column for, whose pieces are
    // dropped) with its first piece; `more` 0 completes it.
    void Start(ColumnValues *column, const char *piece, uint32_t length, uint32_t more);
    void Continue(const char *piece, uint32_t length, uint32_t more);
    // Completes the pending cell, if any: a cell whose last piece said more is complete
    // when the next cell or break comes.
    void Finish();

private:
    void Append(const char *piece, uint32_t length);

    const CodePage &codePage_;
    ColumnValues *column_ = nullptr;
    bool pending_ = false;
};

}  // namespace rbhost
