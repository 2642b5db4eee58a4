// Typed values from the filter's cell calls, written into a batch column by row: the bytes
// behind SoCellValue's pointer read by column type, and nulls of every type. The column's
// arrays have room for the row (BatchBuilder sizes them); the writes are inline, since they
// run once per cell.
#pragma once

#include <bit>
#include <cstring>

#include "rbhost/batch.h"

namespace rbhost {

// Other never reaches a batch (the kit reads it as text); were it to, it would be text.
inline bool HoldsText(ColumnType type) {
    return type == ColumnType::Text || type == ColumnType::Note || type == ColumnType::Other;
}

// Empties the column for a table whose column has `type`.
void ResetColumn(ColumnValues &column, ColumnType type);
// Sizes the flags and the type's array to `rows` entries (a text column's offsets to one
// more), keeping the entries below.
void SizeColumn(ColumnValues &column, size_t rows);

namespace cell_bytes {

// Little-endian loads, a single load on a little-endian host.
inline uint32_t LoadLe32(const void *at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}

inline uint64_t LoadLe64(const void *at) {
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
}

template <typename T>
T LoadNative(const void *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace cell_bytes

// A null row: the flag and a zero entry in the type's array; a text row ends where it starts.
void WriteNull(ColumnValues &column, size_t row);

// A currency cell from its 8 bytes of packed decimal: the whole number and its flags; a
// form that is not a valid amount is a null flagged kCurrencyInvalid.
void WriteCurrency(ColumnValues &column, size_t row, const uint8_t *packed);

// The value SoCellValue points at, read as the column's type: an int32 and a time count in
// the host's byte order, dates, reals, doubles little-endian, currency as 8 packed bytes.
// A null pointer, or a value for a text column (texts come as pieces), is a null.
inline void WriteValue(ColumnValues &column, size_t row, const void *value) {
    using namespace cell_bytes;
    if (value == nullptr) return WriteNull(column, row);
    switch (column.type) {
        case ColumnType::Integer: column.integers[row] = LoadNative<int32_t>(value); break;
        case ColumnType::Date: column.integers[row] = static_cast<int32_t>(LoadLe32(value)); break;
        case ColumnType::Time: column.seconds[row] = LoadNative<uint32_t>(value); break;
        case ColumnType::Real: column.reals[row] = std::bit_cast<float>(LoadLe32(value)); break;
        case ColumnType::Double:
            column.doubles[row] = std::bit_cast<double>(LoadLe64(value));
            break;
        case ColumnType::Currency:
            return WriteCurrency(column, row, static_cast<const uint8_t *>(value));
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other: return WriteNull(column, row);
    }
    column.nulls[row] = 0;
}

}  // namespace rbhost
