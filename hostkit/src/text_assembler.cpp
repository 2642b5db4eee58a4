// Text pieces into UTF-8, with the blanks the filter trimmed put back where they were
// stored and taken off the end of the value.
#include "text_assembler.h"

#include <algorithm>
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

// No byte of a multi-byte UTF-8 character is 0x20, so only whole blanks go.
inline void TextAssembler::TrimTrailingBlanks() {
    TextBytes &text = column_->text;
    const std::string_view bytes = text.view();
    size_t end = bytes.size();
    while (end > start_ && bytes[end - 1] == ' ') --end;
    text.Truncate(end);
}

void TextAssembler::WriteBlanks(size_t count) {
    TextBytes &text = column_->text;
    while (count > 0) {
        const size_t part = std::min(count, kBlanks.size());
        char *room = text.Room(part * CodePage::kMaxBytesPerChar);
        text.Commit(codePage_.Convert(kBlanks.data(), part, room));
        count -= part;
    }
}

inline void TextAssembler::Append(const char *piece, uint32_t length) {
    if (column_ == nullptr || length == 0) return;
    if (pendingBlanks_ != 0) {
        WriteBlanks(pendingBlanks_);
        pendingBlanks_ = 0;
    }
    TextBytes &text = column_->text;
    char *room = text.Room(size_t{length} * CodePage::kMaxBytesPerChar);
    text.Commit(codePage_.Convert(piece, length, room));
}

void TextAssembler::Complete() {
    pending_ = false;
    if (column_ == nullptr) return;
    // A code page that keeps ASCII turns the padding into blanks, which the trim takes off
    // again; any other keeps what the padding turns into.
    if (!codePage_.keepsAscii()) WriteBlanks(pendingBlanks_);
    TrimTrailingBlanks();
    column_->nulls[row_] = 0;
    column_->offsets[row_ + 1] = static_cast<uint32_t>(column_->text.size());
    column_ = nullptr;
}

inline void TextAssembler::Take(const char *piece, uint32_t length, uint32_t more) {
    if (piece != nullptr) Append(piece, length);
    if (more == 0) return Complete();
    if (length < kFullPiece) pendingBlanks_ += kFullPiece - length;
}

void TextAssembler::Start(ColumnValues *column, size_t row, const char *piece, uint32_t length,
                          uint32_t more) {
    column_ = column;
    row_ = row;
    pending_ = true;
    pendingBlanks_ = 0;
    if (column_ != nullptr) start_ = column_->text.size();
    Take(piece, length, more);
}

void TextAssembler::Continue(const char *piece, uint32_t length, uint32_t more) {
    Take(piece, piece != nullptr ? length : 0, more);
}

}  // namespace rbhost
