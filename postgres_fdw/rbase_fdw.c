/* rbase_fdw: PostgreSQL reads the tables of a database in place. The handler hands the
 * server the callbacks of the other files: planning (fdw_plan.c), scanning and EXPLAIN
 * (fdw_scan.c), IMPORT FOREIGN SCHEMA (fdw_import.c); the validator is in fdw_options.c.
 * A foreign table is read-only: a statement that would write one is refused as it is planned. */
#include "fdw.h"

#include "fmgr.h"
#include "parser/parsetree.h"
#include "utils/lsyscache.h"
#include "utils/rel.h"

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(rbase_fdw_handler);

static List *RefuseModify(PlannerInfo *root, ModifyTable *plan, Index resultRelation,
                          int subplanIndex) {
    RangeTblEntry *entry = planner_rt_fetch(resultRelation, root);
    (void)plan;
    (void)subplanIndex;
    ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                    errmsg("foreign table \"%s\" is read-only", get_rel_name(entry->relid)),
                    errdetail("rbase_fdw reads database files and never writes them.")));
    return NIL;
}

static int NotUpdatable(Relation relation) {
    (void)relation;
    return 0;
}

PGDLLEXPORT Datum rbase_fdw_handler(PG_FUNCTION_ARGS) {
    FdwRoutine *routine = makeNode(FdwRoutine);
    (void)fcinfo;
    routine->GetForeignRelSize = rbfdw_get_rel_size;
    routine->GetForeignPaths = rbfdw_get_paths;
    routine->GetForeignPlan = rbfdw_get_plan;
    routine->BeginForeignScan = rbfdw_begin_scan;
    routine->IterateForeignScan = rbfdw_iterate_scan;
    routine->ReScanForeignScan = rbfdw_rescan;
    routine->EndForeignScan = rbfdw_end_scan;
    routine->ExplainForeignScan = rbfdw_explain_scan;
    routine->ImportForeignSchema = rbfdw_import_schema;
    routine->PlanForeignModify = RefuseModify;
    routine->IsForeignRelUpdatable = NotUpdatable;
    PG_RETURN_POINTER(routine);
}
