// Renames for SQLite and PostgreSQL.
#include "rbhost/engine_names.h"

#include <strings.h>

namespace rbhost {

namespace {

constexpr const char *kPostgresSystemColumns[] = {"tableoid", "xmin", "cmin",
                                                  "xmax",     "cmax", "ctid"};
constexpr char kSqlitePrefix[] = "sqlite_";

// ASCII letters only: all PostgreSQL folds in an unquoted name of a UTF-8 session.
std::string LowerCase(std::string name) {
    for (char &c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

bool IsSqliteName(const std::string &name) {
    return strncasecmp(name.c_str(), kSqlitePrefix, sizeof kSqlitePrefix - 1) == 0;
}

// A table name SQLite keeps for itself, as wanted: "_" before it, claimed after the others.
WantedName SqliteTableName(const std::string &name) {
    if (IsSqliteName(name)) return {"_" + name, true};
    return {name, false};
}

bool IsSystemColumn(const std::string &name) {
    for (const char *system : kPostgresSystemColumns)
        if (strcasecmp(name.c_str(), system) == 0) return true;
    return false;
}

// A column named like a PostgreSQL system column keeps its name as wanted, but the system
// names are taken before any column is named, so it gets a suffix. `columns` are the names
// as wanted (folded or not).
std::vector<std::string> PostgresColumnNames(const std::vector<std::string> &columns) {
    UniqueNames taken;
    for (const char *system : kPostgresSystemColumns) taken.Claim(system, system);
    std::vector<WantedName> wanted;
    for (const std::string &column : columns) wanted.push_back({column, IsSystemColumn(column)});
    return ResolveNames(wanted, taken);
}

std::vector<std::string> ColumnNames(const TableInfo &table, bool lowerCase) {
    std::vector<std::string> names;
    for (const Column &column : table.columns)
        names.push_back(lowerCase ? LowerCase(column.name) : column.name);
    return names;
}

// The reason a name differs from the one it wanted.
using RenameReason = const char *(*)(const std::string &wanted);

const char *SqliteTableReason(const std::string &) {
    return "SQLite keeps names beginning with sqlite_ for itself";
}

const char *FoldedReason(const std::string &) {
    return "another name is the same in lower case";
}

const char *PostgresColumnReason(const std::string &wanted) {
    return IsSystemColumn(wanted) ? "PostgreSQL has a system column of that name"
                                  : FoldedReason(wanted);
}

// Notes the names of `after` that differ from the name wanted (`wanted`: the listed name,
// or its folded form); the note shows the listed name.
void NoteChanges(const std::string &what, const std::vector<std::string> &listed,
                 const std::vector<std::string> &wanted, const std::vector<std::string> &after,
                 RenameReason why, std::vector<std::string> &renames) {
    for (size_t i = 0; i < listed.size(); ++i)
        if (wanted[i] != after[i])
            renames.push_back(what + Escaped(listed[i]) + " is written as " +
                              Escaped(after[i]) + " (" + why(wanted[i]) + ")");
}

}  // namespace

std::vector<OutputNames> NamesFor(const std::vector<const TableInfo *> &tables, NameRules rules,
                                  std::vector<std::string> &renames) {
    const bool lowerCase = rules == NameRules::kPostgresLowerCase;
    const bool postgres = lowerCase || rules == NameRules::kPostgresAsStored;
    std::vector<std::string> listed, folded;
    std::vector<WantedName> wanted;
    for (const TableInfo *table : tables) {
        listed.push_back(table->name);
        folded.push_back(lowerCase ? LowerCase(table->name) : table->name);
        wanted.push_back(rules == NameRules::kSqlite ? SqliteTableName(table->name)
                                                     : WantedName{folded.back(), false});
    }
    UniqueNames taken;
    const std::vector<std::string> tableNames = ResolveNames(wanted, taken);
    NoteChanges("table ", listed, folded, tableNames,
                rules == NameRules::kSqlite ? SqliteTableReason : FoldedReason, renames);
    std::vector<OutputNames> names;
    for (size_t i = 0; i < tables.size(); ++i) {
        OutputNames table{tableNames[i], ColumnNames(*tables[i], lowerCase)};
        if (postgres) {
            const std::vector<std::string> columns = PostgresColumnNames(table.columns);
            NoteChanges("column " + Escaped(table.table) + ".", ColumnNames(*tables[i], false),
                        table.columns, columns, PostgresColumnReason, renames);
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

}  // namespace rbhost
