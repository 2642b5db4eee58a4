// The entry point SQLite derives from the file name rbfilter_sqlite.so: it registers the
// rbase module, the table-valued function rbase_tables and the function rbase_attach on the
// connection, all sharing one Lending. Nothing else of the library is visible to the
// loading program (exports.map).
#include <memory>
#include <new>

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "attach_function.h"
#include "lending.h"
#include "table_module.h"
#include "tables_function.h"

extern "C" int sqlite3_rbfiltersqlite_init(sqlite3 *db, char **error,
                                          const sqlite3_api_routines *api) noexcept {
    SQLITE_EXTENSION_INIT2(api);
    std::shared_ptr<rbsqlite::Lending> lending;
    try {
        lending = std::make_shared<rbsqlite::Lending>();
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    }
    int code = rbsqlite::RegisterTableModule(db, lending);
    if (code == SQLITE_OK) code = rbsqlite::RegisterTablesFunction(db, lending);
    if (code == SQLITE_OK) code = rbsqlite::RegisterAttachFunction(db, lending);
    if (code != SQLITE_OK && error != nullptr)
        *error = sqlite3_mprintf("rbfilter_sqlite: %s", sqlite3_errmsg(db));
    return code;
}
