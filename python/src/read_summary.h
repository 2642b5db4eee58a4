// What a table's read tells the package's Python code once its rows are read: the records,
// the damage and the warnings, in rbdump's words.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "rbhost/batch.h"
#include "rbhost/table.h"

namespace rbpy {

namespace py = pybind11;

// {"records", "damaged", "damage_message", "damage_complete", "value_notes" (the warnings
// for lost currency digits and invalid amounts, one per column and kind),
// "columns_left_out" (the warning for the columns past the 200 read, or "")} of the read of
// `streamed` (the stream's table, projected to the columns read) of `listed` (the table as
// the database lists it, every column) in `dataFile`.
py::dict ReadSummary(const std::string &dataFile, const rbhost::TableInfo &listed,
                     const rbhost::TableInfo &streamed, const rbhost::TableResult &result);

}  // namespace rbpy
