// Column types: the absolute value of a column's 16-bit type code. Every code outside 1 to 8
// is read as text.
#pragma once

#include <cstdint>

namespace rbfilter {

enum class ColumnType : int {
    Other = 0,
    Integer = 1,
    Real = 2,
    Text = 3,
    Date = 4,
    Time = 5,
    Currency = 6,
    Double = 7,
    Note = 8,
};

// The type a code selects; -32768 has no 16-bit absolute value and counts as Other.
constexpr ColumnType ColumnTypeOf(int16_t typeCode) {
    const int magnitude = typeCode < 0 ? -int{typeCode} : int{typeCode};
    return magnitude >= 1 && magnitude <= 8 ? static_cast<ColumnType>(magnitude)
                                            : ColumnType::Other;
}

}  // namespace rbfilter
