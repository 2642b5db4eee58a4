// The names an output gives the tables and columns it writes: the engines' name rules come
// from the kit (rbhost/engine_names.h); the options pick them. Table names as file names
// are made here. Every clash is resolved first-come: a name the output can hold keeps it,
// and a renamed one is claimed only after all of them, with the suffix _2, _3, ...
#pragma once

#include <string>
#include <vector>

#include "rbhost/engine_names.h"
#include "sql_schema.h"
#include "table_sink.h"

namespace rbdump {

using rbhost::NameRules;
using rbhost::NamesFor;
using rbhost::OutputNames;
using rbhost::Renamed;

// The rules of `dialect` under --names.
NameRules NameRulesFor(SqlDialect dialect, const PostgresNaming &naming);

// File names for `tables`: visible (never beginning with a dot), without folder separators
// or control characters, unique ignoring case, first-come.
std::vector<std::string> FileNamesFor(const std::vector<const TableInfo *> &tables);

// Prints the lines of `renames` as notes on standard error.
void NoteRenames(const std::string &database, const std::vector<std::string> &renames);

}  // namespace rbdump
