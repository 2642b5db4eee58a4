// Little-endian stores into byte vectors: the one way the writer lays numbers into a file,
// whether appended at the end or written over a field already reserved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rbmake {

using Bytes = std::vector<uint8_t>;

// Writes the low `size` bytes of `value` at `offset`, lowest first; `out` must hold them.
inline void PutLE(Bytes &out, size_t offset, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void Put16(Bytes &out, size_t offset, uint16_t value) { PutLE(out, offset, value, 2); }
inline void Put32(Bytes &out, size_t offset, uint32_t value) { PutLE(out, offset, value, 4); }

inline void AppendLE(Bytes &out, uint64_t value, size_t size) {
    out.resize(out.size() + size);
    PutLE(out, out.size() - size, value, size);
}

inline void Append16(Bytes &out, uint16_t value) { AppendLE(out, value, 2); }
inline void Append32(Bytes &out, uint32_t value) { AppendLE(out, value, 4); }

inline void AppendBytes(Bytes &out, const Bytes &bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Writes `text` at `offset` and fills the rest of `width` with blanks; `text` fits.
inline void PutPadded(Bytes &out, size_t offset, std::string_view text, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '};
}

// Zero bytes up to the next multiple of `unit`.
inline void PadTo(Bytes &out, size_t unit) { out.resize((out.size() + unit - 1) / unit * unit); }

}  // namespace rbmake
