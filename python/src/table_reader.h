// One table of an open database, read row by row as tuples through its own kit stream. The
// GIL is released while the filter streams each batch; Python objects are made once per
// value, between two batches. (Whole tables for DataFrames are read by FrameReader.)
#pragma once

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
    // The read's summary (ReadSummary) once the rows are read.
    py::dict Result() const;

private:
    const rbhost::RowBatch *NextBatch();

    const OpenDatabase &database_;
    const rbhost::TableInfo *listed_ = nullptr;  // the table as listed, every column
    std::unique_ptr<rbhost::TableStream> stream_;
    py::object decimalType_;  // held for values_, which borrows them
    py::object errorType_;
    ValueMaker values_;
    CellPlace place_;
    uint64_t rowsDone_ = 0;
    bool finished_ = false;
    bool streaming_ = false;  // a thread is in stream_->Next()
};

}  // namespace rbpy
