// Typed values from the filter's cell calls, appended to a batch column: the bytes behind
// SoCellValue's pointer read by column type, and nulls of every type.
#pragma once

#include "rbhost/batch.h"

namespace rbhost {

// Empties the column for a new batch, keeping its arrays' capacity.
void ClearColumn(ColumnValues &column);
// A null row: the flag and a zero entry in the type's array.
void AppendNull(ColumnValues &column);
// The value SoCellValue points at, read as the column's type: an int32 and a time count in
// the host's byte order, dates, reals, doubles little-endian, currency as 8 packed bytes.
// A null pointer, or a value for a text column (texts come as pieces), is a null.
void AppendValue(ColumnValues &column, const void *value);

// Other never reaches a batch (the kit reads it as text); were it to, it would be text.
inline bool HoldsText(ColumnType type) {
    return type == ColumnType::Text || type == ColumnType::Note || type == ColumnType::Other;
}

}  // namespace rbhost
