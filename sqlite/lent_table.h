// One RBase table lent to SQLite: the virtual table the rbase module makes for each
// CREATE VIRTUAL TABLE ... USING rbase(...), with the database it reads, the table's place
// in it and its columns under the names and declared types rbdump's SQLite export gives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <rbhost/database.h>

#include "lend_options.h"
#include "lending.h"
#include "sqlite_api.h"

namespace rbsqlite {

struct LentTable : sqlite3_vtab {
    LentTable(std::shared_ptr<Lending> lending, LendOptions options);

    std::shared_ptr<Lending> lending;
    LendOptions options;
    std::shared_ptr<const rbhost::Database> database;
    size_t index = 0;             // in database->tables()
    rbhost::TableInfo sqlTable;   // the listed table under its SQLite names
    std::string declaration;      // CREATE TABLE for sqlite3_declare_vtab

    const rbhost::TableInfo &listed() const { return database->tables()[index]; }
};

// The position in `tables` of the table named `name`: the name rbdump shows, else that name
// or the stored one ignoring case. Throws std::invalid_argument naming the tables there are.
size_t FindTable(const std::vector<rbhost::TableInfo> &tables, const std::string &name,
                 const std::string &dataFile);

// The columns a query uses, from xBestIndex's colUsed: bit i for column i up to 62, bit 63
// for every column from the 64th on; in table order.
std::vector<size_t> ColumnsUsed(uint64_t colUsed, size_t columnCount);

}  // namespace rbsqlite
