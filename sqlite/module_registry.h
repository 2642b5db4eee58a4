// Registering the extension's modules and functions with the connection's Lending as their
// client data: SQLite holds a shared reference for each and drops it when it lets them go.
#pragma once

#include <memory>
#include <string>

#include "lending.h"
#include "sqlite_api.h"

namespace rbsqlite {

int CreateModule(sqlite3 *db, const char *name, const sqlite3_module *module,
                 const std::shared_ptr<Lending> &lending);
int CreateFunction(sqlite3 *db, const char *name,
                   void (*function)(sqlite3_context *, int, sqlite3_value **),
                   const std::shared_ptr<Lending> &lending);

// A module of a read-only table with these methods; xCreate, xDestroy and xUpdate are
// left for a module that has them to set.
struct ScanMethods {
    decltype(sqlite3_module::xConnect) connect;
    decltype(sqlite3_module::xBestIndex) bestIndex;
    decltype(sqlite3_module::xDisconnect) disconnect;
    decltype(sqlite3_module::xOpen) open;
    decltype(sqlite3_module::xClose) close;
    decltype(sqlite3_module::xFilter) filter;
    decltype(sqlite3_module::xNext) next;
    decltype(sqlite3_module::xEof) eof;
    decltype(sqlite3_module::xColumn) column;
    decltype(sqlite3_module::xRowid) rowid;
};
sqlite3_module ScanModule(const ScanMethods &methods);

// An argument's text (empty for NULL), zero characters included.
inline std::string ValueText(sqlite3_value *value) {
    const unsigned char *text = sqlite3_value_text(value);
    return text != nullptr ? std::string(reinterpret_cast<const char *>(text),
                                         static_cast<size_t>(sqlite3_value_bytes(value)))
                           : std::string();
}

// The Lending of a module's client data or of a function's user data.
inline const std::shared_ptr<Lending> &LendingOf(void *data) {
    return *static_cast<std::shared_ptr<Lending> *>(data);
}

}  // namespace rbsqlite
