// A database opened for Python: its code page, the kit's Database and its tables as plain
// Python data. The filter library is loaded once per process from beside the extension.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "rbhost/code_page.h"
#include "rbhost/database.h"

namespace rbpy {

namespace py = pybind11;

class OpenDatabase {
public:
    OpenDatabase(const std::string &path, const std::string &encoding);

    // [(name, record_count, [(column name, type word, width), ...]), ...]
    py::list Tables() const;
    const std::string &dataFile() const { return database_->paths().dataFile; }
    const rbhost::Database &database() const { return *database_; }

private:
    std::unique_ptr<rbhost::CodePage> codePage_;
    std::unique_ptr<rbhost::Database> database_;
};

// librbfilter.so beside this extension, loaded at the first use.
const rbhost::FilterLibrary &Library();

}  // namespace rbpy
