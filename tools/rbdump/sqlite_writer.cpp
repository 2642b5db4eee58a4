// SQLite output through the SQLite library: one transaction for the whole export, prepared
// INSERTs per table reused for every record, typed columns and real NULLs. The file has no
// journal: it is a temporary file that replaces the target only when complete.
#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "column_plan.h"
#include "failure.h"
#include "format_writer.h"

namespace rbdump {

namespace {

// How a column's values are bound: whole numbers (integers, raw dates) as integers, reals
// as the double of their shown decimal, doubles as they are, texts as texts, and other
// formatted values (dates, times, currency) as their text.
enum class SqliteForm : uint8_t { kInteger, kReal, kDouble, kText, kFormatted };

// Rows go in by groups through a statement of that many rows: each step of a statement
// opens its cursor and statement transaction and closes them again, which cost as much as
// the row itself when every step inserted one. Fewer rows for a table so wide that a group
// would take more parameters than SQLite allows.
constexpr size_t kRowsPerInsert = 32;

// Turns SQLite's memory statistics off before the library initialises, once per process:
// kept, they take one global mutex at every allocation and free, which the writers of
// several files at once (one per worker) spend most of their time waiting on.
void InitialiseSqlite() {
    static const int initialised = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize();
    }();
    (void)initialised;
}

class SqliteWriter final : public FormatWriter {
public:
    SqliteWriter(const std::string &path, const std::string &shownName, ValueFormatter &values)
        : shownName_(shownName), values_(values) {
        InitialiseSqlite();
        // One thread at a time uses the connection: it needs no mutex of its own, which
        // every call would take and give back.
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            FailSqlite(message);
        }
        Execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;");
    }

    ~SqliteWriter() override {
        FinalizeInserts();
        sqlite3_close(db_);
    }

