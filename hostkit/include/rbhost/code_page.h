// The database's 8-bit code page as a 256-entry table of UTF-8 sequences, built once per
// run with iconv; converting a text is then one table look-up per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace rbhost {

class CodePage {
public:
    static constexpr size_t kMaxBytesPerChar = 3;  // every 8-bit code page maps into the BMP

    // Fails with kEncoding when iconv does not know `encoding`, or when it is not a single-byte
    // code page (a byte alone starts a longer character).
    // Bytes that do not convert to one character become U+FFFD, so the output is always
    // valid UTF-8.
    explicit CodePage(const std::string &encoding);

    // Writes the UTF-8 form of `length` bytes at `out`, which has room for
    // length * kMaxBytesPerChar bytes; returns the bytes written. In a code page that keeps
    // ASCII, the ASCII bytes up to the first other one are their own UTF-8 form and are
    // copied a word at a time; the table converts the rest.
    size_t Convert(const char *text, size_t length, char *out) const {
        const size_t copied = asciiIdentity_ ? CopyAsciiPrefix(text, length, out) : 0;
        if (copied == length) return length;
        return copied + ConvertByTable(text + copied, length - copied, out + copied);
    }

    // Bytes below 0x80 convert to themselves.
    bool keepsAscii() const { return asciiIdentity_; }

    std::string ToUtf8(const char *text, size_t length) const;

private:
    static constexpr uint64_t kTopBits = 0x8080808080808080ull;

    // Copies words of the text to `out` while none has a byte with its top bit set, and
    // answers how many bytes it copied: the whole text, or the words before the first that
    // is not ASCII. The last word of a text may overlap the one before; a text shorter than
    // a word is taken whole or not at all.
    static size_t CopyAsciiPrefix(const char *text, size_t length, char *out) {
        if (length < 8) return CopyShortIfAscii(text, length, out) ? length : 0;
        size_t i = 0;
        for (; i + 8 <= length; i += 8)
            if (!CopyWordIfAscii<uint64_t>(text + i, out + i)) return i;
        const size_t last = length - 8;
        return i == length || CopyWordIfAscii<uint64_t>(text + last, out + last) ? length : i;
    }
    // A text of fewer than eight bytes; when it is not all ASCII, what was written is left
    // for the table to write over.
    static bool CopyShortIfAscii(const char *text, size_t length, char *out) {
        if (length >= 4)
            return CopyWordIfAscii<uint32_t>(text, out) &&
                   CopyWordIfAscii<uint32_t>(text + length - 4, out + length - 4);
        uint8_t bits = 0;
        for (size_t i = 0; i < length; ++i) bits |= static_cast<uint8_t>(out[i] = text[i]);
        return (bits & 0x80) == 0;
    }
    template <typename Word>
    static bool CopyWordIfAscii(const char *from, char *to) {
        Word word;
        std::memcpy(&word, from, sizeof word);
        if ((word & static_cast<Word>(kTopBits)) != 0) return false;
        std::memcpy(to, &word, sizeof word);
        return true;
    }

    // Byte by byte through the table.
    size_t ConvertByTable(const char *text, size_t length, char *out) const {
        char *p = out;
        for (size_t i = 0; i < length; ++i) {
            const Entry &entry = table_[static_cast<uint8_t>(text[i])];
            p[0] = entry.bytes[0];
            p[1] = entry.bytes[1];
            p[2] = entry.bytes[2];
            p += entry.length;
        }
        return static_cast<size_t>(p - out);
    }

    struct Entry {
        char bytes[kMaxBytesPerChar];
        uint8_t length;
    };
    Entry table_[256];
    bool asciiIdentity_ = true;  // bytes below 0x80 convert to themselves
};

}  // namespace rbhost
