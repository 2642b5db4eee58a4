// The scan side of the bridge: a table streamed through the kit in batches of the columns a
// query uses, each batch shown to the C side as plain arrays, and the notes a scan ends with
// (damage, values not delivered as stored) in the kit's words.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <rbhost/open.h>
#include <rbhost/value_formatter.h>

#include "kit_bridge.h"
#include "kit_database.h"
#include "kit_errors.h"

using rbfdw::Guarded;

// A scan opens its own database, and rbfdw_scan_begin has the stream running before it returns the
// handle. The caller then repeats rbfdw_scan_next until it gets a view of no rows; only that last
// call gathers the damage and value notes, which are empty until then. The pointers in a view
// belong to the scan and hold until the next call that advances, restarts or ends it.
// rbfdw_scan_restart reads the same table and columns again from the start.
static_assert(RBFDW_VALUE_TEXT_MAX == rbhost::kValueTextMax);

struct RbfdwScan {
    RbfdwScan(const char *path, const rbhost::OpenOptions &open, const char *name,
              rbhost::StreamOptions chosen)
        : database(rbhost::Open(path, open)),
          stream(database),
          table(TableNamed(database, name)),
          options(std::move(chosen)) {}

    // Declared before `stream` and `table` because members are built in this order and both need
    // the open database; on destruction the stream goes before it.
    rbhost::Database database;
    rbhost::TableStream stream;
    size_t table;
    rbhost::StreamOptions options;
    rbhost::RowBatch batch;  // the batch the C side reads; the stream fills another meanwhile
    std::vector<RbfdwColumnView> views;
    uint64_t records = 0;
    std::string damage;
    // Set only along with `damage`, when the kit's note says the read was not complete.
    bool lost = false;
    std::vector<std::string> valueNotes;

    // Clears what the last run left, so that a rescan reports only its own count and notes.
    // `options` is kept as a member because each restart hands it to the stream again.
    void Begin() {
        records = 0;
        damage.clear();
        lost = false;
        valueNotes.clear();
        stream.Begin(table, options);
    }

    void Next(RbfdwBatchView *view) {
        if (!stream.Next(batch)) {
            Finish();
            *view = {0, 0, nullptr};
            return;
        }
        records += batch.rows;
        views.resize(batch.columns.size());
        // The views are filled anew for each batch, since stream.Next may leave other buffers in
        // `batch` and the old pointers would then dangle.
        for (size_t i = 0; i < batch.columns.size(); ++i) Show(batch.columns[i], views[i]);
        *view = {batch.rows, views.size(), views.data()};
    }

    // Called once the stream has no more batches, when its result covers the whole read. Value
    // notes are made whether or not there was damage.
    void Finish() {
        const rbhost::TableResult result = stream.result();
        const std::string &dataFile = database.paths().dataFile;
        if (result.damaged) {
            const rbhost::DamageNote note =
                rbhost::DescribeDamage(dataFile, stream.table(), result.records, "read");
            damage = note.message;
            lost = !note.complete;
        }
        valueNotes =
            rbhost::DescribeValueChanges(dataFile, stream.table(), result, "returned as null");
    }

    // The database may have changed since the query was planned: the table is found again.
    static size_t TableNamed(const rbhost::Database &database, const char *name) {
        const std::vector<rbhost::TableInfo> &tables = database.tables();
        for (size_t i = 0; i < tables.size(); ++i)
            if (tables[i].name == name) return i;
        // Thrown from the constructor's initializer list, so the database and stream already built
        // are destroyed, and Guarded reports RBFDW_NO_SUCH_TABLE.
        throw rbfdw::NoSuchTable(database.paths().dataFile + ": the database holds no table " +
                                 rbhost::Escaped(name));
    }

    // Sets every pointer whatever the column's type; `type` tells the reader which array to use.
    static void Show(const rbhost::ColumnValues &values, RbfdwColumnView &view) {
        view.type = rbfdw::BridgeType(values.type);
        view.nulls = values.nulls.data();
        view.integers = values.integers.data();
        view.seconds = values.seconds.data();
        view.reals = values.reals.data();
        view.doubles = values.doubles.data();
        view.currency = values.currency.data();
        view.text = values.text.view().data();
        view.offsets = values.offsets.data();
    }
};

extern "C" {

RbfdwScan *rbfdw_scan_begin(const char *database, const char *encoding, const char *table,
                            const size_t *columns, size_t columnCount, bool postgresDates,
                            RbfdwError *error) {
    RbfdwScan *scan = nullptr;
    const bool ok = Guarded(error, [&] {
        rbhost::OpenOptions open;
        open.encoding = encoding;
        rbhost::StreamOptions options;
        // A query such as count(*) uses no column but still needs the number of rows, so the cells
        // are passed over and the batches carry only their row counts.
        if (columnCount == 0)
            options.cells = rbhost::CellDelivery::kPassedOver;
        else
            options.columns.assign(columns, columns + columnCount);
        if (postgresDates) options.dates = rbhost::kPostgresDates;
        auto made = std::make_unique<RbfdwScan>(database, open, table, std::move(options));
        // Started while `made` still owns the scan, so a failure here frees it.
        made->Begin();
        scan = made.release();
    });
    return ok ? scan : nullptr;
}

void rbfdw_scan_end(RbfdwScan *scan) { delete scan; }

bool rbfdw_scan_restart(RbfdwScan *scan, RbfdwError *error) {
    return Guarded(error, [&] { scan->Begin(); });
}

bool rbfdw_scan_next(RbfdwScan *scan, RbfdwBatchView *batch, RbfdwError *error) {
    return Guarded(error, [&] { scan->Next(batch); });
}

uint64_t rbfdw_scan_records(const RbfdwScan *scan) { return scan->records; }

const char *rbfdw_scan_table_name(const RbfdwScan *scan) {
    return scan->database.tables()[scan->table].name.c_str();
}

const char *rbfdw_scan_column_name(const RbfdwScan *scan, size_t column) {
    return scan->stream.table().columns[column].name.c_str();
}

const char *rbfdw_scan_data_file(const RbfdwScan *scan) {
    return scan->database.paths().dataFile.c_str();
}

// Formats by the column's own picture, which Show does not put in a view.
size_t rbfdw_scan_picture_date(const RbfdwScan *scan, size_t column, int32_t julianDay, char *out) {
    return rbhost::FormatDate(julianDay, rbhost::DateStyle::kPicture,
                              scan->stream.table().columns[column].picture, out);
}

// An empty text means that no damage was found, or that the scan has not reached its end.
const char *rbfdw_scan_damage(const RbfdwScan *scan, bool *lost) {
    *lost = scan->lost;
    return scan->damage.c_str();
}

size_t rbfdw_scan_value_note_count(const RbfdwScan *scan) { return scan->valueNotes.size(); }

const char *rbfdw_scan_value_note(const RbfdwScan *scan, size_t i) {
    return scan->valueNotes[i].c_str();
}

}  // extern "C"
