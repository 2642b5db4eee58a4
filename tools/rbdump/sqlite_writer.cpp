// SQLite output through the SQLite library: one transaction for the whole export, one
// prepared INSERT per table reused for every record, typed columns and real NULLs. The file
// has no journal: it is a temporary file that replaces the target only when complete.
#include <sqlite3.h>

#include "failure.h"
#include "format_writer.h"

namespace rbdump {

namespace {

class SqliteWriter final : public FormatWriter {
public:
    SqliteWriter(const std::string &path, const std::string &shownName, ValueFormatter &values)
        : shownName_(shownName), values_(values) {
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
    }

    void Cell(size_t column, const CellValue &value) override {
        if (!writable_) return;
        const int index = static_cast<int>(column) + 1;
        if (Bind(index, column, value) != SQLITE_OK) FailSqlite(sqlite3_errmsg(db_));
    }

    void EndRecord() override {
        if (!writable_) return;
        if (sqlite3_step(insert_) != SQLITE_DONE) FailSqlite(sqlite3_errmsg(db_));
        sqlite3_reset(insert_);
    }

    void EndTable() override {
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

    int BindText(int index, std::string_view text) {
        return sqlite3_bind_text(insert_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT);
    }

    int Bind(int index, size_t column, const CellValue &value) {
        switch (value.kind) {
            case CellKind::kNull: return sqlite3_bind_null(insert_, index);
            case CellKind::kInteger: return sqlite3_bind_int64(insert_, index, value.integer);
            case CellKind::kReal:
                return sqlite3_bind_double(insert_, index, RealAsShownDecimal(value.real));
            case CellKind::kDouble: return sqlite3_bind_double(insert_, index, value.dbl);
            case CellKind::kText: return BindText(index, value.text);
            case CellKind::kDate:
                if (values_.options().dates == DateStyle::kRaw)
                    return sqlite3_bind_int64(insert_, index, value.integer);
                break;
            case CellKind::kTime:
            case CellKind::kCurrency: break;
        }
        char text[kValueTextMax];
        const size_t length = values_.Format(column, value, text);
        if (length == 0) return sqlite3_bind_null(insert_, index);
        return BindText(index, std::string_view(text, length));
    }

    std::string shownName_;
    ValueFormatter &values_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    bool writable_ = true;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeSqliteWriter(const std::string &path,
                                               const std::string &shownName,
                                               ValueFormatter &values) {
    return std::make_unique<SqliteWriter>(path, shownName, values);
}

}  // namespace rbdump
