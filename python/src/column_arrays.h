// The columns of a table read whole, as they go into a DataFrame: numbers and times in
// buffers that become numpy arrays without a copy, with a null mask; the values of the
// other columns are Python objects, which only the thread that holds the GIL makes.
// Nothing here touches Python.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rbhost/batch.h"
#include "rbhost/table.h"

namespace rbpy {

// How a column reaches a DataFrame: numbers and times as numpy buffers, the rest as objects.
enum class ColumnKind { kInt32, kFloat64, kTimedelta, kObject };
ColumnKind KindOf(rbhost::ColumnType type, bool rawDates);
// The kind's name as the package's Python code takes it: numpy's dtype of the values.
const char *KindName(ColumnKind kind);

// The double a 4-byte real reads as: the one nearest its shortest decimal form.
double RealAsDouble(float value);
// Nanoseconds of a stored time, for timedelta64 columns.
inline int64_t TimeNanoseconds(uint32_t seconds) {
    return static_cast<int64_t>(seconds) * 1000000000;
}
// numpy's NaT, in a null time's place.
inline constexpr int64_t kNotATime = INT64_MIN;

// The buffers of one column of a table read whole. The numbers of a null row are 0 (NaT
// for a time); an object column's values are the consumer's to make, only `nulls` is filled.
struct ColumnArrays {
    ColumnKind kind = ColumnKind::kObject;
    std::vector<int32_t> int32s;
    std::vector<double> float64s;
    std::vector<int64_t> nanoseconds;
    std::vector<uint8_t> nulls;  // 1 = null, every kind

    // Room for `rows` rows, so that the buffers do not grow batch by batch.
    void Reserve(size_t rows);
    // Appends the first `rows` rows of a batch's column.
    void Append(const rbhost::ColumnValues &from, size_t rows);
};

// The rows to reserve room for in a table's columns: the records its catalog entry counts,
// which only a damaged table does not hold, up to a bound, past which a count that lies
// costs no room.
size_t RowsToReserve(const rbhost::TableInfo &table);

}  // namespace rbpy
