/* What the C files of rbase_fdw share: the options of a foreign table, the privilege rule
 * for naming a file, raising the bridge's errors, the guard that frees a bridge handle when
 * its memory context goes, and the callbacks the handler hands PostgreSQL. */
#ifndef RBASE_FDW_FDW_H
#define RBASE_FDW_FDW_H

/* The module is built with hidden symbols; what the server calls (the magic block, the
 * handler, the validator) is marked visible, as PostgreSQL's own builds do from version 16. */
#define PGDLLEXPORT __attribute__((visibility("default")))

#include "postgres.h"

#include "foreign/fdwapi.h"
#include "nodes/pg_list.h"
#include "utils/memutils.h"

#include "kit_bridge.h"

/* The options of a foreign table: its server's, then its own. */
typedef struct RbfdwOptions {
    char *database;
    char *table;
    char *encoding;
    int currencyDecimals;
    RbfdwDates dates;
    bool keepNames;
    bool damageIsError; /* on_damage 'error' */
} RbfdwOptions;

/* Defaults, then each option of `options` in turn; bad values are errors. */
void rbfdw_options_init(RbfdwOptions *out);
void rbfdw_options_apply(List *options, RbfdwOptions *out);
/* The options of foreign table `relid`, with its server's as defaults. */
void rbfdw_table_options(Oid relid, RbfdwOptions *out);
/* An ERROR unless `def` names an option that objects of `catalog` take. */
void rbfdw_require_known_option(const DefElem *def, Oid catalog);
/* The source a bridge call takes. */
RbfdwSource rbfdw_source(const RbfdwOptions *options);

/* Files are read with the server's permissions: only a role with the privileges of
 * pg_read_server_files (or a superuser) may name one. */
void rbfdw_require_file_access(void);

/* ereport of a bridge error, with the SQLSTATE of its kind. */
void rbfdw_raise(const RbfdwError *error) pg_attribute_noreturn();

/* Frees a bridge handle when the memory context it was made in is reset or deleted (an
 * error, a cancel), or earlier through rbfdw_guard_release. Made before the handle, so that
 * no allocation fails between the handle's birth and its guard. */
typedef struct RbfdwGuard {
    MemoryContextCallback callback;
    void *handle;
    void (*release)(void *handle);
} RbfdwGuard;

RbfdwGuard *rbfdw_guard_new(MemoryContext context, void (*release)(void *handle));
void rbfdw_guard_release(RbfdwGuard *guard);

/* The bridge's database opened under a guard in the current memory context. */
RbfdwDatabase *rbfdw_open_guarded(const RbfdwOptions *options, RbfdwGuard **guard);

/* The PostgreSQL type that a kit column reaches PostgreSQL as, and whether a declared type
 * can take it (text and varchar both take texts). */
Oid rbfdw_column_type_oid(RbfdwColumnType type, RbfdwDates dates);
bool rbfdw_type_fits(RbfdwColumnType type, RbfdwDates dates, Oid declared);

/* The callbacks. */
void rbfdw_get_rel_size(PlannerInfo *root, RelOptInfo *baserel, Oid foreigntableid);
void rbfdw_get_paths(PlannerInfo *root, RelOptInfo *baserel, Oid foreigntableid);
ForeignScan *rbfdw_get_plan(PlannerInfo *root, RelOptInfo *baserel, Oid foreigntableid,
                            ForeignPath *best_path, List *tlist, List *scan_clauses,
                            Plan *outer_plan);
void rbfdw_begin_scan(ForeignScanState *node, int eflags);
TupleTableSlot *rbfdw_iterate_scan(ForeignScanState *node);
void rbfdw_rescan(ForeignScanState *node);
void rbfdw_end_scan(ForeignScanState *node);
void rbfdw_explain_scan(ForeignScanState *node, struct ExplainState *es);
List *rbfdw_import_schema(ImportForeignSchemaStmt *stmt, Oid serverOid);

#endif
