// Whole tables read into the columns of DataFrames on worker threads: the workers stream
// and fill the numeric columns without the GIL (ParallelRead), and the thread that called,
// holding the GIL, makes the objects of the other columns (texts, dates, amounts) batch by
// batch while they stream on.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

#include "parallel_read.h"
#include "python_values.h"

namespace rbpy {

namespace py = pybind11;

class OpenDatabase;

// Reads the `requests`' tables of `database` on `jobs` workers (0: one per CPU, never more
// than the tables) and calls `deliver(columns, summary)` for each table in the order
// requested, as soon as it and every table before it are read. `columns` is a list of
// (kind, values, mask) per column: `kind` is "int32", "float64", "timedelta64[ns]" (numpy
// arrays; a null row holds 0 or NaT) or "object" (a numpy object array, `null` for a null
// row); `mask` is a numpy bool array, True for null. `summary` is ReadSummary's.
//
// A failure comes out as reading the tables one after the other would give it: the first
// table that fails, in the order requested, raises once every table before it has been
// delivered, whatever failed later or elsewhere; a table's own failures come in the order
// of its rows (a date out of range before a failed read further on). Whatever `deliver`
// raises ends the read at once.
void ReadFrames(const OpenDatabase &database, std::vector<TableRequest> requests,
                const ReadOptions &options, size_t jobs, const py::object &null,
                const py::object &deliver);

}  // namespace rbpy
