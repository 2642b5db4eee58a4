// The names an output gives the tables and columns it writes. PostgreSQL's names are folded
// to lower case unless kept as stored. Names the output's own rules keep for themselves are
// renamed: SQLite's tables beginning with sqlite_, PostgreSQL's system columns (tableoid,
// xmin, cmin, xmax, cmax, ctid), and table names as file names.
// Every clash is resolved first-come: a name the output can hold keeps it, and a renamed
// one is claimed only after all of them, with the suffix _2, _3, ...
#pragma once

#include <string>
#include <vector>

#include "sql_schema.h"
#include "table_sink.h"

namespace rbdump {

enum class NameRules { kAsListed, kSqlite, kPostgresLowerCase, kPostgresAsStored };

NameRules NameRulesFor(SqlDialect dialect, const PostgresNaming &naming);

// One table's names in an output.
struct OutputNames {
    std::string table;
    std::vector<std::string> columns;
};

// The output names of `tables` under `rules`; `renames` gets one line per name changed, for
// the notes on standard error.
std::vector<OutputNames> NamesFor(const std::vector<const TableInfo *> &tables, NameRules rules,
                                  std::vector<std::string> &renames);

// `table` under its output names.
TableInfo Renamed(const TableInfo &table, const OutputNames &names);

// File names for `tables`: visible (never beginning with a dot), without folder separators
// or control characters, unique ignoring case, first-come.
std::vector<std::string> FileNamesFor(const std::vector<const TableInfo *> &tables);

// Prints the lines of `renames` as notes on standard error.
void NoteRenames(const std::string &database, const std::vector<std::string> &renames);

}  // namespace rbdump
