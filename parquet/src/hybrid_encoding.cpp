// The hybrid encoding: a run of at least eight equal values, met where a group of eight
// begins, becomes an RLE run; everything else goes into bit-packed runs of whole groups of
// eight (the last one padded with zeros), at most 63 groups a run so that a run's header is
// one byte.
#include "hybrid_encoding.h"

namespace rbparquet {

namespace {

constexpr size_t kGroup = 8;
constexpr size_t kMinRepeat = 8;
constexpr size_t kMaxGroupsPerRun = 63;

void AppendVarInt(uint64_t value, std::string &out) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

template <typename T>
size_t RepeatsAt(const T *values, size_t at, size_t count) {
    size_t end = at + 1;
    while (end < count && values[end] == values[at]) ++end;
    return end - at;
}

// A run header, then the value in the fewest whole bytes that hold bitWidth bits, little-endian.
template <typename T>
void AppendRepeatedRun(T value, size_t repeats, int bitWidth, std::string &out) {
    AppendVarInt(uint64_t{repeats} << 1, out);
    const uint64_t bits = value;
    for (int byte = 0; byte < (bitWidth + 7) / 8; ++byte)
        out.push_back(static_cast<char>(bits >> (8 * byte)));
}

// `groups` groups of eight values from `at`, values past `count` as 0, packed from the
// lowest bit of each byte up.
template <typename T>
void AppendPackedRun(const T *values, size_t at, size_t count, size_t groups, int bitWidth,
                     std::string &out) {
    AppendVarInt(uint64_t{groups} << 1 | 1, out);
    uint64_t buffer = 0;
    int buffered = 0;
    for (size_t i = at; i < at + groups * kGroup; ++i) {
        const uint64_t value = i < count ? uint64_t{values[i]} : 0;
        buffer |= value << buffered;
        buffered += bitWidth;
        while (buffered >= 8) {
            out.push_back(static_cast<char>(buffer));
            buffer >>= 8;
            buffered -= 8;
        }
    }
}

template <typename T>
void AppendHybridOf(const T *values, size_t count, int bitWidth, std::string &out) {
    size_t at = 0;
    while (at < count) {
        const size_t repeats = RepeatsAt(values, at, count);
        if (repeats >= kMinRepeat) {
            AppendRepeatedRun(values[at], repeats, bitWidth, out);
            at += repeats;
            continue;
        }
        size_t groups = 1;
        while (groups < kMaxGroupsPerRun && at + groups * kGroup < count &&
               RepeatsAt(values, at + groups * kGroup, count) < kMinRepeat)
            ++groups;
        AppendPackedRun(values, at, count, groups, bitWidth, out);
        at += groups * kGroup;
    }
}

}  // namespace

int BitWidthFor(uint32_t largest) {
    int width = 1;
    while (width < 32 && (largest >> width) != 0) ++width;
    return width;
}

void AppendHybrid(const uint32_t *values, size_t count, int bitWidth, std::string &out) {
    AppendHybridOf(values, count, bitWidth, out);
}

void AppendHybrid(const uint8_t *values, size_t count, int bitWidth, std::string &out) {
    AppendHybridOf(values, count, bitWidth, out);
}

}  // namespace rbparquet
