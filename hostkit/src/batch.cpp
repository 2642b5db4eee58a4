// A batch cell seen on its own.
#include "rbhost/batch.h"

namespace rbhost {

CellValue RowBatch::Cell(size_t column, size_t row) const {
    const ColumnValues &values = columns[column];
    CellValue cell;
    if (values.IsNull(row)) return cell;
    switch (values.type) {
        case ColumnType::kInteger:
            cell.kind = CellKind::kInteger;
            cell.integer = values.integers[row];
            break;
        case ColumnType::kDate:
            cell.kind = CellKind::kDate;
            cell.integer = values.integers[row];
            break;
        case ColumnType::kTime:
            cell.kind = CellKind::kTime;
            cell.seconds = values.seconds[row];
            break;
        case ColumnType::kReal:
            cell.kind = CellKind::kReal;
            cell.real = values.reals[row];
            break;
        case ColumnType::kDouble:
            cell.kind = CellKind::kDouble;
            cell.dbl = values.doubles[row];
            break;
        case ColumnType::kCurrency:
            cell.kind = CellKind::kCurrency;
            cell.packed = values.currency[row].data();
            break;
        case ColumnType::kText:
        case ColumnType::kNote:
            cell.kind = CellKind::kText;
            cell.text = values.Text(row);
            break;
    }
    return cell;
}

}  // namespace rbhost
