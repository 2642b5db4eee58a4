// rbfilter._native._rbfilter: the extension under the Python package. It binds an open database,
// a per-table reader of rows and the parallel read of whole tables; the package's Python code
// shapes them into the public API.
// Failures of the host kit become the package's exceptions (rbfilter._errors.from_kit
// picks the class from the kind). `version` is the project's, which the build gives it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <tuple>
#include <vector>

#include "frame_reader.h"
#include "open_database.h"
#include "parquet_export.h"
#include "rbhost/error.h"
#include "rbparquet/writer.h"
#include "table_reader.h"

namespace py = pybind11;

namespace {

// Gives the word that from_kit receives for a kit failure. kNotADatabaseName and kNotADatabase
// share one word, so Python cannot tell them apart by it. The switch has no default, so a compiler
// that warns about unhandled enumerators can point at a kind added later.
const char *KindName(rbhost::ErrorKind kind) {
    switch (kind) {
        case rbhost::ErrorKind::kInvalidArgument: return "invalid_argument";
        case rbhost::ErrorKind::kEncoding: return "encoding";
        case rbhost::ErrorKind::kNotFound: return "not_found";
        case rbhost::ErrorKind::kNotADatabaseName:
        case rbhost::ErrorKind::kNotADatabase: return "not_a_database";
        case rbhost::ErrorKind::kAmbiguous: return "ambiguous";
        case rbhost::ErrorKind::kPathTooLong: return "path_too_long";
        case rbhost::ErrorKind::kSchema: return "schema";
        case rbhost::ErrorKind::kNoTables: return "no_tables";
        case rbhost::ErrorKind::kLibraryMissing: return "library_missing";
        case rbhost::ErrorKind::kLibraryUnusable: return "library_unusable";
        case rbhost::ErrorKind::kFilter: return "filter";
        case rbhost::ErrorKind::kRead: return "read";
    }
    // Reached only by a value that matches no case, so that a word comes back even then.
    return "filter";
}

// Builds the exception in Python and leaves it set as the current Python error, without throwing
// when that succeeds. It needs the GIL. If the import or the call fails, py::error_already_set
// leaves here instead.
void RaisePackageError(const char *kind, const char *message, py::object systemError,
                       py::object path) {
    py::object exception = py::module_::import("rbfilter._errors")
                               .attr("from_kit")(kind, message, systemError, path);
    // The class is read from the object made, since from_kit chooses it. PyErr_SetObject takes
    // references of its own, so `exception` may drop its one on return.
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(exception.ptr())), exception.ptr());
}

// A failed read also gives its errno and file, as an OSError holds them.
void RaiseKitError(const rbhost::Error &error) {
    // Errors other than a failed read keep None for both, so from_kit gets the same four arguments
    // either way.
    py::object systemError = py::none();
    py::object path = py::none();
    // A cast of the pointer gives null for another kind of error, where a cast of the reference
    // would throw.
    if (const auto *read = dynamic_cast<const rbhost::ReadError *>(&error)) {
        systemError = py::int_(read->systemError());
        path = py::str(read->path());
    }
    RaisePackageError(KindName(error.kind()), error.what(), systemError, path);
}

}  // namespace

PYBIND11_MODULE(_rbfilter, module) {
    module.doc() = "The extension under rbfilter: use the rbfilter package instead.";
    module.attr("version") = RBFILTER_VERSION;
    // An exception that neither catch matches leaves the lambda, and pybind11 passes it to its
    // next translator. That is how std::invalid_argument still becomes ValueError and
    // std::out_of_range IndexError.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const rbhost::Error &error) {
            RaiseKitError(error);
        } catch (const rbparquet::WriteError &error) {
            // A WriteError does not go through KindName: its word is given here, and it carries
            // its errno and path itself.
            RaisePackageError("write", error.what(), py::int_(error.systemError()),
                              py::str(error.path()));
        }
    });

    // Only the constructor runs without the GIL. Its arguments are already C++ strings by then and
    // it makes no Python object; the methods that build lists must keep the GIL.
    py::class_<rbpy::OpenDatabase>(module, "OpenDatabase")
        .def(py::init<const std::string &, const std::string &>(), py::arg("path"),
             py::arg("encoding"), py::call_guard<py::gil_scoped_release>())
        .def("tables", &rbpy::OpenDatabase::Tables)
        .def("column_kinds", &rbpy::OpenDatabase::ColumnKinds, py::arg("table"),
             py::arg("raw_dates"))
        .def_property_readonly("data_file", &rbpy::OpenDatabase::dataFile);

    // keep_alive ties the database (argument 2) to the reader being made (1), so Python cannot
    // free the database while a reader of it remains.
    py::class_<rbpy::TableReader>(module, "TableReader")
        .def(py::init([](const rbpy::OpenDatabase &database, size_t table, bool rawDates,
                         int currencyDecimals, std::optional<std::vector<size_t>> columns) {
                 // pybind11 takes ownership of the pointer returned. The braces fill the options
                 // by position, so their order matters.
                 return new rbpy::TableReader(database, table, {rawDates, currencyDecimals},
                                              std::move(columns));
             }),
             py::arg("database"), py::arg("table"), py::arg("raw_dates"),
             py::arg("currency_decimals"), py::arg("columns") = py::none(),
             py::keep_alive<1, 2>())
        .def("next_rows", &rbpy::TableReader::NextRows)
        .def("result", &rbpy::TableReader::Result);

    // Whole tables for DataFrames, on worker threads: requests are (table, columns or None).
    module.def(
        "read_frames",
        [](const rbpy::OpenDatabase &database,
           const std::vector<std::tuple<size_t, std::optional<std::vector<size_t>>>> &requests,
           bool rawDates, int currencyDecimals, size_t jobs, const py::object &null,
           const py::object &deliver) {
            // The tuples that pybind11 can convert become the named struct. From Python, (3, None)
            // asks for every column of table 3, while (3, []) asks for none of them.
            std::vector<rbpy::TableRequest> tables;
            for (const auto &[table, columns] : requests) tables.push_back({table, columns});
            // No call guard here: the GIL stays held on entry, because `null` and `deliver` are
            // Python objects that the calling thread uses.
            rbpy::ReadFrames(database, std::move(tables), {rawDates, currencyDecimals}, jobs,
                             null, deliver);
        },
        py::arg("database"), py::arg("requests"), py::arg("raw_dates"),
        py::arg("currency_decimals"), py::arg("jobs"), py::arg("null"), py::arg("deliver"));
    // WriteParquet releases the GIL itself around the streaming and needs it back to build its
    // dict, so a guard on the whole call would be wrong. The path and compression are C++ copies,
    // usable without the GIL.
    module.def(
        "write_parquet",
        [](const rbpy::OpenDatabase &database, size_t table, const std::string &path,
           const std::string &compression, bool rawDates, int currencyDecimals,
           std::optional<std::vector<size_t>> columns) {
            return rbpy::WriteParquet(database, table, path, compression,
                                      {rawDates, currencyDecimals}, std::move(columns));
        },
        py::arg("database"), py::arg("table"), py::arg("path"), py::arg("compression"),
        py::arg("raw_dates"), py::arg("currency_decimals"), py::arg("columns") = py::none());
}
