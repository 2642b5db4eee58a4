// Cell formatting by kind.
#include "value_formatter.h"

#include <charconv>
#include <cmath>

namespace rbdump {

using rbhost::FormatCurrency;
using rbhost::FormatDate;
using rbhost::FormatDouble;
using rbhost::FormatReal;
using rbhost::FormatTime;

// Writes one cell as text at `out` by handing it to the function for its kind, and returns the
// length. Dates also need the picture of the current table's column, so BeginTable must come
// before a date cell. Null and text cells write nothing and return 0. Currency alone feeds the
// notes here: lost digits still give a text, while a length of 0 is noted as bad and passed on.
size_t ValueFormatter::Format(size_t column, const CellValue &value, char *out) {
    switch (value.kind) {
        case CellKind::kInteger:
            return static_cast<size_t>(std::to_chars(out, out + kValueTextMax, value.integer).ptr -
                                       out);
        case CellKind::kReal: return FormatReal(value.real, out);
        case CellKind::kDouble: return FormatDouble(value.dbl, out);
        case CellKind::kDate:
            return FormatDate(value.integer, options_.dates, table_->columns[column].picture, out);
        case CellKind::kTime: return FormatTime(value.seconds, out);
        case CellKind::kCurrency: {
            bool lost = false;
            const size_t length =
                FormatCurrency(value.packed, options_.currencyDecimals, out, lost);
            if (lost) Note(notes_.lostDigits, column);
            if (length == 0) Note(notes_.badCurrency, column);
            return length;
        }
        case CellKind::kNull:
        case CellKind::kText: break;
    }
    return 0;
}

// Only the first place is kept, as later calls find `place` filled; without a table or with a
// column out of range it stays empty.
void ValueFormatter::Note(std::string &place, size_t column) {
    if (place.empty() && table_ != nullptr && column < table_->columns.size())
        place = table_->name + "." + table_->columns[column].name;
}

bool IsNonFinite(const CellValue &value) {
    if (value.kind == CellKind::kReal) return !std::isfinite(value.real);
    if (value.kind == CellKind::kDouble) return !std::isfinite(value.dbl);
    return false;
}

}  // namespace rbdump
