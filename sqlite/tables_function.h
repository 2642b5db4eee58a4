// rbase_tables(path [, encoding]): a table-valued function listing a database's user tables
// with their SQLite names, columns and declared types, the catalog's record counts and,
// once a table has been scanned to its end on this connection, the records read and the
// notes of that scan (damage, values not given as stored). Tables SQLite cannot hold (no
// columns) are listed with a note, as are columns past a table's first 200.
#pragma once

#include <memory>

#include "lending.h"
#include "sqlite_api.h"

namespace rbsqlite {

int RegisterTablesFunction(sqlite3 *db, const std::shared_ptr<Lending> &lending);

}  // namespace rbsqlite
