// The names an engine's tables and columns get. PostgreSQL's names are folded to lower case
// unless kept as stored. Names an engine keeps for itself are renamed: SQLite's tables
// beginning with sqlite_, PostgreSQL's system columns (tableoid, xmin, cmin, xmax, cmax,
// ctid). Every clash is resolved first-come: a name the engine can hold keeps it, and a
// renamed one is claimed only after all of them, with the suffix _2, _3, ...
#pragma once

#include <string>
#include <vector>

#include "rbhost/table.h"

namespace rbhost {

enum class NameRules { kAsListed, kSqlite, kPostgresLowerCase, kPostgresAsStored };

// One table's names in an engine.
struct OutputNames {
    std::string table;
    std::vector<std::string> columns;
};

// The names of `tables` under `rules`; `renames` gets one line per name changed, saying
// which name became which and why.
std::vector<OutputNames> NamesFor(const std::vector<const TableInfo *> &tables, NameRules rules,
                                  std::vector<std::string> &renames);

// `table` under its engine names.
TableInfo Renamed(const TableInfo &table, const OutputNames &names);

}  // namespace rbhost
