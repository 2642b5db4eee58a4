// Type mapping and quoting for SQL output.
#include "rbhost/sql_types.h"

#include <algorithm>

namespace rbhost {

namespace {

constexpr int kCurrencyDigits = 16;  // a stored currency amount has at most 16 digits
constexpr int kSmallestTextCell = 4;  // a text cell narrower than this still holds 4 bytes

// Room for every text the column can deliver: its cell's bytes, one character each once in
// UTF-8 (the cell of a narrow column is 4 bytes, and widths are read as even).
std::string PostgresTextType(int width) {
    if (width <= 0) return "TEXT";
    const int cell = std::max(kSmallestTextCell, width + width % 2);
    return "VARCHAR(" + std::to_string(cell) + ")";
}

std::string DateType(SqlDialect dialect, DateStyle style) {
    if (style == DateStyle::kRaw) return "INTEGER";
    if (style == DateStyle::kPicture || dialect == SqlDialect::kSqlite) return "TEXT";
    return "DATE";
}

std::string PostgresType(const Column &column, const ValueOptions &options) {
    switch (column.type) {
        case ColumnType::Integer: return "INTEGER";
        case ColumnType::Real: return "REAL";
        case ColumnType::Double: return "DOUBLE PRECISION";
        case ColumnType::Text: return PostgresTextType(column.width);
        case ColumnType::Note:
        case ColumnType::Other: return "TEXT";
        case ColumnType::Date: return DateType(SqlDialect::kPostgres, options.dates);
        case ColumnType::Time: return "TIME";
        case ColumnType::Currency: {
            const int scale = options.currencyDecimals;
            return "NUMERIC(" + std::to_string(std::max(kCurrencyDigits, scale)) + "," +
                   std::to_string(scale) + ")";
        }
    }
    return "TEXT";
}

// SQLite keeps currency as exact decimal text: its NUMERIC affinity would turn it into a
// binary floating-point number.
std::string SqliteType(const Column &column, const ValueOptions &options) {
    switch (column.type) {
        case ColumnType::Integer: return "INTEGER";
        case ColumnType::Real:
        case ColumnType::Double: return "REAL";
        case ColumnType::Date: return DateType(SqlDialect::kSqlite, options.dates);
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other:
        case ColumnType::Time:
        case ColumnType::Currency: return "TEXT";
    }
    return "TEXT";
}

}  // namespace

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '\0') continue;
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string QualifiedName(std::string_view schema, std::string_view table) {
    const std::string name = QuoteIdentifier(table);
    return schema.empty() ? name : QuoteIdentifier(schema) + "." + name;
}

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

void AppendHexText(std::string_view text, std::string &out) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out += "CAST(X'";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    out += "' AS TEXT)";
}

}  // namespace

size_t AppendStringLiteral(std::string_view text, SqlDialect dialect, std::string &out) {
    const size_t zeros = static_cast<size_t>(std::count(text.begin(), text.end(), '\0'));
    // The sqlite3 shell reads a script line by line and drops a carriage return that ends a
    // line, so a CR LF inside a literal would come back as LF: such texts go in hex too.
    const bool carriageReturns = text.find('\r') != std::string_view::npos;
    if ((zeros > 0 || carriageReturns) && dialect == SqlDialect::kSqlite) {
        AppendHexText(text, out);
        return zeros;
    }
    out += '\'';
    for (char c : text) {
        if (c == '\0') {
            out += kReplacementCharacter;
            continue;
        }
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return zeros;
}

std::string SqlType(const Column &column, SqlDialect dialect, const ValueOptions &options) {
    return dialect == SqlDialect::kPostgres ? PostgresType(column, options)
                                            : SqliteType(column, options);
}

bool CanCreate(const TableInfo &table, SqlDialect dialect) {
    return dialect == SqlDialect::kPostgres || !table.columns.empty();
}

std::string CreateTableStatement(const TableInfo &table, SqlDialect dialect,
                                 const ValueOptions &options, std::string_view schema) {
    if (!CanCreate(table, dialect))
        return "-- table " + QuoteIdentifier(Printable(table.name)) +
               " has no columns; SQLite cannot hold it\n";
    std::string sql = "CREATE TABLE " + QualifiedName(schema, table.name) + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        sql += i == 0 ? "\n  " : ",\n  ";
        sql += QuoteIdentifier(table.columns[i].name) + " " +
               SqlType(table.columns[i], dialect, options);
    }
    sql += table.columns.empty() ? ");\n" : "\n);\n";
    return sql;
}

}  // namespace rbhost
