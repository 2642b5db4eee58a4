// Helpers the fixed-size decoders share: the null marker FF FF FF 7F and the 32-bit value
// assembled from four fetches taken as signed 16-bit numbers (a fetch past the end adds -1
// shifted to its place).
#pragma once

#include <cstdint>

#include "host/output.h"
#include "interface/instance.h"
#include "io/reader.h"

namespace rbfilter {

inline bool IsNullMarker(const uint8_t *bytes) {
    return bytes[0] == 0xFF && bytes[1] == 0xFF && bytes[2] == 0xFF && bytes[3] == 0x7F;
}

inline uint32_t ReadAddedUp32(VwReader *reader) {
    int16_t fetched[4];
    ReaderGetSigned(reader, fetched);
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value += static_cast<uint32_t>(static_cast<int32_t>(fetched[k])) << (8 * k);
    return value;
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
