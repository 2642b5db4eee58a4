// Column types: the absolute value of a column's 16-bit type code. Every code outside 1 to 8
// is read as text.
#pragma once

#include <cstdint>

#include "filter.h"

namespace rbfilter {

enum class ColumnType : int {
    Other = 0,
    Integer = RB_TYPE_INTEGER,
    Real = RB_TYPE_REAL,
    Text = RB_TYPE_TEXT,
    Date = RB_TYPE_DATE,
    Time = RB_TYPE_TIME,
    Currency = RB_TYPE_CURRENCY,
    Double = RB_TYPE_DOUBLE,
    Note = RB_TYPE_NOTE,
};

// The type a code selects; -32768 has no 16-bit absolute value and counts as Other.
constexpr ColumnType ColumnTypeOf(int16_t typeCode) {
    const int magnitude = typeCode < 0 ? -int{typeCode} : int{typeCode};
    return magnitude >= RB_TYPE_INTEGER && magnitude <= RB_TYPE_NOTE ? static_cast<ColumnType>(magnitude)
                                            : ColumnType::Other;
}

}  // namespace rbfilter
