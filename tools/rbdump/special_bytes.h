// Four byte values that a text field must not hold as they are (CSV: the delimiter, the
// quote and the line breaks; TSV: tab, the line breaks and backslash; SQL: the quote, zero
// and carriage return), and for JSON the control characters too, found sixteen bytes at a
// time with SSE2 on x86-64, eight at a time with word arithmetic elsewhere.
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
    // Whether the control characters, 0x00 to 0x1F, are special as well.
    enum class Controls { kPlain, kSpecial };

    explicit SpecialBytes(const std::array<char, 4> &bytes, Controls controls = Controls::kPlain)
        : controls_(controls == Controls::kSpecial) {
        if (controls_)
            for (unsigned byte = 0; byte < kFirstPrintable; ++byte) special_[byte] = true;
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
    // Wide loads: sixteen bytes at a time, eight at a time, four, with the last load of
    // each width overlapping the one before so that it ends at the field's end. A hit in a
    // word is then found by the byte loop from that word's start.
    template <bool kCopy>
    size_t Scan(const char *from, size_t size, char *to) const {
#if defined(__SSE2__)
        if (size >= 16) return ScanChunks<kCopy>(from, size, to);
#endif
        size_t i = 0;
        for (; i + 8 <= size; i += 8)
            if (!PlainWord<kCopy, uint64_t>(from, i, to))
                return ScanBytes<kCopy>(from, i, size, to);
        if (i == size) return size;
        if (size >= 8) {
            const size_t last = size - 8;
            return PlainWord<kCopy, uint64_t>(from, last, to) ? size
                                                              : ScanBytes<kCopy>(from, i, size, to);
        }
        if (size >= 4) {
            const size_t last = size - 4;
            const bool plain = PlainWord<kCopy, uint32_t>(from, 0, to) &&
                               PlainWord<kCopy, uint32_t>(from, last, to);
            return plain ? size : ScanBytes<kCopy>(from, 0, size, to);
        }
        return ScanBytes<kCopy>(from, 0, size, to);
    }

    // Whether the word at `from + at` holds no special byte; copied to `to + at` when it does not.
    template <bool kCopy, typename Word>
    bool PlainWord(const char *from, size_t at, char *to) const {
        Word word;
        std::memcpy(&word, from + at, sizeof word);
        if (MayHoldSpecial(word)) return false;
        if constexpr (kCopy) std::memcpy(to + at, &word, sizeof word);
        return true;
    }

    template <bool kCopy>
    size_t ScanBytes(const char *from, size_t i, size_t size, char *to) const {
        for (; i < size; ++i) {
            if (Holds(from[i])) return i;
            if constexpr (kCopy) to[i] = from[i];
        }
        return size;
    }

#if defined(__SSE2__)
    // `size` is at least 16.
    template <bool kCopy>
    size_t ScanChunks(const char *from, size_t size, char *to) const {
        size_t i = 0;
        for (; i + 16 <= size; i += 16) {
            const int hits = PlainChunkHits<kCopy>(from, i, to);
            if (hits != 0) return i + FirstBit(hits);
        }
        if (i == size) return size;
        const size_t last = size - 16;  // the bytes before `i` in it are plain
        const int hits = PlainChunkHits<kCopy>(from, last, to);
        return hits != 0 ? last + FirstBit(hits) : size;
    }

    // The special bytes of the sixteen at `from + at`, one bit each; the sixteen are copied
    // to `to + at`.
    template <bool kCopy>
    int PlainChunkHits(const char *from, size_t at, char *to) const {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + at));
        if constexpr (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), chunk);
        return SpecialMask(chunk);
    }

    static size_t FirstBit(int bits) {
        return static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
    }

    // One bit per byte of `chunk` that is special.
    int SpecialMask(__m128i chunk) const {
        const __m128i first = _mm_or_si128(_mm_cmpeq_epi8(chunk, vectors_[0]),
                                           _mm_cmpeq_epi8(chunk, vectors_[1]));
        const __m128i second = _mm_or_si128(_mm_cmpeq_epi8(chunk, vectors_[2]),
                                            _mm_cmpeq_epi8(chunk, vectors_[3]));
        __m128i special = _mm_or_si128(first, second);
        if (controls_) {
            // A control character is one that 0x1F, taken from it without going below
            // zero, leaves at zero.
            const __m128i left = _mm_subs_epu8(chunk, _mm_set1_epi8(static_cast<char>(kFirstPrintable - 1)));
            special = _mm_or_si128(special, _mm_cmpeq_epi8(left, _mm_setzero_si128()));
        }
        return _mm_movemask_epi8(special);
    }
#endif

    // Whether one of the eight bytes of `word` may be special (may say so for a word that
    // holds none; the byte loop then decides).
    template <typename Word>
    bool MayHoldSpecial(Word word) const {
        constexpr Word kOnes = static_cast<Word>(0x0101010101010101ull);
        Word found = 0;
        for (uint64_t pattern : words_) {
            const Word x = word ^ static_cast<Word>(pattern);
            found |= (x - kOnes) & ~x;
        }
        // Sets the high bit of each byte below 0x20 (and of some others, which the byte loop
        // then passes).
        if (controls_) found |= (word - static_cast<Word>(kOnes * kFirstPrintable)) & ~word;
        return (found & static_cast<Word>(kOnes * 0x80)) != 0;
    }

    static constexpr unsigned kFirstPrintable = 0x20;

    bool controls_;
    bool special_[256] = {};
    uint64_t words_[4] = {};
#if defined(__SSE2__)
    __m128i vectors_[4];
#endif
};

}  // namespace rbdump
