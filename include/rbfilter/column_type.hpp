// The column types of filter.h for C++ code on either side of the interface: one enum and
// one table of names, which the library, the host kit and the database writer share. C
// hosts use the RB_TYPE_ codes directly.
#ifndef RBFILTER_COLUMN_TYPE_HPP
#define RBFILTER_COLUMN_TYPE_HPP

#include <cstdint>

#include "filter.h"

namespace rbfilter {

// The absolute value of a column's 16-bit type code. Other stands for every code outside
// 1 to 8, which the filter reads as text.
enum class ColumnType : int16_t {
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
    return magnitude >= RB_TYPE_INTEGER && magnitude <= RB_TYPE_NOTE
               ? static_cast<ColumnType>(magnitude)
               : ColumnType::Other;
}

// "integer", "real", "text", "date", "time", "currency", "double" or "note"; Other is
// "text", as it is read.
constexpr const char *ColumnTypeName(ColumnType type) {
    constexpr const char *kNames[] = {"text", "integer",  "real",   "text", "date",
                                      "time", "currency", "double", "note"};
    const int index = static_cast<int>(type);
    return index >= 0 && index <= RB_TYPE_NOTE ? kNames[index] : "text";
}

}  // namespace rbfilter

#endif  // RBFILTER_COLUMN_TYPE_HPP
