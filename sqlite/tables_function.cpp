// The rbase_tables module: eponymous, with the hidden columns path and encoding as its
// arguments; the rows are made in xFilter from the catalog and the connection's scan notes.
#include "tables_function.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <rbhost/engine_names.h>
#include <rbhost/sql_types.h>

#include "boundary.h"
#include "module_registry.h"

namespace rbsqlite {

namespace {

// Lists a database's tables as rows, one per table, with declared columns, record counts and
// notes. The planner step turns equality on the hidden path and encoding columns into arguments
// and records in idxNum which were given. Filter then opens the database through the connection's
// Lending and builds every row at once, so stepping and reading afterwards touch only the cursor's
// own memory.
enum Field { kName, kColumns, kColumnCount, kRecords, kRecordsRead, kNotes, kPath, kEncoding };

// The columns stand in the order of Field, because SQLite refers to them by position. HIDDEN
// columns take the function's arguments, so rbase_tables('a', 'CP437') means path = 'a' AND
// encoding = 'CP437', and SELECT * leaves them out.
constexpr const char *kDeclaration =
    "CREATE TABLE x(name TEXT, columns TEXT, column_count INTEGER, records INTEGER, "
    "records_read INTEGER, notes TEXT, path HIDDEN, encoding HIDDEN)";

struct Row {
    std::string name;
    std::string columns;  // "NAME TYPE, ..." as the lent table declares them
    int64_t columnCount = 0;
    int64_t records = 0;
    // Unset until a scan of the table has reached its end on this connection, which is different
    // from a scan that read 0 records.
    std::optional<int64_t> recordsRead;
    std::string notes;  // one line each, empty when none
};

// Shares the Lending with the rbase module's tables, which is how their scan notes become visible
// here.
struct TablesVtab : sqlite3_vtab {
    explicit TablesVtab(std::shared_ptr<Lending> lendingIn)
        : sqlite3_vtab{}, lending(std::move(lendingIn)) {}
    std::shared_ptr<Lending> lending;
};

// Rows are copies, so the cursor does not keep the database open.
struct TablesCursor : sqlite3_vtab_cursor {
    TablesCursor() : sqlite3_vtab_cursor{} {}
    std::vector<Row> rows;
    size_t at = 0;
};

void AddNote(std::string &notes, const std::string &line) {
    notes += (notes.empty() ? "" : "\n") + line;
}

std::vector<Row> RowsOf(Lending &lending, const std::string &path, const std::string &encoding) {
    // Held for this call only: a database that no lent table uses is opened here and let go on
    // return.
    const std::shared_ptr<const rbhost::Database> database = lending.Open(path, encoding);
    const std::vector<rbhost::TableInfo> &tables = database->tables();
    std::vector<const rbhost::TableInfo *> listed;
    for (const rbhost::TableInfo &table : tables) listed.push_back(&table);
    std::vector<std::string> renames;
    // One call names all the tables, and names[i] belongs to tables[i] in the loop below.
    const std::vector<rbhost::OutputNames> names =
        rbhost::NamesFor(listed, rbhost::NameRules::kSqlite, renames);
    std::vector<Row> rows;
    for (size_t i = 0; i < tables.size(); ++i) {
        const rbhost::TableInfo &table = tables[i];
        Row row;
        row.name = names[i].table;
        // Two columns give text such as "ID INTEGER, CITY TEXT".
        for (size_t c = 0; c < table.columns.size(); ++c)
            row.columns += (c == 0 ? "" : ", ") + names[i].columns[c] + " " +
                           rbhost::SqlType(table.columns[c], rbhost::SqlDialect::kSqlite, {});
        row.columnCount = static_cast<int64_t>(table.columns.size());
        row.records = table.recordCount;
        // The same test that makes LentTable's constructor throw, so a table that cannot be lent
        // is still listed, with the reason.
        if (!rbhost::CanCreate(table, rbhost::SqlDialect::kSqlite))
            AddNote(row.notes, "not lent: the table has no columns, and SQLite holds no table "
                               "without them");
        if (rbhost::ColumnsLeftOut(table) > 0)
            AddNote(row.notes, rbhost::ColumnsLeftOutText(table, "lent"));
        // Looked up by the listed name, which TableCursor::Finish stores under, and not by the
        // SQLite name in row.name.
        if (const std::optional<ScanNote> scan = lending.ScanOf(*database, table.name)) {
            row.recordsRead = static_cast<int64_t>(scan->recordsRead);
            for (const std::string &line : scan->notes) AddNote(row.notes, line);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int Connect(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **vtab,
            char **error) {
    *vtab = nullptr;
    return Guarded(error, [&] {
        auto table = std::make_unique<TablesVtab>(LendingOf(aux));
        sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
        const int code = sqlite3_declare_vtab(db, kDeclaration);
        // Returned rather than thrown; the unique_ptr frees the table on the way out.
        if (code != SQLITE_OK) return code;
        *vtab = table.release();
        return SQLITE_OK;
    });
}

int Disconnect(sqlite3_vtab *vtab) {
    delete static_cast<TablesVtab *>(vtab);
    return SQLITE_OK;
}

// idxNum bit 0: the path is given (argument 1); bit 1: the encoding (argument 2). A plan
// without the path is made dear, and xFilter refuses it should SQLite take it.
int BestIndex(sqlite3_vtab *, sqlite3_index_info *info) {
    // Positions in aConstraint, or -1 while none is found; of several usable ones on the same
    // column the last is kept.
    int path = -1, encoding = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &constraint = info->aConstraint[i];
        if (constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        // An unusable constraint depends on a value not available in this plan, such as a column
        // of a table joined later.
        if (!constraint.usable) continue;
        if (constraint.iColumn == kPath) path = i;
        if (constraint.iColumn == kEncoding) encoding = i;
    }
    info->idxNum = 0;
    int next = 1;
    // The order fixes the argument places: with both given, path gets argvIndex 1, encoding 2, and
    // idxNum is 3. With encoding alone idxNum is 2, which Filter refuses.
    for (const auto &[constraint, bit] : {std::pair{path, 1}, std::pair{encoding, 2}}) {
        if (constraint < 0) continue;
        info->aConstraintUsage[constraint].argvIndex = next++;
        // Tells SQLite not to test the equality again; Column gives NULL for path and encoding, so
        // a second test would drop the rows.
        info->aConstraintUsage[constraint].omit = 1;
        info->idxNum |= bit;
    }
    // The gap steers the planner, in a join, to an order in which the path is already known.
    info->estimatedCost = path >= 0 ? 10 : 1e12;
    return SQLITE_OK;
}

int Open(sqlite3_vtab *vtab, sqlite3_vtab_cursor **cursor) {
    *cursor = nullptr;
    return Guarded(&vtab->zErrMsg, [&] {
        *cursor = new TablesCursor();
        return SQLITE_OK;
    });
}

int Close(sqlite3_vtab_cursor *cursor) {
    delete static_cast<TablesCursor *>(cursor);
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor *cursor, int idxNum, const char *, int argc,
           sqlite3_value **argv) {
    return Guarded(&cursor->pVtab->zErrMsg, [&] {
        auto &scan = *static_cast<TablesCursor *>(cursor);
        // SQLite may filter one cursor repeatedly, as in the inner loop of a join. Clearing first
        // also leaves the cursor empty if the opening throws.
        scan.rows.clear();
        scan.at = 0;
        if ((idxNum & 1) == 0 || argc < 1)
            throw SqliteFailure(SQLITE_ERROR,
                                "rbase_tables: name the database: SELECT * FROM "
                                "rbase_tables('path/to/DB2.RBF')");
        // argvIndex 1 and 2 arrive as argv[0] and argv[1]. The default matches that of
        // LendOptions, so both modules share one open database when no encoding is named.
        const std::string encoding = (idxNum & 2) != 0 && argc > 1 ? ValueText(argv[1]) : "CP437";
        scan.rows = RowsOf(*static_cast<TablesVtab *>(cursor->pVtab)->lending, ValueText(argv[0]),
                           encoding);
        return SQLITE_OK;
    });
}

int Next(sqlite3_vtab_cursor *cursor) {
    ++static_cast<TablesCursor *>(cursor)->at;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor *cursor) {
    const auto &scan = *static_cast<TablesCursor *>(cursor);
    // With no rows this is true straight after Filter.
    return scan.at >= scan.rows.size() ? 1 : 0;
}

void ResultText(sqlite3_context *context, const std::string &text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, since the rows can be replaced by the next
    // Filter.
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int Column(sqlite3_vtab_cursor *cursor, sqlite3_context *context, int column) {
    // Valid only while Eof gives 0, as the index is not checked here.
    const Row &row = static_cast<TablesCursor *>(cursor)->rows[static_cast<TablesCursor *>(
                                                                   cursor)->at];
    switch (column) {
        case kName: ResultText(context, row.name); break;
        case kColumns: ResultText(context, row.columns); break;
        case kColumnCount: sqlite3_result_int64(context, row.columnCount); break;
        case kRecords: sqlite3_result_int64(context, row.records); break;
        case kRecordsRead:
            // NULL says that no full scan has been noted yet.
            if (row.recordsRead) sqlite3_result_int64(context, *row.recordsRead);
            else sqlite3_result_null(context);
            break;
        case kNotes:
            if (row.notes.empty()) sqlite3_result_null(context);
            else ResultText(context, row.notes);
            break;
        // Reached for path and encoding, whose values are not kept in the rows.
        default: sqlite3_result_null(context); break;
    }
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor *cursor, sqlite3_int64 *rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<TablesCursor *>(cursor)->at) + 1;
    return SQLITE_OK;
}

// No xCreate: eponymous only, never made by CREATE VIRTUAL TABLE.
const sqlite3_module kModule =
    ScanModule({Connect, BestIndex, Disconnect, Open, Close, Filter, Next, Eof, Column, Rowid});

}  // namespace

// The Lending passed here must be the one given to the rbase module, or records_read and the scan
// notes would stay empty.
int RegisterTablesFunction(sqlite3 *db, const std::shared_ptr<Lending> &lending) {
    return CreateModule(db, "rbase_tables", &kModule, lending);
}

}  // namespace rbsqlite