    void BeginTable(const TableInfo &table) override {
        writable_ = CanCreate(table, SqlDialect::kSqlite);
        if (!writable_) return;
        Execute(CreateTableStatement(table, SqlDialect::kSqlite, values_.options(), ""));
        columns_ = table.columns.size();
        const auto parameters =
            static_cast<size_t>(sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
        groupRows_ = std::clamp<size_t>(parameters / columns_, 1, kRowsPerInsert);
        insertRow_ = Prepare(table, 1);
        if (groupRows_ > 1) insertGroup_ = Prepare(table, groupRows_);
        formatted_.resize(groupRows_ * columns_ * kValueTextMax);
    }

    // Whole groups of the batch, then its last rows one by one: the values bound refer to
    // the batch, so no statement's rows reach into the next batch.
    void Rows(const rbhost::RowBatch &batch) override {
        if (!writable_) return;
        const bool rawDates = values_.options().dates == DateStyle::kRaw;
        const auto &columns = plan_.For(batch, [rawDates](ValueKind kind) {
            switch (kind) {
                case ValueKind::kInteger: return SqliteForm::kInteger;
                case ValueKind::kReal: return SqliteForm::kReal;
                case ValueKind::kDouble: return SqliteForm::kDouble;
                case ValueKind::kText: return SqliteForm::kText;
                case ValueKind::kDate:
                    return rawDates ? SqliteForm::kInteger : SqliteForm::kFormatted;
                case ValueKind::kTime:
                case ValueKind::kCurrency: break;
            }
            return SqliteForm::kFormatted;
        });
        size_t row = 0;
        if (insertGroup_ != nullptr)
            for (; row + groupRows_ <= batch.rows; row += groupRows_)
                Insert(insertGroup_, columns, row, groupRows_);
        for (; row < batch.rows; ++row) Insert(insertRow_, columns, row, 1);
    }

    void EndTable(const rbhost::TableResult &) override { FinalizeInserts(); }

    void Finish() override {
        Execute("COMMIT;");
        if (sqlite3_close(db_) != SQLITE_OK) FailSqlite(sqlite3_errmsg(db_));
        db_ = nullptr;
    }

private:
    [[noreturn]] void FailSqlite(const std::string &message) const {
        Fail(ExitCode::kOutput, shownName_ + ": SQLite: " + message);
    }

    void Execute(const std::string &sql) {
        char *error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return;
        // Copied into a string before sqlite3_free releases the buffer it may come from.
        const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        FailSqlite(message);
    }

    // INSERT INTO "table" VALUES (?, ...), ... with `rows` rows.
    sqlite3_stmt *Prepare(const TableInfo &table, size_t rows) {
        std::string values = "(";
        for (size_t i = 0; i < table.columns.size(); ++i) values += i == 0 ? "?" : ", ?";
        values += ")";
        std::string sql = "INSERT INTO " + QuoteIdentifier(table.name) + " VALUES " + values;
        for (size_t row = 1; row < rows; ++row) sql += ", " + values;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            FailSqlite(sqlite3_errmsg(db_));
        return statement;
    }

    void FinalizeInserts() {
        sqlite3_finalize(insertRow_);
        sqlite3_finalize(insertGroup_);
        insertRow_ = insertGroup_ = nullptr;
    }

    // Rows `first` to `first + rows - 1` of the batch through `insert`, of that many rows.
    void Insert(sqlite3_stmt *insert, const std::vector<PlannedColumn<SqliteForm>> &columns,
                size_t first, size_t rows) {
        for (size_t i = 0; i < rows; ++i)
            for (const PlannedColumn<SqliteForm> &column : columns)
                if (Bind(insert, column, first + i, i * columns_ + column.index) != SQLITE_OK)
                    FailSqlite(sqlite3_errmsg(db_));
        if (sqlite3_step(insert) != SQLITE_DONE) FailSqlite(sqlite3_errmsg(db_));
        sqlite3_reset(insert);
    }

    // The text stays where it is until the statement's step has run (in the batch, or in
    // the value's room in formatted_), so SQLite reads it there instead of copying it.
    static int BindText(sqlite3_stmt *insert, int index, std::string_view text) {
        return sqlite3_bind_text(insert, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_STATIC);
    }

    // Binds row `row` of `column` as the statement's value number `value` (from 0).
    int Bind(sqlite3_stmt *insert, const PlannedColumn<SqliteForm> &column, size_t row,
             size_t value) {
        const int index = static_cast<int>(value) + 1;
        if (column.IsNull(row)) return sqlite3_bind_null(insert, index);
        const rbhost::ColumnValues &values = *column.values;
        switch (column.form) {
            case SqliteForm::kInteger:
                return sqlite3_bind_int64(insert, index, values.integers[row]);
            case SqliteForm::kReal:
                return sqlite3_bind_double(insert, index, RealAsShownDecimal(values.reals[row]));
            case SqliteForm::kDouble:
                return sqlite3_bind_double(insert, index, values.doubles[row]);
            case SqliteForm::kText: return BindText(insert, index, column.Text(row));
            case SqliteForm::kFormatted: break;
        }
        char *text = formatted_.data() + value * kValueTextMax;
        const size_t length = FormatValue(values_, column, row, text);
        if (length == 0) return sqlite3_bind_null(insert, index);
        return BindText(insert, index, std::string_view(text, length));
    }

    std::string shownName_;
    ValueFormatter &values_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insertRow_ = nullptr;    // one row
    sqlite3_stmt *insertGroup_ = nullptr;  // groupRows_ rows; none when that is one
    size_t columns_ = 0;
    size_t groupRows_ = 1;
    ColumnPlan<SqliteForm> plan_;
    std::vector<char> formatted_;  // kValueTextMax bytes per value of a group: its text
    bool writable_ = true;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeSqliteWriter(const Document &document, ValueFormatter &values,
                                               const WriterOptions &, bool) {
    return std::make_unique<SqliteWriter>(document.path, document.shownName, values);
}

}  // namespace rbdump
