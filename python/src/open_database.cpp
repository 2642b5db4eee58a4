// Opening a database for Python; the library is found beside the extension's own file.
#include "open_database.h"

#include <dlfcn.h>

#include "column_arrays.h"
#include "rbhost/open.h"

namespace rbpy {

namespace {

// Asks the loader which file holds this very function, which gives the extension's own path rather
// than that of the Python executable. When the loader cannot tell, the current directory stands
// in.
std::string ExtensionDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ExtensionDirectory), &info) == 0 ||
        info.dli_fname == nullptr)
        return ".";
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    // "/opt/x/ext.so" gives "/opt/x" and a bare "ext.so" gives ".". "/ext.so" gives an empty
    // string, which still works once "/librbfilter.so" is added.
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

}  // namespace

OpenDatabase::OpenDatabase(const std::string &path, const std::string &encoding)
    : database_(rbhost::Open(path, {encoding, ExtensionDirectory() + "/librbfilter.so"})) {}

py::list OpenDatabase::Tables() const {
    py::list tables;
    for (const rbhost::TableInfo &table : database_.tables()) {
        py::list columns;
        for (const rbhost::Column &column : table.columns)
            columns.append(py::make_tuple(column.name, rbhost::ColumnTypeName(column.type),
                                          column.width));
        tables.append(py::make_tuple(table.name, table.recordCount, columns));
    }
    return tables;
}

py::list OpenDatabase::ColumnKinds(size_t table, bool rawDates) const {
    py::list kinds;
    // at() checks the index, so a table out of range throws std::out_of_range, an IndexError in
    // Python.
    for (const rbhost::Column &column : database_.tables().at(table).columns)
        kinds.append(KindName(KindOf(column.type, rawDates)));
    return kinds;
}

}  // namespace rbpy
