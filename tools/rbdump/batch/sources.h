// The databases a batch works on: the SOURCE arguments and the lines of --from, each a
// database (either of its files) or a folder, walked recursively for every pair of a data
// file and its schema sibling, names matched ignoring case as rbdump matches them.
#pragma once

#include <string>
#include <vector>

namespace rbdump::batch {

struct FoundDatabase {
    std::string dataFile;
    std::string schemaFile;
    std::string output;  // its output folder, relative to OUTDIR (output_plan.h)
};

// The databases of `sources` and of the file `from` (one path a line, "-" for standard
// input; empty = none), in the order given, each folder's in name order. Fails with
// kUsage for a source that is neither a folder nor a database's file.
std::vector<FoundDatabase> FindDatabases(const std::vector<std::string> &sources,
                                         const std::string &from);

}  // namespace rbdump::batch
