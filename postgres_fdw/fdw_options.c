/* The options of rbase_fdw: which object takes which, their values, the validator that checks
 * them as CREATE and ALTER set them, and the privilege rule for naming a database file. A
 * server's options are defaults for its tables; a foreign table names its database and table.
 *
 *   database          a database's data file, schema file or folder (foreign tables)
 *   table             the table's name as the database lists it (foreign tables)
 *   encoding          the code page of texts and names, an iconv name (default CP437)
 *   currency_decimals where the point goes in a currency amount, 0 to 18 (default 2)
 *   dates             iso (DATE, the default), raw (the Julian day as INTEGER), picture (TEXT)
 *   names             lower (the default) or keep: how imported columns are named
 *   on_damage         warning (the default: the rows read and a WARNING) or error */
#include "fdw.h"

#include "access/reloptions.h"
#include "catalog/pg_authid.h"
#include "catalog/pg_foreign_server.h"
#include "catalog/pg_foreign_table.h"
#include "catalog/pg_type.h"
#include "commands/defrem.h"
#include "foreign/foreign.h"
#include "miscadmin.h"
#include "utils/acl.h"
#include "utils/builtins.h"
#include "utils/lsyscache.h"

typedef struct OptionRule {
    const char *name;
    bool onServer; /* also a server's option, as a default for its tables */
} OptionRule;

static const OptionRule kOptions[] = {
    {"database", false}, {"table", false}, {"encoding", true},  {"currency_decimals", true},
    {"dates", true},     {"names", true},  {"on_damage", true},
};

static const OptionRule *RuleOf(const char *name) {
    for (size_t i = 0; i < lengthof(kOptions); ++i)
        if (strcmp(kOptions[i].name, name) == 0) return &kOptions[i];
    return NULL;
}

static bool Takes(const OptionRule *rule, Oid catalog) {
    return catalog == ForeignTableRelationId ||
           (catalog == ForeignServerRelationId && rule->onServer);
}

static void BadValue(const DefElem *def, const char *valid) pg_attribute_noreturn();

static void BadValue(const DefElem *def, const char *valid) {
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("invalid value for option \"%s\": \"%s\"", def->defname,
                           defGetString((DefElem *)def)),
                    errhint("Valid values are %s.", valid)));
}

static int DecimalsOf(const DefElem *def) {
    const char *text = defGetString((DefElem *)def);
    char *end = NULL;
    long value;
    errno = 0;
    value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 18)
        BadValue(def, "the whole numbers 0 to 18");
    return (int)value;
}

void rbfdw_options_init(RbfdwOptions *out) {
    memset(out, 0, sizeof *out);
    out->encoding = "CP437";
    out->currencyDecimals = 2;
    out->dates = RBFDW_DATES_ISO;
}

static void Apply(const DefElem *def, RbfdwOptions *out) {
    const char *name = def->defname;
    const char *value = defGetString((DefElem *)def);
    if (strcmp(name, "database") == 0) {
        if (value[0] == '\0') BadValue(def, "the path of a database file or folder");
        out->database = pstrdup(value);
    } else if (strcmp(name, "table") == 0) {
        out->table = pstrdup(value);
    } else if (strcmp(name, "encoding") == 0) {
        if (value[0] == '\0')
            BadValue(def, "the names of 8-bit code pages iconv knows, such as CP850");
        out->encoding = pstrdup(value);
    } else if (strcmp(name, "currency_decimals") == 0) {
        out->currencyDecimals = DecimalsOf(def);
    } else if (strcmp(name, "dates") == 0) {
        if (strcmp(value, "iso") == 0)
            out->dates = RBFDW_DATES_ISO;
        else if (strcmp(value, "raw") == 0)
            out->dates = RBFDW_DATES_RAW;
        else if (strcmp(value, "picture") == 0)
            out->dates = RBFDW_DATES_PICTURE;
        else
            BadValue(def, "iso, raw and picture");
    } else if (strcmp(name, "names") == 0) {
        if (strcmp(value, "lower") != 0 && strcmp(value, "keep") != 0)
            BadValue(def, "lower and keep");
        out->keepNames = strcmp(value, "keep") == 0;
    } else if (strcmp(name, "on_damage") == 0) {
        if (strcmp(value, "warning") != 0 && strcmp(value, "error") != 0)
            BadValue(def, "warning and error");
        out->damageIsError = strcmp(value, "error") == 0;
    }
}

