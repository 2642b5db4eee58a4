// Opening the database of a lent table and describing its columns to SQLite.
#include "lent_table.h"

#include <strings.h>

#include <stdexcept>

#include <rbhost/engine_names.h>
#include <rbhost/sql_types.h>

namespace rbsqlite {

// Resolves a lent table when SQLite connects it. The constructor opens the database through the
// shared Lending, finds the table, renames it for SQLite and builds the declaration from the
// renamed copy; a failure throws, so no half-made table is left. ColumnsUsed serves each scan
// later, turning a query's column mask into table positions.
size_t FindTable(const std::vector<rbhost::TableInfo> &tables, const std::string &name,
                 const std::string &dataFile) {
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].name == name) return i;
    // Runs only after the whole list had no exact match, so of two names differing in case each
    // can still be reached as written.
    for (size_t i = 0; i < tables.size(); ++i)
        if (strcasecmp(tables[i].name.c_str(), name.c_str()) == 0 ||
            strcasecmp(tables[i].rawName.c_str(), name.c_str()) == 0)
            return i;
    std::string names;
    for (const rbhost::TableInfo &table : tables)
        names += (names.empty() ? "" : ", ") + rbhost::Escaped(table.name);
    throw std::invalid_argument("rbase: " + dataFile + ": no table named '" +
                                rbhost::Escaped(name) + "'; its tables are: " + names);
}

std::vector<size_t> ColumnsUsed(uint64_t colUsed, size_t columnCount) {
    std::vector<size_t> used;
    for (size_t column = 0; column < columnCount; ++column) {
        // Columns from 63 on share the top bit: with 70 columns and only column 65 used, 63 to 69
        // are all returned.
        const uint64_t bit = uint64_t{1} << (column < 63 ? column : 63);
        if ((colUsed & bit) != 0) used.push_back(column);
    }
    return used;
}

LentTable::LentTable(std::shared_ptr<Lending> lendingIn, LendOptions optionsIn)
    : sqlite3_vtab{}, lending(std::move(lendingIn)), options(std::move(optionsIn)) {
    database = lending->Open(options.path, options.encoding);
    // Must precede any use of listed(), which reads both database and index.
    index = FindTable(database->tables(), options.table, database->paths().dataFile);
    if (!rbhost::CanCreate(listed(), rbhost::SqlDialect::kSqlite))
        throw std::invalid_argument("rbase: " + database->paths().dataFile + ": table " +
                                    rbhost::Escaped(listed().name) +
                                    " has no columns, and SQLite holds no table without them");
    std::vector<std::string> renames;
    const std::vector<rbhost::OutputNames> names =
        rbhost::NamesFor({&listed()}, rbhost::NameRules::kSqlite, renames);
    sqlTable = rbhost::Renamed(listed(), names.front());
    declaration = rbhost::CreateTableStatement(sqlTable, rbhost::SqlDialect::kSqlite,
                                               options.values, "");
}

}  // namespace rbsqlite
