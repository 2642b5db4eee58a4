// A database opened for Python: the kit's Database, with the filter library from beside the
// extension, and its tables as plain Python data.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "rbhost/database.h"

namespace rbpy {

namespace py = pybind11;

class OpenDatabase {
public:
    OpenDatabase(const std::string &path, const std::string &encoding);

    // [(name, record_count, [(column name, type word, width), ...]), ...]
    py::list Tables() const;
    const std::string &dataFile() const { return database_.paths().dataFile; }
    const rbhost::Database &database() const { return database_; }

private:
    rbhost::Database database_;
};

}  // namespace rbpy
