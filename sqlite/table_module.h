// The rbase module: CREATE VIRTUAL TABLE t USING rbase(path, table [, options]) lends one
// RBase table, read-only, with column projection through colUsed.
#pragma once

#include <memory>

#include "lending.h"
#include "sqlite_api.h"

namespace rbsqlite {

// Registers the module "rbase" on `db`, sharing `lending`. Returns an SQLite result code.
int RegisterTableModule(sqlite3 *db, const std::shared_ptr<Lending> &lending);

}  // namespace rbsqlite
