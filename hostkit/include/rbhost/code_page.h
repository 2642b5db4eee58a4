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
    // length * kMaxBytesPerChar bytes; returns the bytes written. An all-ASCII text in a code
    // page that keeps ASCII is its own UTF-8 form and is copied as it is.
    size_t Convert(const char *text, size_t length, char *out) const {
        if (asciiIdentity_ && CopyIfAscii(text, length, out)) return length;
        return ConvertByTable(text, length, out);
    }

    // Bytes below 0x80 convert to themselves.
    bool keepsAscii() const { return asciiIdentity_; }

    std::string ToUtf8(const char *text, size_t length) const;

private:
    static uint64_t Load64(const char *at) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    // Copies the text to `out` a word at a time and says whether no byte has its top bit
    // set; when one has, what was written is left for ConvertByTable to write over. The
    // last word may overlap the one before, which copies some bytes twice.
    static bool CopyIfAscii(const char *text, size_t length, char *out) {
        uint64_t bits = 0;
        if (length >= 8) {
            for (size_t i = 0; i + 8 <= length; i += 8) bits |= Copy64(text + i, out + i);
            bits |= Copy64(text + length - 8, out + length - 8);
        } else if (length >= 4) {
            bits = Copy32(text, out) | Copy32(text + length - 4, out + length - 4);
        } else {
            for (size_t i = 0; i < length; ++i) bits |= static_cast<uint8_t>(out[i] = text[i]);
        }
        return (bits & 0x8080808080808080ull) == 0;
    }
    static uint64_t Copy64(const char *from, char *to) {
        const uint64_t word = Load64(from);
        std::memcpy(to, &word, sizeof word);
        return word;
    }
    static uint32_t Copy32(const char *from, char *to) {
        uint32_t word;
        std::memcpy(&word, from, sizeof word);
        std::memcpy(to, &word, sizeof word);
        return word;
    }

    // Byte by byte through the table, eight at a time while they are all ASCII and the code
    // page keeps it.
    size_t ConvertByTable(const char *text, size_t length, char *out) const {
        char *p = out;
        size_t i = 0;
        if (asciiIdentity_) {
            for (uint64_t word; i + 8 <= length; i += 8, p += 8) {
                word = Load64(text + i);
                if ((word & 0x8080808080808080ull) != 0) break;
                std::memcpy(p, &word, 8);
            }
        }
        for (; i < length; ++i) {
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
