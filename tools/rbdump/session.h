// What every command starts from: the database opened with the common options, plus the
// table selection, the streaming of the chosen tables and the end-of-run report shared by
// the streaming commands.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "progress.h"
#include "rbhost/database.h"
#include "rbhost/database_path.h"
#include "workers.h"

namespace rbdump {

struct Session {
    explicit Session(const CommonOptions &options);

    bool quiet;
    unsigned jobs;  // --jobs; 0 = one per CPU
    rbhost::Database database;

    const std::vector<TableInfo> &catalog() const { return database.tables(); }
    const rbhost::DatabasePaths &paths() const { return database.paths(); }
};

struct DamagedTable {
    const TableInfo *table;  // in the session's catalog
    uint64_t recordsRead;
};

struct StreamReport {
    std::vector<uint64_t> records;      // per chosen table, the records streamed
    std::vector<DamagedTable> damaged;  // chosen tables whose record chain is damaged (SoAbort)
    // Chosen tables that declare more columns than the filter delivers, when cells streamed.
    std::vector<const TableInfo *> columnsLeftOut;
};

// The catalog positions of the tables named on the command line (matched ignoring case,
// by the name rbdump shows or the name the database stores), in catalog order; all of them
// when none is named. Fails with kUsage for a name the database does not have.
std::vector<size_t> SelectTables(const std::vector<TableInfo> &catalog,
                                 const std::vector<std::string> &names,
                                 const std::string &database);

// The order the workers take the chosen tables in: the largest first, so that the last
// table to finish is a small one; or catalog order, for outputs written in that order.
enum class HandOut { kLargestFirst, kCatalogOrder };

// The consumer of chosen table `slot` on worker `worker`, asked for on that worker's thread.
using ConsumerFor = std::function<rbhost::BatchConsumer &(size_t slot, size_t worker)>;

// The slots of the `chosen` tables in the order the workers are to take them.
std::vector<size_t> HandOutOrder(const Session &session, const std::vector<size_t> &chosen,
                                 HandOut order);

// Streams the `chosen` tables (catalog positions, ascending) on `workers` threads, each with
// a stream of its own that starts at the table it takes from `queue`, with the progress
// line, under `options`. `alongside` (when given) runs on the calling thread meanwhile and
// reports its failures to the queue. `columns` (when given) holds per chosen table the
// columns its stream delivers, in place of options.columns. Rethrows the failure of the
// lowest chosen table that failed, after every worker has ended.
StreamReport StreamTables(const Session &session, const std::vector<size_t> &chosen,
                          const rbhost::StreamOptions &options, size_t workers, SlotQueue &queue,
                          const ConsumerFor &consumerFor,
                          const std::function<void()> &alongside = {},
                          const std::vector<std::vector<size_t>> &columns = {});

// When the schema file ends or fails after the last table listed, says on stderr that the
// tables after it could not be read and returns kIncomplete; otherwise kSuccess. `done` is
// what happened to the tables before them ("listed", "exported").
ExitCode ReportLostTables(const Session &session, const char *done);

// Prints one line per problem the run met (lost tables among them) and returns the exit
// code they call for. `done` is what happened to the records ("exported", "counted").
ExitCode ReportProblems(const Session &session, const StreamReport &report, const ValueNotes &notes,
                        const char *done);

}  // namespace rbdump
