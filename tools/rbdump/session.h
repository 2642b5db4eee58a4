// What every command starts from: the code page, the database's two files and the loaded
// filter, plus the table list and the end-of-run report shared by the streaming commands.
#pragma once

#include <string>
#include <vector>

#include "code_page.h"
#include "commands.h"
#include "database_path.h"
#include "filter_library.h"
#include "filter_stream.h"

namespace rbdump {

struct Session {
    explicit Session(const CommonOptions &options);

    CodePage codePage;
    DatabasePaths paths;
    FilterLibrary library;
    bool quiet;

    std::vector<TableInfo> Catalog() const;
};

// The catalog positions of the tables named on the command line (matched ignoring case,
// by the name rbdump shows or the name the database stores), in catalog order; all of them
// when none is named. Fails with kUsage for a name the database does not have.
std::vector<size_t> SelectTables(const std::vector<TableInfo> &catalog,
                                 const std::vector<std::string> &names,
                                 const std::string &database);

// Prints one line per problem the run met and returns the exit code they call for. `done`
// is what happened to the records ("exported", "counted").
ExitCode ReportProblems(const Session &session, const StreamReport &report, const ValueNotes &notes,
                        const char *done);

}  // namespace rbdump
