// The consumer side of a parallel read: objects made batch by batch, tables delivered in
// order, failures raised as one thread reading the tables in turn would raise them.
//
// Threads and the GIL. This thread holds the GIL throughout, but for its waits on the
// workers (ParallelRead::Wait), around which it lets go of it. The workers never take the
// GIL nor call anything of Python's: they stream, fill the numeric columns and hand
// batches over under ParallelRead's own lock, which no one holds while waiting for the
// GIL. So no wait can close a cycle: this thread waits on the workers either without the
// GIL, or with it only in ~ParallelRead, which stops them (after an error) or joins the
// ones that have finished, and a worker waits on nothing but this thread giving its
// batches back, which that stop does.
#include "frame_reader.h"

#include <pybind11/numpy.h>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "open_database.h"
#include "table_summary.h"

namespace rbpy {

namespace {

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

// The objects made for one table, and how its read stands for this thread.
struct TableObjects {
    std::vector<std::vector<PyObject *>> columns;  // new references, one list per column
    std::vector<TextSharing> sharing;              // per column
    bool ended = false;                            // its end has been handed on
    std::optional<py::error_already_set> failure;  // what making its values raised

    TableObjects() = default;
    TableObjects(const TableObjects &) = delete;
    TableObjects &operator=(const TableObjects &) = delete;
    ~TableObjects() {
        for (std::vector<PyObject *> &column : columns)
            for (PyObject *object : column) Py_DECREF(object);
    }

    // A numpy object array over the buffer of `column`, which takes over its references
    // without a copy. numpy drops the elements of the arrays that own their buffer only, so
    // the buffer's owner drops them when the array lets go of it; meanwhile numpy's own
    // writes into the array keep a reference in each element, as in any object array.
    py::array TakeArray(size_t column) {
        auto *owned = new std::vector<PyObject *>(std::move(columns[column]));
        py::capsule owner(owned, [](void *p) {
            auto *objects = static_cast<std::vector<PyObject *> *>(p);
            for (PyObject *object : *objects) Py_DECREF(object);
            delete objects;
        });
        const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(owned->size())};
        const std::vector<py::ssize_t> strides{sizeof(PyObject *)};
        return py::array(py::dtype("O"), shape, strides, owned->data(), owner);
    }
};

// An item handed over, given back however this thread leaves it.
class HeldItem {
public:
    HeldItem(ParallelRead &read, Handed *item) : read_(read), item_(item) {}
    ~HeldItem() { read_.GiveBack(item_); }
    HeldItem(const HeldItem &) = delete;
    HeldItem &operator=(const HeldItem &) = delete;
    Handed &operator*() const { return *item_; }
    Handed *operator->() const { return item_; }

private:
    ParallelRead &read_;
    Handed *item_;
};

class FrameReader {
public:
    FrameReader(const OpenDatabase &database, std::vector<TableRequest> requests,
                const ReadOptions &options, size_t jobs)
        : database_(database),
          listed_(ListedTables(database, requests)),
          decimalType_(py::module_::import("decimal").attr("Decimal")),
          errorType_(py::module_::import("rbfilter._errors").attr("Error")),
          values_(options, decimalType_.ptr(), errorType_.ptr()),
          read_(database.database(), std::move(requests), options.rawDates, jobs),
          tables_(read_.size()) {}

    void Run(const py::object &null, const py::object &deliver);

private:
    // Signals are looked at once per this many items: a KeyboardInterrupt ends the read.
    static constexpr size_t kItemsPerSignalCheck = 64;

    static std::vector<const rbhost::TableInfo *> ListedTables(
        const OpenDatabase &database, const std::vector<TableRequest> &requests) {
        std::vector<const rbhost::TableInfo *> listed;
        for (const TableRequest &request : requests)
            listed.push_back(&database.database().tables()[request.table]);
        return listed;
    }

    Handed *Next();
    void Take(Handed &item, PyObject *null);
    void MakeObjects(const Handed &item, PyObject *null);
    // Delivers the tables read, in order, up to the first not yet read; raises the failure
    // of a failed one.
    void DeliverReady(const py::object &deliver);
    py::list Columns(size_t slot);

