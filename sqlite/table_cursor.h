// A scan of a lent table: its own stream on the table's database, the batch it holds, and
// the values of the current row as SQLite results, exactly as rbdump's SQLite export stores
// them. Each cursor streams on its own, so any number may be open on one table or database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <rbhost/batch.h>
#include <rbhost/database.h>
#include <rbhost/value_formatter.h>

#include "lent_table.h"
#include "sqlite_api.h"

namespace rbsqlite {

class TableCursor : public sqlite3_vtab_cursor {
public:
    explicit TableCursor(LentTable &table);

    // Starts a scan that converts only `columns` (table positions, ascending).
    void Start(const std::vector<size_t> &columns);
    // Steps to the next row. At the end of a scan keeps its note for rbase_tables and, when
    // the table asks for it, throws SqliteFailure(SQLITE_CORRUPT_VTAB) with the note.
    void Advance();
    bool AtEnd() const { return atEnd_; }
    int64_t Rowid() const { return rowid_; }
    // The current row's value of table column `column` (NULL for a column not converted).
    void Result(sqlite3_context *context, size_t column);

private:
    // Takes the next batch when the row is past the one held; at the end, Finish.
    void Settle();
    void Finish();
    void ResultCellText(sqlite3_context *context, std::string_view text);

    LentTable &table_;
    rbhost::TableStream stream_;
    rbhost::RowBatch batch_;
    rbhost::ValueFormatter formatter_;
    std::vector<int> slots_;  // per table column, its batch column or -1
    size_t row_ = 0;
    int64_t rowid_ = 0;
    bool atEnd_ = true;
    std::string terminated_;  // the current text with its zero byte, for SQLite to copy
};

}  // namespace rbsqlite
