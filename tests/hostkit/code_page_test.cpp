// Code page conversion of text pieces: an ASCII piece is copied a word at a time, any other
// goes byte by byte through the table; every length and every place of a non-ASCII byte
// must give the same UTF-8 as converting byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_library.h"
#include "rbhost/code_page.h"

namespace {

std::string Converted(const rbhost::CodePage &codePage, const std::string &text) {
    // Bytes past the room the converter may use stay as they were: a write beyond shows.
    std::string out(text.size() * rbhost::CodePage::kMaxBytesPerChar + 8, '#');
    const size_t written = codePage.Convert(text.data(), text.size(), out.data());
    EXPECT_EQ(out.substr(text.size() * rbhost::CodePage::kMaxBytesPerChar), "########");
    return out.substr(0, written);
}

// Letters a, b, c ... with 0x82 (é in CP437) at `place`, or none when `place` is past the end.
std::string Piece(size_t length, size_t place, const char *accent) {
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += i == place ? accent : std::string(1, static_cast<char>('a' + i % 26));
    return text;
}

TEST(CodePages, EveryLengthAndPlaceOfANonAsciiByteConvertsAsByteByByte) {
    for (size_t length = 0; length <= 40; ++length) {
        for (size_t place = 0; place <= length; ++place) {
            const std::string stored = Piece(length, place, "\x82");
            EXPECT_EQ(Converted(Cp437(), stored), Piece(length, place, "\xC3\xA9"))
                << "length " << length << ", accent at " << place;
        }
    }
}

// A code page that does not keep ASCII converts its low bytes through the table too: in
// EBCDIC, 0x5B 0x6B 0x7B 0x4B are $ , # and the period.
TEST(CodePages, LowBytesOfACodePageThatDoesNotKeepAsciiGoThroughTheTable) {
    const rbhost::CodePage ebcdic("IBM037");
    EXPECT_FALSE(ebcdic.keepsAscii());
    EXPECT_TRUE(Cp437().keepsAscii());
    for (size_t length : {1, 3, 4, 7, 8, 9, 16, 17, 40}) {
        std::string stored;
        std::string expected;
        for (size_t i = 0; i < length; ++i) {
            stored += "\x5B\x6B\x7B\x4B"[i % 4];
            expected += "$,#."[i % 4];
        }
        EXPECT_EQ(Converted(ebcdic, stored), expected) << "length " << length;
    }
}

}  // namespace
