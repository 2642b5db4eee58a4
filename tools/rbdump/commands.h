// The commands of rbdump. Each returns the exit code; failures a user can act on are
// thrown as Failure and turned into one message line by main.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common_options.h"
#include "failure.h"
#include "formats.h"
#include "sql_schema.h"
#include "table_sink.h"

namespace rbdump {

// The writers' options, and what else export is told.
struct ExportOptions : WriterOptions {
    Format format = Format::kCsv;
    std::string output;  // -o; empty = standard output
    ValueOptions values;
    std::vector<std::string> columns;  // --columns: only these, in this order; empty = all
};

enum class IfExists { kFail, kReplace, kAppend };

struct LoadOptions {
    std::string target;  // URI or key=value string, as psql takes them
    PostgresNaming names;  // --schema, --names
    IfExists ifExists = IfExists::kFail;
    bool oneTransaction = false;
    ValueOptions values;  // --currency-decimals
};

ExitCode RunTables(const CommonOptions &common, bool longForm);
ExitCode RunSchema(const CommonOptions &common, std::optional<SqlDialect> dialect,
                   const ValueOptions &values, const PostgresNaming &naming);
ExitCode RunExport(const CommonOptions &common, const ExportOptions &options);
ExitCode RunCount(const CommonOptions &common);
ExitCode RunLoad(const CommonOptions &common, const LoadOptions &options);

}  // namespace rbdump
