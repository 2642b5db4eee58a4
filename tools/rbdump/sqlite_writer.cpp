// SQLite output through the SQLite library: one transaction for the whole export, one
// prepared INSERT per table reused for every record, typed columns and real NULLs. The file
// has no journal: it is a temporary file that replaces the target only when complete.
#include <sqlite3.h>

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
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            FailSqlite(message);
        }
        Execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;");
    }

    ~SqliteWriter() override {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }

    void BeginTable(const TableInfo &table) override {
        writable_ = CanCreate(table, SqlDialect::kSqlite);
        if (!writable_) return;
        Execute(CreateTableStatement(table, SqlDialect::kSqlite, values_.options(), ""));
        std::string sql = "INSERT INTO " + QuoteIdentifier(table.name) + " VALUES (";
        for (size_t i = 0; i < table.columns.size(); ++i) sql += i == 0 ? "?" : ", ?";
        sql += ")";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK)
            FailSqlite(sqlite3_errmsg(db_));
        formatted_.resize(table.columns.size() * kValueTextMax);
    }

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
        for (size_t row = 0; row < batch.rows; ++row) {
            for (const PlannedColumn<SqliteForm> &column : columns)
                if (Bind(column, row) != SQLITE_OK) FailSqlite(sqlite3_errmsg(db_));
            if (sqlite3_step(insert_) != SQLITE_DONE) FailSqlite(sqlite3_errmsg(db_));
            sqlite3_reset(insert_);
        }
    }

    void EndTable(const rbhost::TableResult &) override {
        sqlite3_finalize(insert_);
        insert_ = nullptr;
    }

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
        const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        FailSqlite(message);
    }

    // The text stays where it is until the row's step has run (in the batch, or in the
    // column's room in formatted_), so SQLite reads it there instead of copying it.
    int BindText(int index, std::string_view text) {
        return sqlite3_bind_text(insert_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_STATIC);
    }

    int Bind(const PlannedColumn<SqliteForm> &column, size_t row) {
        const int index = static_cast<int>(column.index) + 1;
        if (column.IsNull(row)) return sqlite3_bind_null(insert_, index);
        const rbhost::ColumnValues &values = *column.values;
        switch (column.form) {
            case SqliteForm::kInteger:
                return sqlite3_bind_int64(insert_, index, values.integers[row]);
            case SqliteForm::kReal:
                return sqlite3_bind_double(insert_, index, RealAsShownDecimal(values.reals[row]));
            case SqliteForm::kDouble:
                return sqlite3_bind_double(insert_, index, values.doubles[row]);
            case SqliteForm::kText: return BindText(index, column.Text(row));
            case SqliteForm::kFormatted: break;
        }
        char *text = formatted_.data() + column.index * kValueTextMax;
        const size_t length = FormatValue(values_, column, row, text);
        if (length == 0) return sqlite3_bind_null(insert_, index);
        return BindText(index, std::string_view(text, length));
    }

    std::string shownName_;
    ValueFormatter &values_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    ColumnPlan<SqliteForm> plan_;
    std::vector<char> formatted_;  // kValueTextMax bytes per column: its formatted value
    bool writable_ = true;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeSqliteWriter(const Document &document, ValueFormatter &values,
                                               const WriterOptions &, bool) {
    return std::make_unique<SqliteWriter>(document.path, document.shownName, values);
}

}  // namespace rbdump
