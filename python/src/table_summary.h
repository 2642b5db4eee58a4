// What reading or writing a table came to, as the package's Python code takes it: the
// records, the damage and its words, the warnings for values not delivered as stored and
// for the columns past the 200 read.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "rbhost/batch.h"
#include "rbhost/table.h"

namespace rbpy {

namespace py = pybind11;

// {"records", "damaged", "damage_message", "damage_complete" (when damaged), "value_notes"
// (one warning per column and kind, saying the nulls were `givenAs`), "columns_left_out"
// (the warning, or "")}. `streamed` is the stream's table, `listed` the table as the
// database lists it, every column: a choice of columns leaves out what the table does.
py::dict TableSummary(const std::string &dataFile, const rbhost::TableInfo &streamed,
                      const rbhost::TableInfo &listed, const rbhost::TableResult &result,
                      const char *done, const char *givenAs);

}  // namespace rbpy
