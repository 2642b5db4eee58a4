/* Running a scan: the bridge streams the table's used columns in batches, and each row of a
 * batch becomes a tuple of PostgreSQL values built here, in C frames only (palloc and the
 * encoding conversion may longjmp; no C++ frame is alive then). The scan's bridge handle lives
 * in a memory context of its own, whose reset callback frees it: a query that fails or is
 * cancelled mid-scan, which never reaches EndForeignScan, leaks neither memory nor the file
 * descriptors of the database. Interrupts are checked between batches. When the table ends,
 * damage is a WARNING (or, with on_damage 'error', an ERROR) in the kit's words, and so are
 * values not delivered as stored. */
#include "fdw.h"

#include "commands/explain.h"
#include "datatype/timestamp.h"
#include "executor/executor.h"
#include "mb/pg_wchar.h"
#include "miscadmin.h"
#include "utils/builtins.h"
#include "utils/date.h"
#include "utils/lsyscache.h"
#include "utils/numeric.h"
#include "utils/rel.h"

static const char kReplacement[] = "\xEF\xBF\xBD"; /* U+FFFD, for a zero character */

typedef struct RbfdwScanState {
    RbfdwOptions options;
    int columnCount;
    int *attnos;          /* per batch column, the attribute it fills */
    uint64 *nulsReplaced; /* per batch column, texts whose zero characters became U+FFFD */
    MemoryContext context;
    RbfdwGuard *guard; /* holds the RbfdwScan */
    RbfdwBatchView batch;
    size_t row;
    bool ended;
} RbfdwScanState;

static RbfdwScan *ScanOf(const RbfdwScanState *state) { return (RbfdwScan *)state->guard->handle; }

static void EndScanHandle(void *handle) { rbfdw_scan_end((RbfdwScan *)handle); }

void rbfdw_begin_scan(ForeignScanState *node, int eflags) {
    ForeignScan *plan = (ForeignScan *)node->ss.ps.plan;
    List *attnos = linitial(plan->fdw_private);
    List *columns = lsecond(plan->fdw_private);
    RbfdwScanState *state = palloc0(sizeof(RbfdwScanState));
    size_t *chosen;
    RbfdwError error;
    RbfdwScan *scan;
    ListCell *cell;
    int i = 0;

    rbfdw_table_options(RelationGetRelid(node->ss.ss_currentRelation), &state->options);
    state->columnCount = list_length(attnos);
    state->attnos = palloc0(sizeof(int) * (size_t)Max(state->columnCount, 1));
    state->nulsReplaced = palloc0(sizeof(uint64) * (size_t)Max(state->columnCount, 1));
    chosen = palloc0(sizeof(size_t) * (size_t)Max(state->columnCount, 1));
    foreach (cell, attnos) state->attnos[i++] = lfirst_int(cell);
    i = 0;
    foreach (cell, columns) chosen[i++] = (size_t)lfirst_int(cell);
    node->fdw_state = state;
    if (eflags & EXEC_FLAG_EXPLAIN_ONLY) return;

    state->context =
        AllocSetContextCreate(CurrentMemoryContext, "rbase_fdw scan", ALLOCSET_SMALL_SIZES);
    state->guard = rbfdw_guard_new(state->context, EndScanHandle);
    scan = rbfdw_scan_begin(state->options.database, state->options.encoding, state->options.table,
                            chosen, (size_t)state->columnCount,
                            state->options.dates == RBFDW_DATES_ISO, &error);
    if (scan == NULL) rbfdw_raise(&error);
    state->guard->handle = scan;
}

/* A text as a text datum in the database's encoding; zero characters, which PostgreSQL's
 * text cannot hold, become U+FFFD and are counted. */
static Datum TextDatum(RbfdwScanState *state, int column, const char *bytes, size_t size) {
    char *converted;
    if (memchr(bytes, '\0', size) != NULL) {
        StringInfoData replaced;
        initStringInfo(&replaced);
        for (size_t i = 0; i < size; ++i) {
            if (bytes[i] == '\0')
                appendBinaryStringInfo(&replaced, kReplacement, 3);
            else
                appendStringInfoChar(&replaced, bytes[i]);
        }
        ++state->nulsReplaced[column];
        bytes = replaced.data;
        size = (size_t)replaced.len;
    }
    if (GetDatabaseEncoding() == PG_UTF8)
        return PointerGetDatum(cstring_to_text_with_len(bytes, (int)size));
    converted = pg_any_to_server(bytes, (int)size, PG_UTF8);
    return PointerGetDatum(converted == bytes ? cstring_to_text_with_len(bytes, (int)size)
                                              : cstring_to_text(converted));
}

static Datum CellDatum(RbfdwScanState *state, int column, const RbfdwColumnView *view, size_t row) {
    switch (view->type) {
        case RBFDW_INTEGER: return Int32GetDatum(view->integers[row]);
        case RBFDW_REAL: return Float4GetDatum(view->reals[row]);
        case RBFDW_DOUBLE: return Float8GetDatum(view->doubles[row]);
        case RBFDW_DATE:
            if (state->options.dates == RBFDW_DATES_RAW) return Int32GetDatum(view->integers[row]);
            if (state->options.dates == RBFDW_DATES_PICTURE) {
                char text[RBFDW_VALUE_TEXT_MAX];
                size_t size = rbfdw_scan_picture_date(ScanOf(state), (size_t)column,
                                                      view->integers[row], text);
                return PointerGetDatum(cstring_to_text_with_len(text, (int)size));
            }
            return DateADTGetDatum((DateADT)(view->integers[row] - POSTGRES_EPOCH_JDATE));
        case RBFDW_TIME: return TimeADTGetDatum((TimeADT)view->seconds[row] * USECS_PER_SEC);
        case RBFDW_CURRENCY:
            return NumericGetDatum(
                int64_div_fast_to_numeric(view->currency[row], state->options.currencyDecimals));
        case RBFDW_TEXT:
        case RBFDW_NOTE: break;
    }
    return TextDatum(state, column, view->text + view->offsets[row],
                     view->offsets[row + 1] - view->offsets[row]);
}

