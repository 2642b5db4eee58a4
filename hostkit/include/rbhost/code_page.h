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
    // length * kMaxBytesPerChar bytes; returns the bytes written.
    size_t Convert(const char *text, size_t length, char *out) const {
        char *p = out;
        size_t i = 0;
        if (asciiIdentity_) {
            // Eight bytes at a time while they are all ASCII, which this code page keeps.
            for (uint64_t word; i + 8 <= length; i += 8, p += 8) {
                std::memcpy(&word, text + i, 8);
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

    std::string ToUtf8(const char *text, size_t length) const;

private:
    struct Entry {
        char bytes[kMaxBytesPerChar];
        uint8_t length;
    };
    Entry table_[256];
    bool asciiIdentity_ = true;  // bytes below 0x80 convert to themselves
};

}  // namespace rbhost
