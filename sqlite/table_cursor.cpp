// Streaming a lent table and turning its cells into SQLite values.
#include "table_cursor.h"

#include <cstring>
#include <string>

#include "boundary.h"

namespace rbsqlite {

namespace {

// A value's text form; none (length 0) is a NULL, as the export writes it.
void ResultText(sqlite3_context *context, const char *text, size_t length) {
    if (length == 0) return sqlite3_result_null(context);
    sqlite3_result_text64(context, text, length, SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A REAL the export stored comes back from its file without the sign of a zero: SQLite
// keeps a whole-valued real as an integer. The lent table gives the same value.
double AsStored(double value) { return value == 0 ? 0.0 : value; }

}  // namespace

TableCursor::TableCursor(LentTable &table)
    : sqlite3_vtab_cursor{}, table_(table), stream_(*table.database),
      formatter_(table.options.values) {}

void TableCursor::Start(const std::vector<size_t> &columns) {
    rbhost::StreamOptions options;
    options.columns = columns;
    if (columns.empty()) options.cells = rbhost::CellDelivery::kPassedOver;
    slots_.assign(table_.sqlTable.columns.size(), -1);
    for (size_t slot = 0; slot < columns.size(); ++slot)
        slots_[columns[slot]] = static_cast<int>(slot);
    stream_.Begin(table_.index, options);
    formatter_.BeginTable(stream_.table());
    batch_.rows = 0;
    row_ = 0;
    rowid_ = 1;
    atEnd_ = false;
    Settle();
}

void TableCursor::Advance() {
    ++row_;
    ++rowid_;
    Settle();
}

void TableCursor::Settle() {
    while (row_ >= batch_.rows) {
        if (!stream_.Next(batch_)) return Finish();
        row_ = 0;
    }
}

void TableCursor::Finish() {
    atEnd_ = true;
    const rbhost::TableResult result = stream_.result();
    const std::string &dataFile = table_.database->paths().dataFile;
    ScanNote note;
    note.recordsRead = result.records;
    bool loss = false;
    if (result.damaged) {
        const rbhost::DamageNote damage =
            rbhost::DescribeDamage(dataFile, table_.listed(), result.records, "read");
        note.notes.push_back(damage.message);
        loss = !damage.complete;
    }
    rbhost::TableInfo named = stream_.table();
    named.name = table_.sqlTable.name;
    for (std::string &line :
         rbhost::DescribeValueChanges(dataFile, named, result, "given as NULL")) {
        note.notes.push_back(std::move(line));
        loss = true;
    }
    std::string message;
    for (const std::string &line : note.notes) message += (message.empty() ? "" : "; ") + line;
    table_.lending->NoteScan(*table_.database, table_.listed().name, std::move(note));
    if (loss && table_.options.onDamage == OnDamage::kError)
        throw SqliteFailure(SQLITE_CORRUPT_VTAB, message);
}

// SQLite copies a text it is given with its length, and then, for every function that reads
// it as a C string (length(), like, substr...), grows its copy by a zero byte, which costs an
// allocation per row. A text handed over with its zero byte (length -1) is copied once, into
// the buffer the value keeps from row to row. Only a text without zero characters can go so;
// the others go with their length.
void TableCursor::ResultCellText(sqlite3_context *context, std::string_view text) {
    if (std::memchr(text.data(), 0, text.size()) != nullptr)
        return sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
    terminated_.assign(text);
    sqlite3_result_text(context, terminated_.c_str(), -1, SQLITE_TRANSIENT);
}

void TableCursor::Result(sqlite3_context *context, size_t column) {
    const int slot = column < slots_.size() ? slots_[column] : -1;
    if (slot < 0) return sqlite3_result_null(context);
    const rbhost::ColumnValues &values = batch_.columns[static_cast<size_t>(slot)];
    if (values.IsNull(row_)) return sqlite3_result_null(context);
    char text[rbhost::kValueTextMax];
    switch (values.type) {
        case rbhost::ColumnType::Integer:
            return sqlite3_result_int64(context, values.integers[row_]);
        case rbhost::ColumnType::Real:
            return sqlite3_result_double(context,
                                         AsStored(rbhost::RealAsShownDecimal(values.reals[row_])));
        case rbhost::ColumnType::Double:
            return sqlite3_result_double(context, AsStored(values.doubles[row_]));
        case rbhost::ColumnType::Date:
            if (table_.options.values.dates == rbhost::DateStyle::kRaw)
                return sqlite3_result_int64(context, values.integers[row_]);
            return ResultText(context, text,
                              formatter_.FormatDate(static_cast<size_t>(slot),
                                                    values.integers[row_], text));
        case rbhost::ColumnType::Time:
            return ResultText(context, text, rbhost::FormatTime(values.seconds[row_], text));
        case rbhost::ColumnType::Currency:
            return ResultText(context, text, formatter_.FormatCurrency(values.currency[row_], text));
        case rbhost::ColumnType::Text:
        case rbhost::ColumnType::Note:
        case rbhost::ColumnType::Other: return ResultCellText(context, values.Text(row_));
    }
    sqlite3_result_null(context);
}

}  // namespace rbsqlite
