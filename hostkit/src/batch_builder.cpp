// Batch rows and columns.
#include "batch_builder.h"

#include <algorithm>

#include "cell_values.h"

namespace rbhost {

namespace {

// A table that says it has no records may still hold some; its batches start this small.
constexpr size_t kLeastRoom = 16;

}  // namespace

void BatchBuilder::Begin(const TableInfo &table, const std::vector<size_t> &chosen,
                         bool withCells, size_t rowsPerBatch, const DateRange &dates) {
    dates_ = dates;
    rowsPerBatch_ = rowsPerBatch == 0 ? 1 : rowsPerBatch;
    room_ = std::min(rowsPerBatch_, std::max<size_t>(table.recordCount, kLeastRoom));
    slots_.assign(withCells ? table.columns.size() : 0, kNotChosen);
    const size_t count = !withCells ? 0 : chosen.empty() ? table.columns.size() : chosen.size();
    types_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t source = chosen.empty() ? i : chosen[i];
        slots_[source] = static_cast<uint16_t>(i);
        types_[i] = table.columns[source].type;
    }
    counts_.assign(count, ValueCounts{});
    ResetColumns();
    Clear();
}

void BatchBuilder::ResetColumns() {
    batch_.columns.resize(types_.size());
    for (size_t i = 0; i < types_.size(); ++i) ResetColumn(batch_.columns[i], types_[i]);
}

ColumnValues *BatchBuilder::NextCellWithoutRoom() {
    if (cell_ >= slots_.size()) {
        ++cell_;
        return nullptr;
    }
    Grow();
    return ColumnOf(cell_++);
}

void BatchBuilder::FillMissingCells() {
    if (batch_.rows >= room_) Grow();
    for (; cell_ < slots_.size(); ++cell_)
        if (ColumnValues *column = ColumnOf(cell_)) WriteNull(*column, batch_.rows);
}

RowBatch &BatchBuilder::Seal() {
    SizeColumns(batch_.rows);
    CountChangedValues();
    sealed_ = true;
    sealedColumns_ = batch_.columns.data();
    return batch_;
}

void BatchBuilder::CountChangedValues() {
    const size_t rows = batch_.rows;
    for (size_t i = 0; i < batch_.columns.size(); ++i) {
        ColumnValues &column = batch_.columns[i];
        ValueCounts &counts = counts_[i];
        if (column.type == ColumnType::Currency) {
            for (size_t row = 0; row < rows; ++row) {
                const uint8_t flags = column.currencyFlags[row];
                counts.lostDigits += (flags & kCurrencyLostDigits) != 0;
                counts.invalidAmounts += (flags & kCurrencyInvalid) != 0;
            }
        } else if (column.type == ColumnType::Date && !dates_.HoldsAll()) {
            for (size_t row = 0; row < rows; ++row)
                if (column.nulls[row] == 0 && !dates_.Holds(column.integers[row])) {
                    WriteNull(column, row);
                    ++counts.datesOutOfRange;
                }
        }
    }
}

void BatchBuilder::Clear() {
    // A batch swapped in holds what its owner left: set up afresh, keeping its capacity.
    // The batch handed on and not taken keeps its columns as they are, so that its arrays
    // are not emptied and zeroed again for every batch.
    if (sealed_ && (batch_.columns.data() != sealedColumns_ ||
                    batch_.columns.size() != types_.size()))
        ResetColumns();
    sealed_ = false;
    batch_.rows = 0;
    cell_ = 0;
    for (ColumnValues &column : batch_.columns) column.text.clear();
    SizeColumns(room_);
    OpenRow();
}

void BatchBuilder::Grow() {
    room_ = std::max(room_ * 2, batch_.rows + 1);
    SizeColumns(room_);
    OpenRow();
}

void BatchBuilder::SizeColumns(size_t rows) {
    for (ColumnValues &column : batch_.columns) SizeColumn(column, rows);
}

}  // namespace rbhost
