// One table of an open database, read through its own kit stream: row by row as tuples, or
// whole as columns (numpy buffers for numbers and times, Python objects for the rest). The
// GIL is released while the filter streams each batch; Python objects are made once per
// value, between two batches.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <vector>

#include "python_values.h"
#include "rbhost/database.h"

namespace rbpy {

namespace py = pybind11;

class OpenDatabase;

class TableReader {
public:
    // Reads only the `columns` (positions in the table, each once, in the order wanted)
    // when given: none at all when the list is empty.
    TableReader(const OpenDatabase &database, size_t table, const ReadOptions &options,
                std::optional<std::vector<size_t>> columns = std::nullopt);

    // The rows of the next batch as a list of tuples (None for null); None at the end.
    py::object NextRows();
    // Every row left, by column: a list of (kind, values, mask) per column. `kind` is
    // "int32", "float64", "timedelta64[ns]" (numpy arrays, a null row holds 0 or NaT) or
    // "object" (a numpy object array, `null` for a null row); `mask` is a numpy bool array,
    // True for null.
    py::list ReadColumns(const py::object &null);
    // {"records", "damaged", "damage_message", "damage_complete", "value_notes" (the
    // warnings for lost currency digits and invalid amounts, one per column and kind),
    // "columns_left_out" (the warning for the columns past the 200 read, or "")} once the
    // rows are read.
    py::dict Result() const;

private:
    struct ColumnBuilder;
    const rbhost::RowBatch *NextBatch();
    void AppendObjects(ColumnBuilder &to, const rbhost::RowBatch &batch, size_t column,
                       PyObject *null);

    const OpenDatabase &database_;
    const rbhost::TableInfo *listed_ = nullptr;  // the table as listed, every column
    std::unique_ptr<rbhost::TableStream> stream_;
    py::object decimalType_;  // held for values_, which borrows them
    py::object errorType_;
    ValueMaker values_;
    CellPlace place_;
    uint64_t rowsDone_ = 0;
    bool noColumns_ = false;  // the cells are passed over: batches hold no column
    bool finished_ = false;
    bool streaming_ = false;  // a thread is in stream_->Next()
};

}  // namespace rbpy
