// Streaming one table into Python: the filter runs without the GIL, each batch is turned
// into Python objects (rows) or appended to growing column buffers (columns).
#include "table_reader.h"

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "open_database.h"
#include "table_summary.h"

namespace rbpy {

namespace {

constexpr int64_t kNotATime = std::numeric_limits<int64_t>::min();  // numpy's NaT


// A numpy array that owns the vector's buffer: no copy of the values.
template <typename T>
py::array_t<T> ArrayOwning(std::vector<T> &&values) {
    auto *owned = new std::vector<T>(std::move(values));
    py::capsule owner(owned, [](void *p) { delete static_cast<std::vector<T> *>(p); });
    return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), owner);
}

py::array_t<bool> MaskOwning(std::vector<uint8_t> &&nulls) {
    static_assert(sizeof(bool) == 1);
    auto *owned = new std::vector<uint8_t>(std::move(nulls));
    py::capsule owner(owned, [](void *p) { delete static_cast<std::vector<uint8_t> *>(p); });
    return py::array_t<bool>(static_cast<py::ssize_t>(owned->size()),
                             reinterpret_cast<const bool *>(owned->data()), owner);
}

// The first `rows` entries of a batch's array, at the end of a column's.
template <typename T, typename From>
void AppendRows(std::vector<T> &to, const std::vector<From> &from, size_t rows) {
    to.insert(to.end(), from.begin(), from.begin() + static_cast<std::ptrdiff_t>(rows));
}

}  // namespace

// The growing buffers of one column while a whole table is read.
struct TableReader::ColumnBuilder {
    enum class Kind { kInt32, kFloat64, kTimedelta, kObject };

    Kind kind = Kind::kObject;
    std::vector<int32_t> int32s;
    std::vector<double> float64s;
    std::vector<int64_t> nanoseconds;
    std::vector<uint8_t> nulls;
    std::vector<PyObject *> objects;  // new references, handed to the array at the end

    ColumnBuilder() = default;
    ColumnBuilder(ColumnBuilder &&) = default;
    ~ColumnBuilder() {
        for (PyObject *object : objects) Py_DECREF(object);
    }

    static Kind KindOf(rbhost::ColumnType type, const ReadOptions &options) {
        switch (type) {
            case rbhost::ColumnType::Integer: return Kind::kInt32;
            case rbhost::ColumnType::Date: return options.rawDates ? Kind::kInt32 : Kind::kObject;
            case rbhost::ColumnType::Real:
            case rbhost::ColumnType::Double: return Kind::kFloat64;
            case rbhost::ColumnType::Time: return Kind::kTimedelta;
            default: return Kind::kObject;
        }
    }

    py::tuple Finish() {
        py::array_t<bool> mask = MaskOwning(std::move(nulls));
        switch (kind) {
            case Kind::kInt32: return py::make_tuple("int32", ArrayOwning(std::move(int32s)), mask);
            case Kind::kFloat64:
                return py::make_tuple("float64", ArrayOwning(std::move(float64s)), mask);
            case Kind::kTimedelta:
                return py::make_tuple("timedelta64[ns]", ArrayOwning(std::move(nanoseconds)),
                                      mask);
            case Kind::kObject: break;
        }
        return py::make_tuple("object", ObjectArray(), mask);
    }

    // A numpy object array that takes over the references: numpy zeroes the pointers of a
    // new object array, so writing them in place loses nothing.
    py::array ObjectArray() {
        const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(objects.size())};
        py::array array(py::dtype("O"), shape);
        std::memcpy(array.mutable_data(), objects.data(), objects.size() * sizeof(PyObject *));
        objects.clear();
        return array;
    }
};

TableReader::TableReader(const OpenDatabase &database, size_t table, const ReadOptions &options,
                         std::optional<std::vector<size_t>> columns)
    : database_(database),
      decimalType_(py::module_::import("decimal").attr("Decimal")),
      errorType_(py::module_::import("rbfilter._errors").attr("Error")),
      values_(options, decimalType_.ptr(), errorType_.ptr()) {
    rbhost::StreamOptions stream;
    if (columns) {
        noColumns_ = columns->empty();
        if (noColumns_) stream.cells = rbhost::CellDelivery::kPassedOver;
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
            PyTuple_SET_ITEM(values.ptr(), static_cast<Py_ssize_t>(column), value);
        }
        PyList_SET_ITEM(rows.ptr(), static_cast<Py_ssize_t>(row), values.release().ptr());
    }
    rowsDone_ += batch->rows;
    return rows;
}

void TableReader::AppendObjects(ColumnBuilder &to, const rbhost::RowBatch &batch,
                                size_t column, PyObject *null) {
    const rbhost::ColumnValues &from = batch.columns[column];
    for (size_t row = 0; row < batch.rows; ++row) {
        PyObject *value = nullptr;
        if (from.IsNull(row)) {
            // A currency that is no valid amount comes as null too, as in rbdump.
            value = Py_NewRef(null);
        } else {
            value = values_.Make(batch, column, row, place_);
            if (value == nullptr) throw py::error_already_set();
        }
        to.objects.push_back(value);
    }
}

py::list TableReader::ReadColumns(const py::object &null) {
    const rbhost::TableInfo &table = stream_->table();
    std::vector<ColumnBuilder> builders(noColumns_ ? 0 : table.columns.size());
    for (size_t i = 0; i < builders.size(); ++i)
        builders[i].kind = ColumnBuilder::KindOf(table.columns[i].type, values_.options());
    using Kind = ColumnBuilder::Kind;
    while (const rbhost::RowBatch *batch = NextBatch()) {
        place_.rowsBefore = rowsDone_;
        const size_t rows = batch->rows;
        for (size_t column = 0; column < builders.size(); ++column) {
            ColumnBuilder &to = builders[column];
            const rbhost::ColumnValues &from = batch->columns[column];
            AppendRows(to.nulls, from.nulls, rows);
            switch (to.kind) {
                case Kind::kInt32: AppendRows(to.int32s, from.integers, rows); break;
                case Kind::kFloat64:
                    if (from.type == rbhost::ColumnType::Double) {
                        AppendRows(to.float64s, from.doubles, rows);
                    } else {
                        for (size_t row = 0; row < rows; ++row)
                            to.float64s.push_back(ValueMaker::RealAsDouble(from.reals[row]));
                    }
                    break;
                case Kind::kTimedelta:
                    for (size_t row = 0; row < rows; ++row)
                        to.nanoseconds.push_back(from.IsNull(row)
                                                     ? kNotATime
                                                     : ValueMaker::TimeNanoseconds(
                                                           from.seconds[row]));
                    break;
                case Kind::kObject: AppendObjects(to, *batch, column, null.ptr()); break;
            }
        }
        rowsDone_ += rows;
    }
    py::list columns;
    for (ColumnBuilder &builder : builders) columns.append(builder.Finish());
    return columns;
}

py::dict TableReader::Result() const {
    return TableSummary(database_.dataFile(), stream_->table(), *listed_, stream_->result(),
                        "read", "given as null");
}

}  // namespace rbpy
