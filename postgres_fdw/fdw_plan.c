/* Planning a scan: the catalog's record count is the row estimate and the data file's size
 * the cost; each column of the foreign table is matched to the database's column it stands
 * for (its type checked), and only those the query uses (in its target list or its quals)
 * are handed to the scan, which converts nothing else. */
#include "fdw.h"

#include <math.h>

#include "access/sysattr.h"
#include "access/table.h"
#include "nodes/makefuncs.h"
#include "optimizer/cost.h"
#include "optimizer/optimizer.h"
#include "optimizer/pathnode.h"
#include "optimizer/planmain.h"
#include "optimizer/restrictinfo.h"
#include "utils/builtins.h"
#include "utils/lsyscache.h"
#include "utils/rel.h"

/* What planning found out, for the paths and the plan. */
typedef struct RbfdwPlanState {
    double pages;
    List *attnos;  /* the attribute numbers the query uses, in the order the scan delivers them */
    List *columns; /* the database column of each */
} RbfdwPlanState;

/* The attributes the query reads: those of the target list and of the quals; a whole-row
 * reference reads every one. */
static Bitmapset *UsedAttributes(RelOptInfo *baserel) {
    Bitmapset *used = NULL;
    ListCell *cell;
    pull_varattnos((Node *)baserel->reltarget->exprs, baserel->relid, &used);
    foreach (cell, baserel->baserestrictinfo)
        pull_varattnos((Node *)lfirst_node(RestrictInfo, cell)->clause, baserel->relid, &used);
    return used;
}

/* The database column behind attribute `attribute` of `relation`, its type checked. */
static long ColumnOf(RbfdwDatabase *database, long table, const RbfdwOptions *options,
                     Relation relation, Form_pg_attribute attribute) {
    const char *name = NameStr(attribute->attname);
    long column = rbfdw_find_column(database, (size_t)table, name, options->keepNames);
    RbfdwColumnType type;
    if (column < 0)
        ereport(
            ERROR,
            (errcode(ERRCODE_FDW_COLUMN_NAME_NOT_FOUND),
             errmsg("column \"%s\" of foreign table \"%s\" is not a column of table %s of %s", name,
                    RelationGetRelationName(relation), options->table, rbfdw_data_file(database))));
    type = rbfdw_column_type(database, (size_t)table, (size_t)column);
    if (!rbfdw_type_fits(type, options->dates, attribute->atttypid))
        ereport(
            ERROR,
            (errcode(ERRCODE_FDW_INVALID_DATA_TYPE),
             errmsg("column \"%s\" of foreign table \"%s\" is %s, which cannot hold column %s of "
                    "table %s",
                    name, RelationGetRelationName(relation), format_type_be(attribute->atttypid),
                    rbfdw_column_name(database, (size_t)table, (size_t)column), options->table),
             errhint("Declare it as %s.",
                     format_type_be(rbfdw_column_type_oid(type, options->dates)))));
    return column;
}

void rbfdw_get_rel_size(PlannerInfo *root, RelOptInfo *baserel, Oid foreigntableid) {
    RbfdwPlanState *state = palloc0(sizeof(RbfdwPlanState));
    RbfdwOptions options;
    RbfdwGuard *guard;
    RbfdwDatabase *database;
    Relation relation;
    Bitmapset *used;
    bool everyColumn;
    long table;
    double records;
    TupleDesc descriptor;

    rbfdw_table_options(foreigntableid, &options);
    database = rbfdw_open_guarded(&options, &guard);
    table = rbfdw_find_table(database, options.table);
    if (table < 0)
        ereport(ERROR, (errcode(ERRCODE_FDW_TABLE_NOT_FOUND),
                        errmsg("%s: the database holds no table %s", rbfdw_data_file(database),
                               options.table)));

    used = UsedAttributes(baserel);
    everyColumn = bms_is_member(0 - FirstLowInvalidHeapAttributeNumber, used);
    relation = table_open(foreigntableid, NoLock);
    descriptor = RelationGetDescr(relation);
    for (int i = 0; i < descriptor->natts; ++i) {
        Form_pg_attribute attribute = TupleDescAttr(descriptor, i);
        long column;
        if (attribute->attisdropped) continue;
        column = ColumnOf(database, table, &options, relation, attribute);
        if (everyColumn ||
            bms_is_member(attribute->attnum - FirstLowInvalidHeapAttributeNumber, used)) {
            state->attnos = lappend_int(state->attnos, attribute->attnum);
            state->columns = lappend_int(state->columns, (int)column);
        }
    }
    table_close(relation, NoLock);

    records = rbfdw_record_count(database, (size_t)table);
    state->pages = Max(1.0, ceil((double)rbfdw_data_file_size(database) / BLCKSZ));
    rbfdw_guard_release(guard);

    baserel->tuples = records;
    baserel->rows = clamp_row_est(
        records * clauselist_selectivity(root, baserel->baserestrictinfo, 0, JOIN_INNER, NULL));
    baserel->fdw_private = state;
}

/* One path: reading the whole data file once, every record through the quals. */
void rbfdw_get_paths(PlannerInfo *root, RelOptInfo *baserel, Oid foreigntableid) {
    const RbfdwPlanState *state = baserel->fdw_private;
    Cost startup = baserel->baserestrictcost.startup;
    Cost run = seq_page_cost * state->pages +
               (cpu_tuple_cost + baserel->baserestrictcost.per_tuple) * baserel->tuples;
    (void)foreigntableid;
    add_path(baserel, (Path *)create_foreignscan_path(root, baserel, NULL, baserel->rows, startup,
                                                      startup + run, NIL, NULL, NULL, NIL));
}

ForeignScan *rbfdw_get_plan(PlannerInfo *root, RelOptInfo *baserel, Oid foreigntableid,
                            ForeignPath *best_path, List *tlist, List *scan_clauses,
                            Plan *outer_plan) {
    const RbfdwPlanState *state = baserel->fdw_private;
    (void)root;
    (void)foreigntableid;
    (void)best_path;
    scan_clauses = extract_actual_clauses(scan_clauses, false);
    return make_foreignscan(tlist, scan_clauses, baserel->relid, NIL,
                            list_make2(state->attnos, state->columns), NIL, NIL, outer_plan);
}
