// Four byte values that a text field must not hold as they are (CSV: the delimiter, the
// quote and the line breaks; TSV: tab, the line breaks and backslash), found sixteen bytes
// at a time with SSE2 on x86-64, eight at a time with word arithmetic elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rbdump {

class SpecialBytes {
public:
    explicit SpecialBytes(const std::array<char, 4> &bytes) {
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
            special_[byte] = true;
            words_[i] = 0x0101010101010101ull * byte;
#if defined(__SSE2__)
            vectors_[i] = _mm_set1_epi8(static_cast<char>(byte));
#endif
        }
    }

    bool Holds(char c) const { return special_[static_cast<unsigned char>(c)]; }

    // How many bytes at the start of `from` (`size` of them) are not special.
    size_t PlainPrefix(const char *from, size_t size) const {
        return Scan<false>(from, size, nullptr);
    }
    // The same, and copies those bytes to `to`, which has room for `size` bytes (bytes
    // past the plain prefix may be written there too).
    size_t CopyPlainPrefix(const char *from, size_t size, char *to) const {
        return Scan<true>(from, size, to);
    }

private:
    template <bool kCopy>
    size_t Scan(const char *from, size_t size, char *to) const {
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= size; i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
            if constexpr (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), chunk);
            const int hits = SpecialMask(chunk);
            if (hits != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
        }
#endif
        for (uint64_t word; i + 8 <= size; i += 8) {
            std::memcpy(&word, from + i, 8);
            if (MayHoldSpecial(word)) break;
            if constexpr (kCopy) std::memcpy(to + i, &word, 8);
        }
        for (; i < size; ++i) {
            if (Holds(from[i])) return i;
            if constexpr (kCopy) to[i] = from[i];
        }
        return size;
    }

#if defined(__SSE2__)
    // One bit per byte of `chunk` that is special.
    int SpecialMask(__m128i chunk) const {
        const __m128i first = _mm_or_si128(_mm_cmpeq_epi8(chunk, vectors_[0]),
                                           _mm_cmpeq_epi8(chunk, vectors_[1]));
        const __m128i second = _mm_or_si128(_mm_cmpeq_epi8(chunk, vectors_[2]),
                                            _mm_cmpeq_epi8(chunk, vectors_[3]));
        return _mm_movemask_epi8(_mm_or_si128(first, second));
    }
#endif

    // Whether one of the eight bytes of `word` may be special (may say so for a word that
    // holds none; the byte loop then decides).
    bool MayHoldSpecial(uint64_t word) const {
        uint64_t found = 0;
        for (uint64_t pattern : words_) {
            const uint64_t x = word ^ pattern;
            found |= (x - 0x0101010101010101ull) & ~x;
        }
        return (found & 0x8080808080808080ull) != 0;
    }

    bool special_[256] = {};
    uint64_t words_[4] = {};
#if defined(__SSE2__)
    __m128i vectors_[4];
#endif
};

}  // namespace rbdump
