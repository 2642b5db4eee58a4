// The type-to-decoder table: each column type's decoder; codes outside 1 to 8 read as text.
#include "cells/decoders.h"

namespace rbfilter {

void DecodeCell(VwInstance &instance, ColumnType type, uint32_t recordPos) {
    switch (type) {
        case ColumnType::Integer: DecodeInteger(instance); return;
        case ColumnType::Real: DecodeReal(instance); return;
        case ColumnType::Date: DecodeDate(instance); return;
        case ColumnType::Time: DecodeTime(instance); return;
        case ColumnType::Currency: DecodeCurrency(instance); return;
        case ColumnType::Double: DecodeDouble(instance); return;
        case ColumnType::Note: DecodeNote(instance, recordPos - 2); return;
        case ColumnType::Text:
        case ColumnType::Other: DecodeText(instance); return;
    }
}

}  // namespace rbfilter
