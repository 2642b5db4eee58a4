// SQL script output: BEGIN, then per table CREATE TABLE and INSERT statements of up to 500
// rows each, then COMMIT. Runs in sqlite3 or psql as the chosen dialect says; for psql the
// script first sets the client encoding to UTF8, which every text is in, makes the schema
// --schema names, and names every table with its schema.
#include <cmath>

#include "format_writer.h"

namespace rbdump {

namespace {

constexpr uint64_t kRowsPerInsert = 500;

class SqlWriter final : public FormatWriter {
public:
    SqlWriter(OutputBuffer &out, ValueFormatter &values, SqlDialect dialect,
              const PostgresNaming &naming)
        : out_(out),
          values_(values),
          dialect_(dialect),
          naming_(naming),
          schema_(dialect == SqlDialect::kPostgres ? naming.SchemaName() : "") {
        literal_.reserve(1024);
    }

    void BeginTable(const TableInfo &table) override {
        if (!begun_) Begin();
        columns_ = table.columns.size();
        out_.Put(CreateTableStatement(table, dialect_, values_.options(), schema_));
        writable_ = CanCreate(table, dialect_);
        tableName_ = QualifiedName(schema_, table.name);
        insert_ = "INSERT INTO " + tableName_ + " (";
        for (size_t i = 0; i < table.columns.size(); ++i)
            insert_ += (i == 0 ? "" : ", ") + QuoteIdentifier(table.columns[i].name);
        insert_ += ") VALUES\n";
        rowsInStatement_ = 0;
        rowOpen_ = false;
    }

    void Cell(size_t column, const CellValue &value) override {
        if (!writable_) return;
        if (column == 0)
            OpenRow();
        else
            out_.Put(", ");
        PutLiteral(column, value);
    }

    void EndRecord() override {
        if (!writable_) return;
        if (columns_ == 0) return PutRowWithoutColumns();
        if (!rowOpen_) OpenRow();
        out_.Put(')');
        rowOpen_ = false;
        if (++rowsInStatement_ == kRowsPerInsert) EndStatement();
    }

    void EndTable() override {
        if (rowsInStatement_ > 0) EndStatement();
    }

    void Finish() override {
        if (begun_) out_.Put("COMMIT;\n");
    }

private:
    void Begin() {
        if (dialect_ == SqlDialect::kPostgres) out_.Put("SET client_encoding = 'UTF8';\n");
        out_.Put("BEGIN;\n");
        if (dialect_ == SqlDialect::kPostgres) out_.Put(CreateSchemaStatement(naming_));
        begun_ = true;
    }

    // A table without columns has no VALUES list; each of its records is one row.
    void PutRowWithoutColumns() {
        out_.Put("INSERT INTO ");
        out_.Put(tableName_);
        out_.Put(" DEFAULT VALUES;\n");
    }

    void OpenRow() {
        out_.Put(rowsInStatement_ == 0 ? std::string_view(insert_) : std::string_view(",\n"));
        out_.Put('(');
        rowOpen_ = true;
    }

    void EndStatement() {
        out_.Put(";\n");
        rowsInStatement_ = 0;
    }

    void PutText(size_t column, std::string_view text) {
        literal_.clear();
        if (AppendStringLiteral(text, dialect_, literal_) > 0 && dialect_ == SqlDialect::kPostgres)
            values_.CountNulReplaced(column);
        out_.Put(literal_);
    }

    // PostgreSQL reads -0.0 as minus the numeric 0, which has no sign: only the quoted
    // literal, read as the column's type, keeps the sign of a negative zero.
    bool NeedsQuotedNumber(const CellValue &value) const {
        if (dialect_ != SqlDialect::kPostgres) return false;
        const double number = value.kind == CellKind::kReal ? value.real : value.dbl;
        return (value.kind == CellKind::kReal || value.kind == CellKind::kDouble) &&
               number == 0 && std::signbit(number);
    }

    // A date as PostgreSQL reads it, or NULL outside its range.
    void PutPostgresDate(size_t column, int32_t julianDay) {
        char text[kValueTextMax];
        const size_t length = ValueFormatter::FormatPostgresDate(julianDay, text);
        if (length == 0) return out_.Put("NULL");
        PutText(column, std::string_view(text, length));
    }

    void PutNonFinite(double value) {
        const bool nan = std::isnan(value);
        if (dialect_ == SqlDialect::kPostgres)
            return out_.Put(nan ? "'NaN'" : (value < 0 ? "'-Infinity'" : "'Infinity'"));
        out_.Put(nan ? "NULL" : (value < 0 ? "-9e999" : "9e999"));  // SQLite reads 9e999 as inf
    }

    void PutLiteral(size_t column, const CellValue &value) {
        if (value.kind == CellKind::kNull) return out_.Put("NULL");
        if (value.kind == CellKind::kText) return PutText(column, value.text);
        if (value.kind == CellKind::kDate && dialect_ == SqlDialect::kPostgres &&
            values_.options().dates == DateStyle::kIso)
            return PutPostgresDate(column, value.integer);
        if (IsNonFinite(value))
            return PutNonFinite(value.kind == CellKind::kReal ? value.real : value.dbl);
        char text[kValueTextMax];
        const size_t length = values_.Format(column, value, text);
        if (length == 0) return out_.Put("NULL");
        const std::string_view shown(text, length);
        const bool number =
            value.kind == CellKind::kInteger || value.kind == CellKind::kReal ||
            value.kind == CellKind::kDouble ||
            (value.kind == CellKind::kDate && values_.options().dates == DateStyle::kRaw);
        if (number && !NeedsQuotedNumber(value)) return out_.Put(shown);
        PutText(column, shown);  // dates, times and currency as literals: exact in both dialects
    }

    OutputBuffer &out_;
    ValueFormatter &values_;
    SqlDialect dialect_;
    PostgresNaming naming_;
    std::string schema_;     // the tables' schema; empty for SQLite
    std::string tableName_;  // quoted, with its schema
    std::string insert_;
    std::string literal_;
    size_t columns_ = 0;
    uint64_t rowsInStatement_ = 0;
    bool rowOpen_ = false;
    bool begun_ = false;
    bool writable_ = true;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeSqlWriter(OutputBuffer &out, ValueFormatter &values,
                                            SqlDialect dialect, const PostgresNaming &naming) {
    return std::make_unique<SqlWriter>(out, values, dialect, naming);
}

}  // namespace rbdump
