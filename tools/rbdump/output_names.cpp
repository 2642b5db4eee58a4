// Renames for SQLite, PostgreSQL and file names.
#include "output_names.h"

#include <strings.h>

#include <cstdio>

namespace rbdump {

namespace {

using rbhost::ResolveNames;
using rbhost::WantedName;

constexpr const char *kPostgresSystemColumns[] = {"tableoid", "xmin", "cmin",
                                                  "xmax",     "cmax", "ctid"};
constexpr char kSqlitePrefix[] = "sqlite_";

bool IsSqliteName(const std::string &name) {
    return strncasecmp(name.c_str(), kSqlitePrefix, sizeof kSqlitePrefix - 1) == 0;
}

// A table name SQLite keeps for itself, as wanted: "_" before it, claimed after the others.
WantedName SqliteTableName(const std::string &name) {
    if (IsSqliteName(name)) return {"_" + name, true};
    return {name, false};
}

// A column named like a PostgreSQL system column keeps its name as wanted, but the system
// names are taken before any column is named, so it gets a suffix.
std::vector<std::string> PostgresColumnNames(const TableInfo &table) {
    rbhost::UniqueNames taken;
    for (const char *system : kPostgresSystemColumns) taken.Claim(system, system);
    std::vector<WantedName> wanted;
    for (const Column &column : table.columns) {
        bool system = false;
        for (const char *name : kPostgresSystemColumns)
            system = system || strcasecmp(column.name.c_str(), name) == 0;
        wanted.push_back({column.name, system});
    }
    return ResolveNames(wanted, taken);
}

std::vector<std::string> ColumnNames(const TableInfo &table) {
    std::vector<std::string> names;
    for (const Column &column : table.columns) names.push_back(column.name);
    return names;
}

void NoteChanges(const std::string &what, const std::vector<std::string> &before,
                 const std::vector<std::string> &after, const std::string &why,
                 std::vector<std::string> &renames) {
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            renames.push_back(what + Escaped(before[i]) + " is written as " +
                              Escaped(after[i]) + " (" + why + ")");
}

}  // namespace

NameRules NameRulesFor(SqlDialect dialect) {
    return dialect == SqlDialect::kPostgres ? NameRules::kPostgres : NameRules::kSqlite;
}

std::vector<OutputNames> NamesFor(const std::vector<const TableInfo *> &tables, NameRules rules,
                                  std::vector<std::string> &renames) {
    std::vector<std::string> listed;
    std::vector<WantedName> wanted;
    for (const TableInfo *table : tables) {
        listed.push_back(table->name);
        wanted.push_back(rules == NameRules::kSqlite ? SqliteTableName(table->name)
                                                     : WantedName{table->name, false});
    }
    rbhost::UniqueNames taken;
    const std::vector<std::string> tableNames = ResolveNames(wanted, taken);
    NoteChanges("table ", listed, tableNames,
                "SQLite keeps names beginning with sqlite_ for itself", renames);
    std::vector<OutputNames> names;
    for (size_t i = 0; i < tables.size(); ++i) {
        OutputNames table{tableNames[i], ColumnNames(*tables[i])};
        if (rules == NameRules::kPostgres) {
            const std::vector<std::string> columns = PostgresColumnNames(*tables[i]);
            NoteChanges("column " + Escaped(table.table) + ".", table.columns, columns,
                        "PostgreSQL has a system column of that name", renames);
            table.columns = columns;
        }
        names.push_back(std::move(table));
    }
    return names;
}

TableInfo Renamed(const TableInfo &table, const OutputNames &names) {
    TableInfo renamed = table;
    renamed.name = names.table;
    for (size_t i = 0; i < renamed.columns.size() && i < names.columns.size(); ++i)
        renamed.columns[i].name = names.columns[i];
    return renamed;
}

namespace {

// A table name as a file name, and whether it had to change.
WantedName FileNameFor(const std::string &table) {
    std::string name = Printable(table);
    for (char &c : name)
        if (c == '/' || c == '\\' || c == '?') c = '_';
    if (name.front() == '.') name.front() = '_';
    return {name, name != table};
}

}  // namespace

std::vector<std::string> FileNamesFor(const std::vector<const TableInfo *> &tables) {
    std::vector<WantedName> wanted;
    for (const TableInfo *table : tables) wanted.push_back(FileNameFor(table->name));
    rbhost::UniqueNames taken;
    return ResolveNames(wanted, taken);
}

void NoteRenames(const std::string &database, const std::vector<std::string> &renames) {
    for (const std::string &line : renames)
        std::fprintf(stderr, "rbdump: %s: note: %s\n", database.c_str(), line.c_str());
}

}  // namespace rbdump
