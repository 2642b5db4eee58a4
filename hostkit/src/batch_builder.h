// Rows into a RowBatch: which column and row the next cell of a record goes to (none for a
// cell of a column not chosen), nulls for the cells a record did not hold, and when the
// batch is full. The columns' arrays are
// sized once per table to the rows a batch holds and written by row index; a batch is
// trimmed to its rows when it is handed on, so that every array has one entry per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rbhost/batch.h"

namespace rbhost {

class BatchBuilder {
public:
    // Sets the batch up for `table` (as listed), with one column per chosen column, in
    // the order of `chosen` (checked indexes into table.columns; empty = all of them) when
    // `withCells`, none when the stream passes over cells.
    // Dates outside `dates` become nulls, counted.
    void Begin(const TableInfo &table, const std::vector<size_t> &chosen, bool withCells,
               size_t rowsPerBatch, const DateRange &dates);

    // The column of the record's next cell, or null for a cell of a column not chosen or
    // past the table's columns. The cell goes to row(), for which the column's arrays have
    // room.
    ColumnValues *NextCell() {
        if (cell_ < open_) return ColumnOf(cell_++);
        return NextCellWithoutRoom();
    }
    size_t row() const { return batch_.rows; }
    // Ends the record at `position`: the cells it did not hold are nulls.
    void EndRecord(uint32_t position) {
        if (cell_ < slots_.size()) FillMissingCells();
        cell_ = 0;
        ++batch_.rows;
        batch_.lastRecordPosition = position;
        OpenRow();
    }

    bool full() const { return batch_.rows >= rowsPerBatch_; }
    // The batch as it is handed on: its arrays trimmed to its rows, its changed values
    // counted. The consumer may swap it with a batch of its own, which Clear then sets up
    // for the table.
    RowBatch &Seal();
    // Per batch column, the values changed in the batches sealed since Begin.
    const std::vector<ValueCounts> &counts() const { return counts_; }
    // Empties the batch for the next rows, keeping the arrays' capacity.
    void Clear();

private:
    ColumnValues *NextCellWithoutRoom();
    // The batch's columns emptied and typed for the table, their arrays' capacity kept.
    void ResetColumns();
    // Counts the flagged currency cells of the batch's rows, and nulls and counts its
    // dates out of range: once per batch, so that the writes per cell stay as they are.
    void CountChangedValues();
    // Nulls for the cells of the current row from the next cell on.
    void FillMissingCells();
    // Room for twice the rows, for records that come past the room set for the batch.
    void Grow();
    // Every column's arrays sized to `rows`, the text offsets to one more.
    void SizeColumns(size_t rows);
    // Cells go straight to their columns while the current row has room.
    void OpenRow() { open_ = batch_.rows < room_ ? slots_.size() : 0; }
    ColumnValues *ColumnOf(size_t cell) {
        const uint16_t slot = slots_[cell];
        return slot == kNotChosen ? nullptr : &batch_.columns[slot];
    }

    static constexpr uint16_t kNotChosen = UINT16_MAX;

    RowBatch batch_;
    // Per table column, its column in the batch or kNotChosen: indexes, not pointers, so
    // that they hold whatever becomes of the batch's storage.
    std::vector<uint16_t> slots_;
    std::vector<ColumnType> types_;  // per batch column
    std::vector<ValueCounts> counts_;  // per batch column
    DateRange dates_;
    // The batch was handed on, with its columns at sealedColumns_: the consumer may have
    // swapped in another batch since, whose columns then lie elsewhere.
    bool sealed_ = false;
    const ColumnValues *sealedColumns_ = nullptr;
    size_t rowsPerBatch_ = 1;
    size_t room_ = 0;  // the rows the columns' arrays are sized to while a batch fills
    size_t open_ = 0;  // the cells that go straight to a column: the table's columns, or 0
    size_t cell_ = 0;  // the next cell of the record
};

}  // namespace rbhost