void rbfdw_options_apply(List *options, RbfdwOptions *out) {
    ListCell *cell;
    foreach (cell, options) Apply(lfirst_node(DefElem, cell), out);
}

void rbfdw_table_options(Oid relid, RbfdwOptions *out) {
    ForeignTable *table = GetForeignTable(relid);
    ForeignServer *server = GetForeignServer(table->serverid);
    rbfdw_options_init(out);
    rbfdw_options_apply(server->options, out);
    rbfdw_options_apply(table->options, out);
    if (out->database == NULL || out->table == NULL)
        ereport(ERROR,
                (errcode(ERRCODE_FDW_OPTION_NAME_NOT_FOUND),
                 errmsg("foreign table \"%s\" names no database and table", get_rel_name(relid))));
}

RbfdwSource rbfdw_source(const RbfdwOptions *options) {
    RbfdwSource source;
    source.database = options->database;
    source.encoding = options->encoding;
    source.currencyDecimals = options->currencyDecimals;
    source.dates = options->dates;
    source.keepNames = options->keepNames;
    return source;
}

void rbfdw_require_file_access(void) {
    if (!has_privs_of_role(GetUserId(), ROLE_PG_READ_SERVER_FILES))
        ereport(
            ERROR,
            (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
             errmsg("permission denied to name a database file for rbase_fdw"),
             errdetail(
                 "Only roles with privileges of the \"%s\" role may set the \"database\" option.",
                 "pg_read_server_files")));
}

static void ValidNames(Oid catalog, StringInfo names) {
    for (size_t i = 0; i < lengthof(kOptions); ++i)
        if (Takes(&kOptions[i], catalog))
            appendStringInfo(names, "%s%s", names->len > 0 ? ", " : "", kOptions[i].name);
}

void rbfdw_require_known_option(const DefElem *def, Oid catalog) {
    const OptionRule *rule = RuleOf(def->defname);
    StringInfoData names;
    if (rule != NULL && Takes(rule, catalog)) return;
    initStringInfo(&names);
    ValidNames(catalog, &names);
    ereport(ERROR,
            (errcode(ERRCODE_FDW_INVALID_OPTION_NAME), errmsg("invalid option \"%s\"", def->defname),
             names.len > 0 ? errhint("Valid options in this context are: %s", names.data)
                           : errhint("There are no valid options in this context.")));
}

PG_FUNCTION_INFO_V1(rbase_fdw_validator);

/* Every option of a server or foreign table is known there and has a valid value; a foreign
 * table names a database and a table; only a role that may read server files names one. */
PGDLLEXPORT Datum rbase_fdw_validator(PG_FUNCTION_ARGS) {
    List *options = untransformRelOptions(PG_GETARG_DATUM(0));
    Oid catalog = PG_GETARG_OID(1);
    RbfdwOptions parsed;
    ListCell *cell;
    rbfdw_options_init(&parsed);
    foreach (cell, options) {
        DefElem *def = lfirst_node(DefElem, cell);
        rbfdw_require_known_option(def, catalog);
        if (strcmp(def->defname, "database") == 0) rbfdw_require_file_access();
        Apply(def, &parsed);
    }
    if (catalog == ForeignTableRelationId && (parsed.database == NULL || parsed.table == NULL))
        ereport(
            ERROR,
            (errcode(ERRCODE_FDW_DYNAMIC_PARAMETER_VALUE_NEEDED),
             errmsg("an rbase_fdw foreign table needs the options \"database\" and \"table\"")));
    PG_RETURN_VOID();
}

Oid rbfdw_column_type_oid(RbfdwColumnType type, RbfdwDates dates) {
    switch (type) {
        case RBFDW_INTEGER: return INT4OID;
        case RBFDW_REAL: return FLOAT4OID;
        case RBFDW_DOUBLE: return FLOAT8OID;
        case RBFDW_DATE:
            return dates == RBFDW_DATES_RAW       ? INT4OID
                   : dates == RBFDW_DATES_PICTURE ? TEXTOID
                                                  : DATEOID;
        case RBFDW_TIME: return TIMEOID;
        case RBFDW_CURRENCY: return NUMERICOID;
        case RBFDW_TEXT:
        case RBFDW_NOTE: break;
    }
    return TEXTOID;
}

bool rbfdw_type_fits(RbfdwColumnType type, RbfdwDates dates, Oid declared) {
    Oid wanted = rbfdw_column_type_oid(type, dates);
    return declared == wanted || (wanted == TEXTOID && declared == VARCHAROID);
}
