// Database.to_parquet: one table streamed into a Parquet file by the writer rbdump uses,
// without the GIL, under a temporary name until the file is complete.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "python_values.h"

namespace rbpy {

namespace py = pybind11;

class OpenDatabase;

// Writes table `table` of `database` to `path` (only `columns`, positions in the table, when
// given) and returns TableSummary's dict with "written as null" notes. Fails with
// rbhost::Error, rbparquet::WriteError, or std::invalid_argument for a compression that
// is none of "zstd", "snappy", "none" or a choice of no columns.
py::dict WriteParquet(const OpenDatabase &database, size_t table, const std::string &path,
                      const std::string &compression, const ReadOptions &options,
                      std::optional<std::vector<size_t>> columns);

}  // namespace rbpy
