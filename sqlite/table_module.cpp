// The rbase module's methods. Each one runs its work through Guarded: nothing thrown reaches
// SQLite, and every object made is owned by the virtual table or the cursor SQLite holds,
// which xDisconnect and xClose delete.
#include "table_module.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "boundary.h"
#include "module_registry.h"
#include "lent_table.h"
#include "table_cursor.h"

namespace rbsqlite {

namespace {

// Carries SQLite's virtual table calls over to LentTable and TableCursor. Connecting parses the
// arguments, builds the table and declares its columns. For a query, the planner's column mask
// travels as a hex string from BestIndex to Filter, which starts the scan that the remaining
// cursor calls step through and read.
LentTable &TableOf(sqlite3_vtab *vtab) { return *static_cast<LentTable *>(vtab); }
TableCursor &CursorOf(sqlite3_vtab_cursor *cursor) { return *static_cast<TableCursor *>(cursor); }

int Connect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **vtab,
            char **error) {
    *vtab = nullptr;
    return Guarded(error, [&] {
        std::vector<std::string_view> arguments;
        // The first three arguments are the module, database and virtual table names; the user's
        // own begin at 3.
        for (int i = 3; i < argc; ++i) arguments.emplace_back(argv[i]);
        const std::shared_ptr<Lending> &lending = LendingOf(aux);
        auto table = std::make_unique<LentTable>(lending, ParseLendOptions(arguments));
        // Keeps the table from being used inside views and triggers.
        sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
        const int code = sqlite3_declare_vtab(db, table->declaration.c_str());
        // On this throw the unique_ptr still owns the table and frees it; SQLite gets the pointer
        // only after success.
        if (code != SQLITE_OK)
            throw SqliteFailure(code, std::string("rbase: ") + sqlite3_errmsg(db));
        *vtab = table.release();
        return SQLITE_OK;
    });
}

int Disconnect(sqlite3_vtab *vtab) {
    // sqlite3_vtab has no virtual destructor, so the delete must go through LentTable for its
    // database and Lending references to be dropped.
    delete &TableOf(vtab);
    return SQLITE_OK;
}

// Every plan is a full scan; the columns the query uses go to xFilter as colUsed in hex.
int BestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info) {
    return Guarded(&vtab->zErrMsg, [&] {
        const LentTable &table = TableOf(vtab);
        // Columns 0 and 2 give mask 5 and the string "5". It must come from SQLite's allocator,
        // because needToFreeIdxStr has SQLite free it.
        char *used = sqlite3_mprintf("%" PRIx64, static_cast<uint64_t>(info->colUsed));
        if (used == nullptr) return SQLITE_NOMEM;
        info->idxStr = used;
        info->needToFreeIdxStr = 1;
        info->estimatedRows = table.listed().recordCount;
        // The added 1 keeps the cost of an empty table above zero.
        info->estimatedCost = static_cast<double>(table.listed().recordCount) + 1;
        return SQLITE_OK;
    });
}

int Open(sqlite3_vtab *vtab, sqlite3_vtab_cursor **cursor) {
    *cursor = nullptr;
    return Guarded(&vtab->zErrMsg, [&] {
        *cursor = new TableCursor(TableOf(vtab));
        return SQLITE_OK;
    });
}

int Close(sqlite3_vtab_cursor *cursor) {
    delete &CursorOf(cursor);
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor *cursor, int, const char *idxStr, int, sqlite3_value **) {
    return Guarded(&cursor->pVtab->zErrMsg, [&] {
        // Without a string every bit is set, so all columns are converted.
        const uint64_t colUsed = idxStr != nullptr ? std::strtoull(idxStr, nullptr, 16) : ~0ULL;
        TableCursor &scan = CursorOf(cursor);
        // Start already settles on the first row, so an empty table is at its end here, and the
        // damage error of Finish can come from this call as well as from Next.
        scan.Start(ColumnsUsed(colUsed, TableOf(cursor->pVtab).sqlTable.columns.size()));
        return SQLITE_OK;
    });
}

int Next(sqlite3_vtab_cursor *cursor) {
    return Guarded(&cursor->pVtab->zErrMsg, [&] {
        CursorOf(cursor).Advance();
        return SQLITE_OK;
    });
}

int Eof(sqlite3_vtab_cursor *cursor) { return CursorOf(cursor).AtEnd() ? 1 : 0; }

int Column(sqlite3_vtab_cursor *cursor, sqlite3_context *context, int column) {
    return Guarded(&cursor->pVtab->zErrMsg, [&] {
        CursorOf(cursor).Result(context, static_cast<size_t>(column));
        return SQLITE_OK;
    });
}

int Rowid(sqlite3_vtab_cursor *cursor, sqlite3_int64 *rowid) {
    *rowid = CursorOf(cursor).Rowid();
    return SQLITE_OK;
}

// INSERT, UPDATE and DELETE: refused.
int Update(sqlite3_vtab *vtab, int, sqlite3_value **, sqlite3_int64 *) {
    // The return type is spelled out because a body that only throws would be deduced as void.
    return Guarded(&vtab->zErrMsg, [&]() -> int {
        const LentTable &table = TableOf(vtab);
        throw SqliteFailure(SQLITE_READONLY,
                            "rbase: " + table.sqlTable.name +
                                " is read-only: it is lent from the RBase database " +
                                table.database->paths().dataFile +
                                ", which the extension never writes");
    });
}

sqlite3_module MakeModule() {
    sqlite3_module module =
        ScanModule({Connect, BestIndex, Disconnect, Open, Close, Filter, Next, Eof, Column, Rowid});
    // Creating and reconnecting are the same work, as nothing is stored in the SQLite database for
    // the table beyond its own statement.
    module.xCreate = Connect;
    module.xDestroy = Disconnect;
    module.xUpdate = Update;
    return module;
}

// SQLite keeps the pointer to this structure rather than a copy, so it has to outlive every
// connection that registers it.
const sqlite3_module kModule = MakeModule();

}  // namespace

int RegisterTableModule(sqlite3 *db, const std::shared_ptr<Lending> &lending) {
    return CreateModule(db, "rbase", &kModule, lending);
}

}  // namespace rbsqlite
