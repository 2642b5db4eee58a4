/* The wrapper's C side reaches the host kit only through these functions. Each one catches
 * every C++ exception and hands it back as an RbfdwError, so that nothing C++ throws reaches
 * PostgreSQL's frames; the C side raises the error with ereport from a frame of its own, once
 * the C++ frames have ended. No function here calls PostgreSQL (no palloc, no ereport): what
 * they allocate is the C++ heap's, and each handle has a function that frees it, which the C
 * side calls on every path, a memory context's reset callback included. */
#ifndef RBASE_FDW_KIT_BRIDGE_H
#define RBASE_FDW_KIT_BRIDGE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What went wrong, as the wrapper maps it to a SQLSTATE. */
typedef enum RbfdwErrorKind {
    RBFDW_OK = 0,
    RBFDW_NOT_FOUND,      /* no such file, or the other file of the pair is missing */
    RBFDW_NOT_A_DATABASE, /* the file holds no database the filter can read */
    RBFDW_IO_ERROR,       /* a read failed */
    RBFDW_BAD_ARGUMENT,   /* a name that is no database's, an unknown code page, ... */
    RBFDW_NO_SUCH_TABLE,  /* the database holds no table of the name asked for */
    RBFDW_LIBRARY,        /* librbfilter.so cannot be found or used */
    RBFDW_OUT_OF_MEMORY,
    RBFDW_INTERNAL
} RbfdwErrorKind;

/* Room for the kit's one-line messages, which name a file; a longer one is cut. */
#define RBFDW_MESSAGE_MAX 2048

typedef struct RbfdwError {
    RbfdwErrorKind kind;
    char message[RBFDW_MESSAGE_MAX];
} RbfdwError;

/* The kit's column types (rbfilter::ColumnType); a code outside them reads as text. */
typedef enum RbfdwColumnType {
    RBFDW_INTEGER,
    RBFDW_REAL,
    RBFDW_DOUBLE,
    RBFDW_DATE,
    RBFDW_TIME,
    RBFDW_CURRENCY,
    RBFDW_TEXT,
    RBFDW_NOTE
} RbfdwColumnType;

/* How date columns reach PostgreSQL: DATE, the Julian day number as INTEGER, or the text of
 * the column's own date picture. */
typedef enum RbfdwDates { RBFDW_DATES_ISO, RBFDW_DATES_RAW, RBFDW_DATES_PICTURE } RbfdwDates;

/* The database, its code page and the value options every statement and scan of a foreign
 * table is made with. */
typedef struct RbfdwSource {
    const char *database;
    const char *encoding;
    int currencyDecimals;
    RbfdwDates dates;
    bool keepNames; /* names as stored, not folded to lower case */
} RbfdwSource;

/* ---- An open database: its catalog. ---- */

typedef struct RbfdwDatabase RbfdwDatabase;

/* Opens the database, reading its catalog; null with `error` set on failure. */
RbfdwDatabase *rbfdw_open(const char *database, const char *encoding, RbfdwError *error);
void rbfdw_close(RbfdwDatabase *database);

/* The data file's path, and its size in bytes. */
const char *rbfdw_data_file(const RbfdwDatabase *database);
uint64_t rbfdw_data_file_size(const RbfdwDatabase *database);

/* The index of the table named `name` (as the kit lists it), or -1. */
long rbfdw_find_table(const RbfdwDatabase *database, const char *name);
uint32_t rbfdw_record_count(const RbfdwDatabase *database, size_t table);
size_t rbfdw_column_count(const RbfdwDatabase *database, size_t table);
RbfdwColumnType rbfdw_column_type(const RbfdwDatabase *database, size_t table, size_t column);
/* The column's name as the kit lists it. */
const char *rbfdw_column_name(const RbfdwDatabase *database, size_t table, size_t column);

/* The index of the table's column that a foreign table's column named `name` stands for: the
 * one whose PostgreSQL name (lower case unless `keepNames`, system column names renamed, as
 * IMPORT FOREIGN SCHEMA names it) is `name`, else the one whose listed name equals it ignoring
 * ASCII case; -1 when none does. */
long rbfdw_find_column(const RbfdwDatabase *database, size_t table, const char *name,
                       bool keepNames);

