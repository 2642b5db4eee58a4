// rbdump batch: many databases, each exported (or loaded) by a child process of its own
// with budgets, a status record per database, and a rerun that skips what is complete.
#pragma once

#include <string>
#include <vector>

#include "child_runner.h"
#include "failure.h"

namespace rbdump::batch {

struct BatchOptions {
    std::vector<std::string> sources;  // SOURCE...
    std::string from;                  // --from: a file of paths, "-" for stdin; empty = none
    std::string outdir;                // -o
    std::vector<std::string> statusFiles;  // --status, besides OUTDIR/status.jsonl
    std::string load;                  // --load URI; empty: export
    // The options of the child that shape its outputs, as it takes them ("-f", "csv",
    // "--encoding", "CP850", ...); a rerun with other ones redoes every database.
    std::vector<std::string> shaping;
    std::string library;               // --library, passed on
    unsigned jobs = 1;                 // children at once
    unsigned tableJobs = 1;            // --jobs of each child
    Budgets budgets;
    bool failFast = false;
    bool sync = false;                 // --sync: outputs and records fsync'd as each ends
    bool quiet = false;
};

ExitCode RunBatch(const BatchOptions &options);

}  // namespace rbdump::batch
