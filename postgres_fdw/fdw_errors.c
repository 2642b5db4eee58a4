/* The bridge's errors raised as PostgreSQL errors, each kind with its SQLSTATE, and the guard
 * that ties a bridge handle's life to a memory context. Both run in C frames only: the bridge
 * call that failed has returned before rbfdw_raise longjmps. */
#include "fdw.h"

static int SqlstateOf(RbfdwErrorKind kind) {
    switch (kind) {
        case RBFDW_NOT_FOUND: return ERRCODE_UNDEFINED_FILE;
        case RBFDW_NOT_A_DATABASE: return ERRCODE_DATA_CORRUPTED;
        case RBFDW_IO_ERROR: return ERRCODE_IO_ERROR;
        case RBFDW_BAD_ARGUMENT: return ERRCODE_INVALID_PARAMETER_VALUE;
        case RBFDW_NO_SUCH_TABLE: return ERRCODE_FDW_TABLE_NOT_FOUND;
        case RBFDW_LIBRARY: return ERRCODE_CONFIG_FILE_ERROR;
        case RBFDW_OUT_OF_MEMORY: return ERRCODE_OUT_OF_MEMORY;
        case RBFDW_OK:
        case RBFDW_INTERNAL: break;
    }
    return ERRCODE_INTERNAL_ERROR;
}

void rbfdw_raise(const RbfdwError *error) {
    ereport(ERROR, (errcode(SqlstateOf(error->kind)), errmsg("%s", error->message)));
    pg_unreachable();
}

static void GuardCallback(void *arg) { rbfdw_guard_release((RbfdwGuard *)arg); }

RbfdwGuard *rbfdw_guard_new(MemoryContext context, void (*release)(void *handle)) {
    RbfdwGuard *guard = MemoryContextAllocZero(context, sizeof(RbfdwGuard));
    guard->release = release;
    guard->callback.func = GuardCallback;
    guard->callback.arg = guard;
    MemoryContextRegisterResetCallback(context, &guard->callback);
    return guard;
}

void rbfdw_guard_release(RbfdwGuard *guard) {
    void *handle = guard->handle;
    guard->handle = NULL;
    if (handle != NULL) guard->release(handle);
}

static void CloseDatabase(void *handle) { rbfdw_close((RbfdwDatabase *)handle); }

RbfdwDatabase *rbfdw_open_guarded(const RbfdwOptions *options, RbfdwGuard **guard) {
    RbfdwError error;
    RbfdwDatabase *database;
    *guard = rbfdw_guard_new(CurrentMemoryContext, CloseDatabase);
    database = rbfdw_open(options->database, options->encoding, &error);
    if (database == NULL) rbfdw_raise(&error);
    (*guard)->handle = database;
    return database;
}
