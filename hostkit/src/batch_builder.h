// Rows into a RowBatch: which column the next cell of a record belongs to, nulls for the
// cells a record did not hold, and when the batch is full.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rbhost/batch.h"

namespace rbhost {

class BatchBuilder {
public:
    // Sets the batch up for `table`, with one column per table column when `withCells`,
    // none when the stream passes over cells.
    void Begin(const TableInfo &table, bool withCells, size_t rowsPerBatch);

    // The column of the record's next cell, or null for a cell past the table's columns.
    ColumnValues *NextCell();
    // Ends the record at `position`: the cells it did not hold are nulls.
    void EndRecord(uint32_t position);

    bool full() const { return batch_.rows >= rowsPerBatch_; }
    const RowBatch &batch() const { return batch_; }
    // Empties the batch for the next rows, keeping the arrays' capacity.
    void Clear();

private:
    RowBatch batch_;
    size_t rowsPerBatch_ = 1;
    size_t cell_ = 0;  // the next cell of the record
};

}  // namespace rbhost