/* The notes a table's end brings, in the kit's words: damage first (an ERROR with on_damage
 * 'error' when records were lost), then each column's values not delivered as stored. */
static void ReportEnd(RbfdwScanState *state) {
    RbfdwScan *scan = ScanOf(state);
    bool lost = false;
    const char *damage = rbfdw_scan_damage(scan, &lost);
    if (damage[0] != '\0') {
        if (lost && state->options.damageIsError)
            ereport(
                ERROR,
                (errcode(ERRCODE_DATA_CORRUPTED), errmsg("%s", damage),
                 errhint("With on_damage 'warning' the records before the damage are returned.")));
        ereport(lost ? WARNING : NOTICE, (errcode(ERRCODE_DATA_CORRUPTED), errmsg("%s", damage)));
    }
    for (size_t i = 0; i < rbfdw_scan_value_note_count(scan); ++i)
        ereport(WARNING, (errmsg("%s", rbfdw_scan_value_note(scan, i))));
}

static void ReportNuls(RbfdwScanState *state) {
    RbfdwScan *scan = ScanOf(state);
    for (int i = 0; i < state->columnCount; ++i)
        if (state->nulsReplaced[i] > 0)
            ereport(WARNING,
                    (errmsg("%s: note: %s.%s: " UINT64_FORMAT
                            " %s zero characters, which PostgreSQL's text cannot; "
                            "each is returned as U+FFFD",
                            rbfdw_scan_data_file(scan), rbfdw_scan_table_name(scan),
                            rbfdw_scan_column_name(scan, (size_t)i), state->nulsReplaced[i],
                            state->nulsReplaced[i] == 1 ? "value holds" : "values hold")));
}

/* Makes sure a batch with a row to give is at hand; false at the end of the table. */
static bool HaveRow(RbfdwScanState *state) {
    RbfdwError error;
    while (state->row >= state->batch.rows) {
        if (state->ended) return false;
        CHECK_FOR_INTERRUPTS();
        if (!rbfdw_scan_next(ScanOf(state), &state->batch, &error)) rbfdw_raise(&error);
        state->row = 0;
        if (state->batch.rows == 0) {
            state->ended = true;
            ReportEnd(state);
            ReportNuls(state);
            return false;
        }
    }
    return true;
}

TupleTableSlot *rbfdw_iterate_scan(ForeignScanState *node) {
    RbfdwScanState *state = node->fdw_state;
    TupleTableSlot *slot = node->ss.ss_ScanTupleSlot;
    ExecClearTuple(slot);
    if (!HaveRow(state)) return slot;
    memset(slot->tts_isnull, true, sizeof(bool) * (size_t)slot->tts_tupleDescriptor->natts);
    for (int i = 0; i < state->columnCount; ++i) {
        const RbfdwColumnView *view = &state->batch.columns[i];
        int at = state->attnos[i] - 1;
        if (view->nulls[state->row]) continue;
        slot->tts_values[at] = CellDatum(state, i, view, state->row);
        slot->tts_isnull[at] = false;
    }
    ++state->row;
    return ExecStoreVirtualTuple(slot);
}

void rbfdw_rescan(ForeignScanState *node) {
    RbfdwScanState *state = node->fdw_state;
    RbfdwError error;
    if (!rbfdw_scan_restart(ScanOf(state), &error)) rbfdw_raise(&error);
    state->batch.rows = 0;
    state->row = 0;
    state->ended = false;
    memset(state->nulsReplaced, 0, sizeof(uint64) * (size_t)Max(state->columnCount, 1));
}

void rbfdw_end_scan(ForeignScanState *node) {
    RbfdwScanState *state = node->fdw_state;
    if (state != NULL && state->context != NULL) MemoryContextDelete(state->context);
}

/* The database file and the table; the columns converted; with ANALYZE, the records read. */
void rbfdw_explain_scan(ForeignScanState *node, ExplainState *es) {
    RbfdwScanState *state = node->fdw_state;
    TupleDesc descriptor = RelationGetDescr(node->ss.ss_currentRelation);
    StringInfoData columns;
    initStringInfo(&columns);
    for (int i = 0; i < state->columnCount; ++i)
        appendStringInfo(
            &columns, "%s%s", i == 0 ? "" : ", ",
            quote_identifier(NameStr(TupleDescAttr(descriptor, state->attnos[i] - 1)->attname)));
    ExplainPropertyText("RBase Database", state->options.database, es);
    ExplainPropertyText("RBase Table", state->options.table, es);
    ExplainPropertyText("RBase Columns", state->columnCount > 0 ? columns.data : "(none)", es);
    if (es->analyze && state->guard != NULL && ScanOf(state) != NULL)
        ExplainPropertyUInteger("Records Read", NULL, rbfdw_scan_records(ScanOf(state)), es);
}
