// SELECT rbase_attach(path [, prefix [, option...]]) lends every user table of a database at
// once: one rbase virtual table per table that has columns, in the temp schema, named prefix
// plus the name rbdump's SQLite export gives the table. The options are the rbase module's
// ('encoding=CP850', 'dates=raw', ...). Answers the number of tables lent; on a failure
// none stays lent.
#pragma once

#include <memory>

#include "lending.h"
#include "sqlite_api.h"

namespace rbsqlite {

int RegisterAttachFunction(sqlite3 *db, const std::shared_ptr<Lending> &lending);

}  // namespace rbsqlite