    const OpenDatabase &database_;
    const std::vector<const rbhost::TableInfo *> listed_;
    py::object decimalType_;  // held for values_, which borrows them
    py::object errorType_;
    ValueMaker values_;
    ParallelRead read_;  // after what the objects need, so that it stops first
    std::vector<TableObjects> tables_;
    size_t delivered_ = 0;          // tables before it are delivered
    size_t firstFailed_ = SIZE_MAX;  // the lowest slot known to have failed
    size_t items_ = 0;
};

Handed *FrameReader::Next() {
    if (++items_ % kItemsPerSignalCheck == 0 && PyErr_CheckSignals() != 0)
        throw py::error_already_set();
    if (Handed *item = read_.Poll()) return item;
    py::gil_scoped_release unlocked;
    return read_.Wait();
}

void FrameReader::Run(const py::object &null, const py::object &deliver) {
    while (Handed *next = Next()) {
        {
            const HeldItem item(read_, next);
            Take(*item, null.ptr());
        }
        DeliverReady(deliver);
    }
    DeliverReady(deliver);
}

void FrameReader::Take(Handed &item, PyObject *null) {
    TableObjects &table = tables_[item.slot];
    if (item.end) {
        table.ended = true;
        if (read_.read(item.slot).failure && item.slot < firstFailed_) firstFailed_ = item.slot;
        return;
    }
    // A table after one that failed is never delivered: its values are not made.
    if (item.slot > firstFailed_ || table.failure) return;
    try {
        MakeObjects(item, null);
    } catch (py::error_already_set &error) {
        table.failure = std::move(error);
        firstFailed_ = std::min(firstFailed_, item.slot);
        read_.Fail(item.slot);
    }
}

void FrameReader::MakeObjects(const Handed &item, PyObject *null) {
    const TableRead &read = read_.read(item.slot);
    TableObjects &table = tables_[item.slot];
    const rbhost::RowBatch &batch = item.batch;
    if (item.rowsBefore == 0) {
        table.columns.resize(read.columns.size());
        table.sharing.resize(read.columns.size());
        for (size_t column = 0; column < read.columns.size(); ++column)
            if (read.columns[column].kind == ColumnKind::kObject)
                table.columns[column].reserve(RowsToReserve(read.table));
    }
    const CellPlace place{&read.table, item.rowsBefore};
    for (size_t column = 0; column < read.columns.size(); ++column) {
        if (read.columns[column].kind != ColumnKind::kObject) continue;
        if (!values_.AppendColumn(batch, column, null, place, table.sharing[column],
                                  table.columns[column]))
            throw py::error_already_set();
    }
}

void FrameReader::DeliverReady(const py::object &deliver) {
    while (delivered_ < tables_.size() && tables_[delivered_].ended) {
        const size_t slot = delivered_++;
        TableObjects &table = tables_[slot];
        TableRead &read = read_.read(slot);
        if (table.failure) throw std::move(*table.failure);
        if (read.failure) std::rethrow_exception(read.failure);
        py::dict summary =
            TableSummary(database_.dataFile(), read.table, *listed_[slot], read.result, "read",
                         "given as null");
        py::list columns = Columns(slot);
        deliver(columns, summary);
    }
}

py::list FrameReader::Columns(size_t slot) {
    TableRead &read = read_.read(slot);
    TableObjects &table = tables_[slot];
    table.columns.resize(read.columns.size());
    py::list columns;
    for (size_t i = 0; i < read.columns.size(); ++i) {
        ColumnArrays &column = read.columns[i];
        py::array_t<bool> mask = MaskOwning(std::move(column.nulls));
        py::array values;
        switch (column.kind) {
            case ColumnKind::kInt32: values = ArrayOwning(std::move(column.int32s)); break;
            case ColumnKind::kFloat64: values = ArrayOwning(std::move(column.float64s)); break;
            case ColumnKind::kTimedelta: values = ArrayOwning(std::move(column.nanoseconds)); break;
            case ColumnKind::kObject: values = table.TakeArray(i); break;
        }
        columns.append(py::make_tuple(KindName(column.kind), values, mask));
    }
    return columns;
}

}  // namespace

void ReadFrames(const OpenDatabase &database, std::vector<TableRequest> requests,
                const ReadOptions &options, size_t jobs, const py::object &null,
                const py::object &deliver) {
    FrameReader reader(database, std::move(requests), options, jobs);
    reader.Run(null, deliver);
}

}  // namespace rbpy
