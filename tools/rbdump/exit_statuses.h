// What each exit code means, as rbdump --help lists it. README.md, docs/rbdump.md and the
// man page repeat this table word for word; a test compares all four.
#pragma once

#include <cstddef>
#include <iterator>

#include "failure.h"

namespace rbdump {

struct ExitStatus {
    ExitCode code;
    const char *meaning;
};

inline constexpr ExitStatus kExitStatuses[] = {
    {ExitCode::kSuccess, "success"},
    {ExitCode::kIncomplete,
     "the export is incomplete: a damaged record chain (the records before the damage are "
     "written), tables lost to a schema file that ends inside its catalog, columns past a "
     "table's first 200, lost currency digits, currency values that are not valid amounts, "
     "dates outside PostgreSQL's range written as NULL"},
    {ExitCode::kUsage,
     "usage: a bad option or argument, an unknown encoding, an unknown table, several tables "
     "for one CSV or TSV output, several databases in the folder"},
    {ExitCode::kNotFound,
     "file or folder not found, not a database file name, no database in the folder"},
    {ExitCode::kSchema, "the schema file is missing or cannot be opened"},
    {ExitCode::kNoTables,
     "no user table, the catalog cannot be read, or not an RBase 5000 database"},
    {ExitCode::kOutput, "the output could not be written"},
    {ExitCode::kLibrary,
     "librbfilter.so could not be loaded; for load, also the PostgreSQL client library "
     "libpq.so.5 (loaded only by load)"},
    {ExitCode::kConnection,
     "load: the PostgreSQL server could not be reached, or refused the login"},
    {ExitCode::kRead, "a database file could not be read (an I/O error, not damage)"},
};

// The status of a run that a signal ended, after the codes above.
inline constexpr const char *kSignalStatus = "128 + N";
inline constexpr const char *kSignalMeaning =
    "ended by signal N (SIGINT, SIGTERM, SIGHUP); no output file is left";

// Every code once, in order from 0, so that the help lists them all.
constexpr bool ListsEveryCodeInOrder() {
    for (size_t i = 0; i < std::size(kExitStatuses); ++i)
        if (static_cast<size_t>(kExitStatuses[i].code) != i) return false;
    return true;
}
static_assert(ListsEveryCodeInOrder());

}  // namespace rbdump
