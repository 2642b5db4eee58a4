// Batch rows and columns.
#include "batch_builder.h"

#include "cell_values.h"

namespace rbhost {

void BatchBuilder::Begin(const TableInfo &table, bool withCells, size_t rowsPerBatch) {
    rowsPerBatch_ = rowsPerBatch == 0 ? 1 : rowsPerBatch;
    const size_t count = withCells ? table.columns.size() : 0;
    batch_.columns.resize(count);
    for (size_t i = 0; i < count; ++i) batch_.columns[i].type = table.columns[i].type;
    Clear();
}

ColumnValues *BatchBuilder::NextCell() {
    const size_t cell = cell_++;
    return cell < batch_.columns.size() ? &batch_.columns[cell] : nullptr;
}

void BatchBuilder::EndRecord(uint32_t position) {
    for (; cell_ < batch_.columns.size(); ++cell_) AppendNull(batch_.columns[cell_]);
    cell_ = 0;
    ++batch_.rows;
    batch_.lastRecordPosition = position;
}

void BatchBuilder::Clear() {
    for (ColumnValues &column : batch_.columns) ClearColumn(column);
    batch_.rows = 0;
    cell_ = 0;
}

}  // namespace rbhost
