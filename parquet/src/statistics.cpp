// Plain encodings of the bounds, and the cuts of long text bounds.
#include "statistics.h"

#include <bit>
#include <cstring>

namespace rbparquet {

namespace {

template <typename T>
std::string LittleEndian(T value) {
    // The memcpy below copies the bytes as they lie in memory, which matches the PLAIN encoding
    // only on a little-endian machine.
    static_assert(std::endian::native == std::endian::little);
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Bounds of the physical type `Stored`, which holds them exactly.
template <typename Stored, typename T>
void SetBounds(T min, T max, Statistics &to) {
    to.min = LittleEndian(static_cast<Stored>(min));
    to.max = LittleEndian(static_cast<Stored>(max));
}

// UTF-8 continuation bytes have the form 10xxxxxx, so masking the top two bits tells them from the
// first byte of a character.
bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The code point that starts at `at` of valid UTF-8.
uint32_t DecodeAt(std::string_view text, size_t at, size_t length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    switch (length) {
        case 1: return byte(0);
        // The lead byte gives its low 5 bits and the next byte 6: C3 A9 becomes 3 << 6 | 0x29 =
        // 0xE9.
        case 2: return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
        case 3: return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
        default:
            return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
                   (byte(3) & 0x3Fu);
    }
}

// The reverse of DecodeAt, choosing the length by the size of the code point. 0x7F still takes one
// byte, but 0x80 becomes C2 80, which is how an incremented character can grow.
void AppendUtf8(uint32_t codePoint, std::string &out) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | codePoint >> 6));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | codePoint >> 12));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | codePoint >> 18));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kPastSurrogates = 0xE000;

}  // namespace

template <typename T>
void NumberBounds<T>::Encode(PhysicalType type, Statistics &to) const {
    // Without bounds, min and max in `to` are left as they were, so hasBounds must be checked
    // before they are read.
    to.hasBounds = any_ && !nan_;
    if (!to.hasBounds) return;
    T min = min_, max = max_;
    if constexpr (std::is_floating_point_v<T>) {
        // Either zero may be stored: the bounds must hold both.
        if (min == 0) min = -0.0;
        if (max == 0) max = +0.0;
    }
    // The bounds are held as int64_t or double, so the narrower physical types are cast back
    // first: an INT32 bound is written in 4 bytes, not 8.
    switch (type) {
        case PhysicalType::kInt32: return SetBounds<int32_t>(min, max, to);
        case PhysicalType::kFloat: return SetBounds<float>(min, max, to);
        default: return SetBounds<T>(min, max, to);
    }
}

template class NumberBounds<int64_t>;
template class NumberBounds<double>;

void TextBounds::Encode(size_t limit, Statistics &to) const {
    to.hasBounds = false;
    if (!any_) return;
    // The maximum is tried first because it is the one that can fail; without it the chunk gets no
    // minimum either.
    const std::optional<std::string> max = UpperBoundText(max_, limit);
    if (!max) return;
    to.hasBounds = true;
    to.min = std::string(LowerBoundText(min_, limit));
    to.max = *max;
    // The minimum is a prefix of min_, so equal sizes mean equal texts. The maximum needs a full
    // comparison: with limit 3, "ab", 0x7F, "x" becomes "ab", C2 80, which is also 4 bytes but
    // another text.
    to.minExact = to.min.size() == min_.size();
    to.maxExact = *max == max_;
}

std::string_view LowerBoundText(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    // text[cut] is the first byte left out. While it is a continuation byte the cut falls inside a
    // character, so it moves back to that character's start. With limit 2, "aé" (61 C3 A9) is cut
    // to "a". The cut can reach 0, and the empty text is still a lower bound.
    size_t cut = limit;
    while (cut > 0 && IsContinuation(text[cut])) --cut;
    return text.substr(0, cut);
}

std::optional<std::string> UpperBoundText(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::string_view prefix = LowerBoundText(text, limit);
    // Each round takes the last character off and puts its successor in its place. With limit 3,
    // "abcd" gives the prefix "abc" and the bound "abd", which sorts after every text that starts
    // with "abc".
    while (!prefix.empty()) {
        size_t start = prefix.size() - 1;
        while (start > 0 && IsContinuation(prefix[start])) --start;
        const uint32_t last = DecodeAt(prefix, start, prefix.size() - start);
        prefix = prefix.substr(0, start);
        // The last code point has no successor, so it is dropped and the character before it is
        // tried.
        if (last == kLastCodePoint) continue;
        std::string bound(prefix);
        // Surrogates cannot be encoded in UTF-8, so the successor of U+D7FF is U+E000.
        AppendUtf8(last + 1 == kFirstSurrogate ? kPastSurrogates : last + 1, bound);
        return bound;
    }
    return std::nullopt;
}

}  // namespace rbparquet
