// A database opened for Python: the kit's Database, with the filter library from beside the
// extension, and its tables as plain Python data.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

#include "rbhost/database.h"

namespace rbpy {

namespace py = pybind11;

class OpenDatabase {
public:
    OpenDatabase(const std::string &path, const std::string &encoding);

    // [(name, record_count, [(column name, type word, width), ...]), ...]
    py::list Tables() const;
    // The dtype names of table `table`'s columns as a read delivers them (KindName), from
    // the catalog alone: what an empty DataFrame of the table is made of.
    py::list ColumnKinds(size_t table, bool rawDates) const;
    const std::string &dataFile() const { return database_.paths().dataFile; }
    const rbhost::Database &database() const { return database_; }

private:
    rbhost::Database database_;
};

}  // namespace rbpy
