// Sizing a batch column's arrays.
#include "cell_values.h"

namespace rbhost {

// The arrays of every type are emptied, since the column may have held another type for the
// previous table. Emptying the offsets also makes the next sizing create offsets[0] as 0 again.
void ResetColumn(ColumnValues &column, ColumnType type) {
    column.type = type;
    column.nulls.clear();
    column.integers.clear();
    column.seconds.clear();
    column.reals.clear();
    column.doubles.clear();
    column.currency.clear();
    column.text.clear();
    column.offsets.clear();
}

void WriteNull(ColumnValues &column, size_t row) {
    // The value entry is overwritten along with the flag because the arrays are reused between
    // batches and may still hold an earlier row's value.
    column.nulls[row] = 1;
    switch (column.type) {
        case ColumnType::Integer:
        case ColumnType::Date: column.integers[row] = 0; break;
        case ColumnType::Time: column.seconds[row] = 0; break;
        case ColumnType::Real: column.reals[row] = 0; break;
        case ColumnType::Double: column.doubles[row] = 0; break;
        case ColumnType::Currency: column.currency[row] = PackedDecimal{}; break;
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other:
            // With 12 text bytes so far, offsets[row] and offsets[row + 1] are both 12, an empty
            // span. This relies on rows being written in order.
            column.offsets[row + 1] = static_cast<uint32_t>(column.text.size());
            break;
    }
}

void SizeColumn(ColumnValues &column, size_t rows) {
    // Only the flags and the array matching the type get entries; the other arrays stay empty
    // after ResetColumn.
    column.nulls.resize(rows);
    switch (column.type) {
        case ColumnType::Integer:
        case ColumnType::Date: column.integers.resize(rows); break;
        case ColumnType::Time: column.seconds.resize(rows); break;
        case ColumnType::Real: column.reals.resize(rows); break;
        case ColumnType::Double: column.doubles.resize(rows); break;
        case ColumnType::Currency: column.currency.resize(rows); break;
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other:
            // offsets[0] is 0 from the first sizing on: no row is ever written there.
            column.offsets.resize(rows + 1);
            break;
    }
}

}  // namespace rbhost
