// Text pieces into UTF-8, with the blanks the filter trimmed put back where they were
// stored and taken off the end of the value.
#include "text_assembler.h"

#include <array>

namespace rbhost {

namespace {

// A full piece of stored blanks, for padding a piece back to its stored length.
constexpr std::array<char, TextAssembler::kFullPiece> kBlanks = [] {
    std::array<char, TextAssembler::kFullPiece> blanks{};
    blanks.fill(' ');
    return blanks;
}();

}  // namespace

void TextAssembler::Start(ColumnValues *column, const char *piece, uint32_t length,
                          uint32_t more) {
    Finish();
    column_ = column;
    pending_ = true;
    if (column_ != nullptr) start_ = column_->text.size();
    Take(piece, length, more);
}

void TextAssembler::Continue(const char *piece, uint32_t length, uint32_t more) {
    Take(piece, piece != nullptr ? length : 0, more);
}

void TextAssembler::Finish() {
    if (!pending_) return;
    pending_ = false;
    if (column_ == nullptr) return;
    TrimTrailingBlanks();
    column_->nulls.push_back(0);
    column_->offsets.push_back(static_cast<uint32_t>(column_->text.size()));
    column_ = nullptr;
}

void TextAssembler::Take(const char *piece, uint32_t length, uint32_t more) {
    if (piece != nullptr) Append(piece, length);
    if (more != 0) {
        PadToFullPiece(length);
        return;
    }
    Finish();
}

void TextAssembler::Append(const char *piece, uint32_t length) {
    if (column_ == nullptr || length == 0) return;
    TextBytes &text = column_->text;
    char *room = text.Room(size_t{length} * CodePage::kMaxBytesPerChar);
    text.Commit(codePage_.Convert(piece, length, room));
}

void TextAssembler::PadToFullPiece(uint32_t length) {
    if (length < kFullPiece) Append(kBlanks.data(), kFullPiece - length);
}

// No byte of a multi-byte UTF-8 character is 0x20, so only whole blanks go.
void TextAssembler::TrimTrailingBlanks() {
    TextBytes &text = column_->text;
    const std::string_view bytes = text.view();
    size_t end = bytes.size();
    while (end > start_ && bytes[end - 1] == ' ') --end;
    text.Truncate(end);
}

}  // namespace rbhost
