// SQL script output: BEGIN, then per table CREATE TABLE and INSERT statements of up to 500
// rows each, then COMMIT. Runs in sqlite3 or psql as the chosen dialect says; for psql the
// script first sets the client encoding to UTF8, which every text is in, makes the schema
// --schema names, and names every table with its schema.
#include <cmath>

#include "column_plan.h"
#include "format_writer.h"
#include "special_bytes.h"

namespace rbdump {

namespace {

constexpr uint64_t kRowsPerInsert = 500;

// How a column's values become literals: texts as string literals; numbers and raw dates
// bare; reals and doubles bare or as the dialect writes NaN, infinities and PostgreSQL's
// negative zero; ISO dates for PostgreSQL in its own form (BC years); other formatted
// values (dates, times, currency) as string literals, which are exact in both dialects.
enum class SqlForm : uint8_t { kText, kNumber, kFloat, kPostgresDate, kLiteral };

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
    }

    void Rows(const rbhost::RowBatch &batch) override {
        if (!writable_) return;
        const auto &columns = Plan(batch);
        for (size_t row = 0; row < batch.rows; ++row) {
            if (columns_ == 0) {
                PutRowWithoutColumns();
                continue;
            }
            out_.Put(rowsInStatement_ == 0 ? std::string_view(insert_) : std::string_view(",\n"));
            out_.Put('(');
            for (const PlannedColumn<SqlForm> &column : columns) {
                if (column.index > 0) out_.Put(", ");
                PutLiteral(column, row);
            }
            out_.Put(')');
            if (++rowsInStatement_ == kRowsPerInsert) EndStatement();
        }
    }

    void EndTable(const rbhost::TableResult &) override {
        if (rowsInStatement_ > 0) EndStatement();
    }

    void Finish() override {
        if (begun_) out_.Put("COMMIT;\n");
    }

    // The script's start came with the first table.
    void FollowTables(size_t count) override { begun_ = count > 0; }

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

    void EndStatement() {
        out_.Put(";\n");
        rowsInStatement_ = 0;
    }

    // Most texts hold no zero and no carriage return, the bytes that make AppendStringLiteral
    // write more than the text between quotes with its quotes doubled: such a text is copied
    // into the output buffer as it is scanned, each quote doubled. Any other text gets the
    // literal AppendStringLiteral makes.
    void PutText(size_t column, std::string_view text) {
        if (2 * text.size() + 2 <= OutputBuffer::kSize && PutQuoted(text)) return;
        literal_.clear();
        if (AppendStringLiteral(text, dialect_, literal_) > 0 && dialect_ == SqlDialect::kPostgres)
            values_.CountNulReplaced(column);
        out_.Put(literal_);
    }

    // 'text' with its quotes doubled, in room for a text of quotes only; false, with nothing
    // kept, for a text that holds a zero or a carriage return.
    bool PutQuoted(std::string_view text) {
        char *const room = out_.Reserve(2 * text.size() + 2);
        char *at = room;
        *at++ = '\'';
        for (;;) {
            const size_t plain = literalBytes_.CopyPlainPrefix(text.data(), text.size(), at);
            at += plain;
            if (plain == text.size()) break;
            if (text[plain] != '\'') return false;
            *at++ = '\'';
            *at++ = '\'';
            text.remove_prefix(plain + 1);
        }
        *at++ = '\'';
        out_.Commit(static_cast<size_t>(at - room));
        return true;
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

    const std::vector<PlannedColumn<SqlForm>> &Plan(const rbhost::RowBatch &batch) {
        const DateStyle dates = values_.options().dates;
        const bool postgres = dialect_ == SqlDialect::kPostgres;
        return plan_.For(batch, [dates, postgres](ValueKind kind) {
            switch (kind) {
                case ValueKind::kText: return SqlForm::kText;
                case ValueKind::kInteger: return SqlForm::kNumber;
                case ValueKind::kReal:
                case ValueKind::kDouble: return SqlForm::kFloat;
                case ValueKind::kDate:
                    if (dates == DateStyle::kRaw) return SqlForm::kNumber;
                    if (postgres && dates == DateStyle::kIso) return SqlForm::kPostgresDate;
                    break;
                case ValueKind::kTime:
                case ValueKind::kCurrency: break;
            }
            return SqlForm::kLiteral;
        });
    }

    void PutLiteral(const PlannedColumn<SqlForm> &column, size_t row) {
        if (column.IsNull(row)) return out_.Put("NULL");
        switch (column.form) {
            case SqlForm::kText: return PutText(column.index, column.Text(row));
            case SqlForm::kPostgresDate:
                return PutPostgresDate(column.index, column.values->integers[row]);
            case SqlForm::kFloat: return PutFloat(column, row);
            case SqlForm::kNumber:
            case SqlForm::kLiteral: break;
        }
        char text[kValueTextMax];
        const size_t length = FormatValue(values_, column, row, text);
        if (length == 0) return out_.Put("NULL");
        const std::string_view shown(text, length);
        if (column.form == SqlForm::kNumber) return out_.Put(shown);
        PutText(column.index, shown);
    }

    // PostgreSQL reads -0.0 as minus the numeric 0, which has no sign: only the quoted
    // literal, read as the column's type, keeps the sign of a negative zero.
    void PutFloat(const BatchColumn &column, size_t row) {
        const double number = column.Float(row);
        if (!std::isfinite(number)) return PutNonFinite(number);
        char text[kValueTextMax];
        const size_t length = FormatValue(values_, column, row, text);
        const std::string_view shown(text, length);
        if (dialect_ == SqlDialect::kPostgres && number == 0 && std::signbit(number))
            return PutText(column.index, shown);
        out_.Put(shown);
    }

    OutputBuffer &out_;
    ValueFormatter &values_;
    SqlDialect dialect_;
    PostgresNaming naming_;
    std::string schema_;     // the tables' schema; empty for SQLite
    std::string tableName_;  // quoted, with its schema
    std::string insert_;
    std::string literal_;
    ColumnPlan<SqlForm> plan_;
    // The bytes of a text that AppendStringLiteral does not copy as they are, or that make it
    // write the literal in hex: the quote (doubled), the zero character (which no literal
    // holds) and, for SQLite, the carriage return.
    SpecialBytes literalBytes_{{'\'', '\0', '\r', '\''}};
    size_t columns_ = 0;
    uint64_t rowsInStatement_ = 0;
    bool begun_ = false;
    bool writable_ = true;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeSqlWriter(const Document &document, ValueFormatter &values,
                                            const WriterOptions &options, bool) {
    return std::make_unique<SqlWriter>(*document.buffer, values, options.dialect,
                                       options.postgres);
}

}  // namespace rbdump
