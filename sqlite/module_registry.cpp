// Client data held by SQLite for the extension's modules and functions.
#include "module_registry.h"

#include <new>

namespace rbsqlite {

namespace {

void Release(void *data) { delete static_cast<std::shared_ptr<Lending> *>(data); }

}  // namespace

sqlite3_module ScanModule(const ScanMethods &methods) {
    sqlite3_module module{};
    module.iVersion = 1;
    module.xConnect = methods.connect;
    module.xBestIndex = methods.bestIndex;
    module.xDisconnect = methods.disconnect;
    module.xOpen = methods.open;
    module.xClose = methods.close;
    module.xFilter = methods.filter;
    module.xNext = methods.next;
    module.xEof = methods.eof;
    module.xColumn = methods.column;
    module.xRowid = methods.rowid;
    return module;
}

int CreateModule(sqlite3 *db, const char *name, const sqlite3_module *module,
                 const std::shared_ptr<Lending> &lending) {
    auto *held = new (std::nothrow) std::shared_ptr<Lending>(lending);
    if (held == nullptr) return SQLITE_NOMEM;
    // SQLite calls Release when the module goes, and when registering it fails.
    return sqlite3_create_module_v2(db, name, module, held, Release);
}

int CreateFunction(sqlite3 *db, const char *name,
                   void (*function)(sqlite3_context *, int, sqlite3_value **),
                   const std::shared_ptr<Lending> &lending) {
    auto *held = new (std::nothrow) std::shared_ptr<Lending>(lending);
    if (held == nullptr) return SQLITE_NOMEM;
    // Opening files from a view or trigger of an untrusted database is refused: DIRECTONLY.
    return sqlite3_create_function_v2(db, name, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, held,
                                      function, nullptr, nullptr, Release);
}

}  // namespace rbsqlite
