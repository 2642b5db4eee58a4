/* IMPORT FOREIGN SCHEMA rbase FROM SERVER s INTO local OPTIONS (database '...', ...): one
 * CREATE FOREIGN TABLE per user table of the database, with the names and types rbdump load
 * gives it. The statement's options never reach the validator, and the file is read before
 * the generated statements are validated, so the privilege rule is checked first here.
 * PostgreSQL applies LIMIT TO and EXCEPT to the tables' PostgreSQL names. */
#include "fdw.h"

#include "catalog/pg_foreign_table.h"
#include "foreign/foreign.h"
#include "mb/pg_wchar.h"

/* A database has one schema, which IMPORT FOREIGN SCHEMA names so. */
static const char kRemoteSchema[] = "rbase";

static void FreeStatements(void *handle) { rbfdw_free_statements((RbfdwStatements *)handle); }

static char *InServerEncoding(const char *utf8) {
    return pstrdup(pg_any_to_server(utf8, (int)strlen(utf8), PG_UTF8));
}

List *rbfdw_import_schema(ImportForeignSchemaStmt *stmt, Oid serverOid) {
    ForeignServer *server;
    RbfdwOptions options;
    RbfdwSource source;
    RbfdwGuard *databaseGuard;
    RbfdwGuard *statementsGuard;
    RbfdwDatabase *database;
    RbfdwStatements *statements;
    RbfdwError error;
    List *commands = NIL;
    ListCell *cell;

    rbfdw_require_file_access();
    if (strcmp(stmt->remote_schema, kRemoteSchema) != 0)
        ereport(ERROR,
                (errcode(ERRCODE_FDW_SCHEMA_NOT_FOUND),
                 errmsg("rbase_fdw imports schema \"%s\", not \"%s\"", kRemoteSchema,
                        stmt->remote_schema),
                 errdetail("A database's user tables form the one schema \"%s\".", kRemoteSchema)));
    foreach (cell, stmt->options) {
        DefElem *def = lfirst_node(DefElem, cell);
        if (strcmp(def->defname, "table") == 0)
            ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_OPTION_NAME),
                            errmsg("IMPORT FOREIGN SCHEMA imports every table; the option "
                                   "\"table\" is for one foreign table"),
                            errhint("Name the tables with LIMIT TO.")));
        rbfdw_require_known_option(def, ForeignTableRelationId);
    }
    server = GetForeignServer(serverOid);
    rbfdw_options_init(&options);
    rbfdw_options_apply(server->options, &options);
    rbfdw_options_apply(stmt->options, &options);
    if (options.database == NULL)
        ereport(ERROR, (errcode(ERRCODE_FDW_DYNAMIC_PARAMETER_VALUE_NEEDED),
                        errmsg("IMPORT FOREIGN SCHEMA needs the option \"database\"")));

    database = rbfdw_open_guarded(&options, &databaseGuard);
    source = rbfdw_source(&options);
    statementsGuard = rbfdw_guard_new(CurrentMemoryContext, FreeStatements);
    statements =
        rbfdw_import_statements(database, &source, options.damageIsError ? "error" : "warning",
                                server->servername, stmt->local_schema, &error);
    if (statements == NULL) rbfdw_raise(&error);
    statementsGuard->handle = statements;
    for (size_t i = 0; i < rbfdw_statement_note_count(statements); ++i)
        ereport(WARNING, (errmsg("%s", InServerEncoding(rbfdw_statement_note(statements, i)))));
    for (size_t i = 0; i < rbfdw_statement_count(statements); ++i)
        commands = lappend(commands, InServerEncoding(rbfdw_statement(statements, i)));
    rbfdw_guard_release(statementsGuard);
    rbfdw_guard_release(databaseGuard);
    return commands;
}
