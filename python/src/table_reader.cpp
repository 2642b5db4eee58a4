// Streaming one table into Python rows: the filter runs without the GIL, each batch is
// turned into tuples.
#include "table_reader.h"

#include <utility>
#include <vector>

#include "open_database.h"
#include "table_summary.h"

namespace rbpy {

// Opens a stream over one table and hands its rows to Python a batch at a time. The constructor
// begins the stream, NextRows pulls a batch through NextBatch and builds tuples from it with
// values_, and Result words the outcome once the rows are read. Streaming runs with the GIL
// released, while Python objects are made with it held. The reader keeps a reference to the
// OpenDatabase, which must outlive it.
TableReader::TableReader(const OpenDatabase &database, size_t table, const ReadOptions &options,
                         std::optional<std::vector<size_t>> columns)
    : database_(database),
      decimalType_(py::module_::import("decimal").attr("Decimal")),
      errorType_(py::module_::import("rbfilter._errors").attr("Error")),
      values_(options, decimalType_.ptr(), errorType_.ptr()) {
    rbhost::StreamOptions stream;
    if (columns) {
        // An absent list leaves the stream's default choice of columns, while an empty one asks
        // for no cells, so NextRows then gives one empty tuple per row.
        if (columns->empty()) stream.cells = rbhost::CellDelivery::kPassedOver;
        stream.columns = std::move(*columns);
    }
    {
        py::gil_scoped_release unlocked;
        stream_ = std::make_unique<rbhost::TableStream>(database.database());
        stream_->Begin(table, stream);
    }
    listed_ = &database.database().tables()[table];
    place_.table = &stream_->table();
}

const rbhost::RowBatch *TableReader::NextBatch() {
    if (finished_) return nullptr;
    // Checked and set with the GIL held: a second thread must not enter the stream while
    // the first streams without the GIL.
    if (streaming_) {
        PyErr_SetString(PyExc_RuntimeError, "this iteration is being read by another thread");
        throw py::error_already_set();
    }
    const rbhost::RowBatch *batch = nullptr;
    streaming_ = true;
    try {
        py::gil_scoped_release unlocked;
        batch = stream_->Next();
    } catch (...) {
        // The GIL release object is destroyed during unwinding, before this handler runs, so the
        // flag is cleared with the GIL held again.
        streaming_ = false;
        throw;
    }
    streaming_ = false;
    if (batch == nullptr) finished_ = true;
    return batch;
}

py::object TableReader::NextRows() {
    const rbhost::RowBatch *batch = NextBatch();
    if (batch == nullptr) return py::none();
    // Set before rowsDone_ grows: after a first batch of 100 rows, the second is converted with
    // rowsBefore at 100.
    place_.rowsBefore = rowsDone_;
    const size_t columns = batch->columns.size();
    py::list rows(batch->rows);
    for (size_t row = 0; row < batch->rows; ++row) {
        py::tuple values(columns);
        for (size_t column = 0; column < columns; ++column) {
            PyObject *value = nullptr;
            if (batch->columns[column].IsNull(row)) {
                value = Py_NewRef(Py_None);
            } else {
                value = values_.Make(*batch, column, row, place_);
                if (value == nullptr) throw py::error_already_set();
            }
            // The tuple takes over the reference in value, so it must not be released here.
            PyTuple_SET_ITEM(values.ptr(), static_cast<Py_ssize_t>(column), value);
        }
        PyList_SET_ITEM(rows.ptr(), static_cast<Py_ssize_t>(row), values.release().ptr());
    }
    rowsDone_ += batch->rows;
    return rows;
}

py::dict TableReader::Result() const {
    return TableSummary(database_.dataFile(), stream_->table(), *listed_, stream_->result(),
                        "read", "given as null");
}

}  // namespace rbpy
