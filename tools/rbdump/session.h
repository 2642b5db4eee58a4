// What every command starts from: the database opened with the common options, plus the
// choice of the tables it works on and the end-of-run report shared by the streaming
// commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common_options.h"
#include "failure.h"
#include "output_names.h"
#include "rbhost/database.h"
#include "rbhost/database_path.h"
#include "table_sink.h"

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

// What streaming the chosen tables met (StreamTables, workers.h).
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

// The tables a command works on, each as its stream describes it, with the names its
// output gives it.
struct ChosenTables {
    std::vector<size_t> positions;             // in the catalog, ascending
    std::vector<std::vector<size_t>> columns;  // per chosen table, the columns its stream
                                               // delivers (none = all)
    std::vector<TableInfo> tables;             // per chosen table, projected onto them
    std::vector<OutputNames> names;            // per chosen table, under the output's rules
    std::vector<std::string> renames;          // the names the rules changed, for NoteRenames

    // The tables, as the functions that take several tables take them.
    std::vector<const TableInfo *> list() const;
};

// The tables named on the command line (SelectTables), with the `columns` named among their
// columns (ChooseColumns; none = all) and their names under `rules`. The renames are left
// for the caller to note, so that it can refuse its outputs first with nothing said.
ChosenTables ChooseTables(const Session &session, const std::vector<std::string> &tables,
                          NameRules rules, const std::vector<std::string> &columns = {});

// When the schema file ends or fails after the last table listed, says on stderr that the
// tables after it could not be read and returns kIncomplete; otherwise kSuccess. `done` is
// what happened to the tables before them ("listed", "exported").
ExitCode ReportLostTables(const Session &session, const char *done);

// Adds the notes of a formatter to those of the formatters of the tables before, as one
// formatter that had seen their tables in order would have them.
void AddNotes(ValueNotes &into, const ValueNotes &from);

// Prints one line per problem the run met (lost tables among them) and returns the exit
// code they call for. `done` is what happened to the records ("exported", "counted").
ExitCode ReportProblems(const Session &session, const StreamReport &report, const ValueNotes &notes,
                        const char *done);

}  // namespace rbdump