/* ---- IMPORT FOREIGN SCHEMA: one CREATE FOREIGN TABLE per user table. ---- */

typedef struct RbfdwStatements RbfdwStatements;

/* The statements that create every user table of the open database in `schema` of `server`,
 * with the names and types rbdump load gives them and the options of `source` (and
 * `onDamage`) on each; notes go with them (columns past the first 200, names changed). Null
 * with `error` set on failure. */
RbfdwStatements *rbfdw_import_statements(const RbfdwDatabase *database, const RbfdwSource *source,
                                         const char *onDamage, const char *server,
                                         const char *schema, RbfdwError *error);
void rbfdw_free_statements(RbfdwStatements *statements);
size_t rbfdw_statement_count(const RbfdwStatements *statements);
/* UTF-8, ending in a zero byte: statement i, and the PostgreSQL name of its table. */
const char *rbfdw_statement(const RbfdwStatements *statements, size_t i);
const char *rbfdw_statement_table(const RbfdwStatements *statements, size_t i);
size_t rbfdw_statement_note_count(const RbfdwStatements *statements);
const char *rbfdw_statement_note(const RbfdwStatements *statements, size_t i);

/* ---- A scan: one table's rows as batches. ---- */

/* One column of a batch: only the arrays of its type are set (the kit's ColumnValues). */
typedef struct RbfdwColumnView {
    RbfdwColumnType type;
    const uint8_t *nulls;    /* 1 = null */
    const int32_t *integers; /* Integer; Date: the Julian day number */
    const uint32_t *seconds; /* Time: seconds since midnight, 0 to 86400 */
    const float *reals;
    const double *doubles;
    const int64_t *currency; /* the whole number as stored; the scale is the options' */
    const char *text;        /* Text, Note: UTF-8, row i from offsets[i] to offsets[i + 1] */
    const uint32_t *offsets;
} RbfdwColumnView;

/* A batch, valid until the scan's next call. */
typedef struct RbfdwBatchView {
    size_t rows;
    size_t columnCount;
    const RbfdwColumnView *columns;
} RbfdwBatchView;

typedef struct RbfdwScan RbfdwScan;

/* Opens the database and begins the table named `table` (as the kit lists it), converting only
 * `columns` (indexes into the table's columns, in the order the batches are to hold them; none:
 * rows without cells). With `postgresDates`, dates outside PostgreSQL's range come as null and are
 * counted. */
RbfdwScan *rbfdw_scan_begin(const char *database, const char *encoding, const char *table,
                            const size_t *columns, size_t columnCount, bool postgresDates,
                            RbfdwError *error);
void rbfdw_scan_end(RbfdwScan *scan);
/* Starts the table again from its first record. */
bool rbfdw_scan_restart(RbfdwScan *scan, RbfdwError *error);
/* The next batch into `batch`; at the end `batch->rows` is 0. False with `error` set on
 * failure. */
bool rbfdw_scan_next(RbfdwScan *scan, RbfdwBatchView *batch, RbfdwError *error);
/* Records delivered so far. */
uint64_t rbfdw_scan_records(const RbfdwScan *scan);
/* The table's name as the kit lists it, the name of batch column `column`, and the data
 * file's path. */
const char *rbfdw_scan_table_name(const RbfdwScan *scan);
const char *rbfdw_scan_column_name(const RbfdwScan *scan, size_t column);
const char *rbfdw_scan_data_file(const RbfdwScan *scan);
/* The text of a date of batch column `column` in the column's own picture, at `out` (room
 * for RBFDW_VALUE_TEXT_MAX bytes); returns its length. */
#define RBFDW_VALUE_TEXT_MAX 64
size_t rbfdw_scan_picture_date(const RbfdwScan *scan, size_t column, int32_t julianDay, char *out);

/* Once rbfdw_scan_next has found the end: the damage note, empty when the table was read
 * whole; `lost` is true when records the catalog counts could not be read. */
const char *rbfdw_scan_damage(const RbfdwScan *scan, bool *lost);
/* The notes on values not delivered as stored (lost digits, invalid amounts, dates out of
 * range), one line each. */
size_t rbfdw_scan_value_note_count(const RbfdwScan *scan);
const char *rbfdw_scan_value_note(const RbfdwScan *scan, size_t i);

#ifdef __cplusplus
}
#endif

#endif
