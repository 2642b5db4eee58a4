// Columns of a table filled batch by batch.
#include "column_arrays.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "rbhost/value_text.h"

namespace rbpy {

// Picks the form each column takes in numpy and gathers its batches into one buffer. Reserve and
// Append both switch on `kind`, so it must be set before the first call and stay the same after.
// Append adds to the null mask for every kind and to at most one value buffer, which keeps the two
// equally long.
ColumnKind KindOf(rbhost::ColumnType type, bool rawDates) {
    switch (type) {
        case rbhost::ColumnType::Integer: return ColumnKind::kInt32;
        case rbhost::ColumnType::Date: return rawDates ? ColumnKind::kInt32 : ColumnKind::kObject;
        case rbhost::ColumnType::Real:
        case rbhost::ColumnType::Double: return ColumnKind::kFloat64;
        case rbhost::ColumnType::Time: return ColumnKind::kTimedelta;
        default: return ColumnKind::kObject;
    }
}

const char *KindName(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::kInt32: return "int32";
        case ColumnKind::kFloat64: return "float64";
        case ColumnKind::kTimedelta: return "timedelta64[ns]";
        case ColumnKind::kObject: break;
    }
    return "object";
}

// A plain widening of the float 0.1 gives 0.10000000149011612; going through the text "0.1" gives
// the double 0.1.
double RealAsDouble(float value) {
    // Infinities and NaN widen without change and need no text.
    if (!std::isfinite(value)) return static_cast<double>(value);
    char text[rbhost::kValueTextMax];
    const size_t length = rbhost::FormatReal(value, text);
    double shortest = 0;
    std::from_chars(text, text + length, shortest);
    return shortest;
}

namespace {

template <typename T, typename From>
void AppendRows(std::vector<T> &to, const std::vector<From> &from, size_t rows) {
    // Takes only the first `rows` entries, so `from` must hold at least that many.
    to.insert(to.end(), from.begin(), from.begin() + static_cast<std::ptrdiff_t>(rows));
}

}  // namespace

size_t RowsToReserve(const rbhost::TableInfo &table) {
    // The bound is 65,536: a count of 200 reserves 200 rows, a count of 1,000,000 reserves 65,536
    // and the buffers grow from there.
    constexpr size_t kMostRows = size_t{1} << 16;
    return std::min<size_t>(table.recordCount, kMostRows);
}

void ColumnArrays::Reserve(size_t rows) {
    nulls.reserve(rows);
    switch (kind) {
        case ColumnKind::kInt32: int32s.reserve(rows); break;
        case ColumnKind::kFloat64: float64s.reserve(rows); break;
        case ColumnKind::kTimedelta: nanoseconds.reserve(rows); break;
        case ColumnKind::kObject: break;
    }
}

void ColumnArrays::Append(const rbhost::ColumnValues &from, size_t rows) {
    AppendRows(nulls, from.nulls, rows);
    switch (kind) {
        case ColumnKind::kInt32: AppendRows(int32s, from.integers, rows); break;
        case ColumnKind::kFloat64:
            // Real and Double share this kind, so the batch's own type decides which array holds
            // the values.
            if (from.type == rbhost::ColumnType::Double) {
                AppendRows(float64s, from.doubles, rows);
            } else {
                for (size_t row = 0; row < rows; ++row)
                    float64s.push_back(RealAsDouble(from.reals[row]));
            }
            break;
        case ColumnKind::kTimedelta:
            // Nulls are marked in the values too, as a 0 would read as a real time. The largest
            // 32-bit count of seconds gives about 4.3e18 nanoseconds, which fits in int64_t.
            for (size_t row = 0; row < rows; ++row)
                nanoseconds.push_back(from.IsNull(row) ? kNotATime
                                                       : TimeNanoseconds(from.seconds[row]));
            break;
        case ColumnKind::kObject: break;
    }
}

}  // namespace rbpy
