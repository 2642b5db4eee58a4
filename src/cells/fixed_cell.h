// Helpers the fixed-size decoders share: the null marker FF FF FF 7F and the decoder of cells
// passed on as stored.
#pragma once

#include <cstdint>

#include "host/output.h"
#include "state/instance.h"
#include "io/reader.h"

namespace rbfilter {

inline bool IsNullMarker(const uint8_t *bytes) {
    return bytes[0] == 0xFF && bytes[1] == 0xFF && bytes[2] == 0xFF && bytes[3] == 0x7F;
}

// A cell of `N` stored bytes, passed on as read; null when its first four hold the marker.
// A byte past the end is stored as 0xFF, so a cut-off cell is never null.
template <uint32_t N>
void DecodeStoredBytes(VwInstance &instance) {
    uint8_t bytes[N];
    ReaderGetBytes(instance.stream.dataReader, bytes, N);
    SoCellValue(instance.output, IsNullMarker(bytes) ? nullptr : bytes);
}

}  // namespace rbfilter
