// Text pieces into UTF-8.
#include "text_assembler.h"

namespace rbhost {

void TextAssembler::Start(ColumnValues *column, const char *piece, uint32_t length,
                          uint32_t more) {
    Finish();
    column_ = column;
    pending_ = true;
    Append(piece, length);
    if (more == 0) Finish();
}

void TextAssembler::Continue(const char *piece, uint32_t length, uint32_t more) {
    if (piece != nullptr) Append(piece, length);
    if (more == 0) Finish();
}

void TextAssembler::Finish() {
    if (!pending_) return;
    pending_ = false;
    if (column_ == nullptr) return;
    column_->nulls.push_back(0);
    column_->offsets.push_back(static_cast<uint32_t>(column_->text.size()));
    column_ = nullptr;
}

void TextAssembler::Append(const char *piece, uint32_t length) {
    if (column_ == nullptr || length == 0) return;
    TextBytes &text = column_->text;
    char *room = text.Room(size_t{length} * CodePage::kMaxBytesPerChar);
    text.Commit(codePage_.Convert(piece, length, room));
}

}  // namespace rbhost
