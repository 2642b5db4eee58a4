// SQL for tables: safe quoting of identifiers and string literals (names and texts come
// from the database file and may hold anything) and CREATE TABLE with the type mapping of
// the SQLite and PostgreSQL dialects.
#pragma once

#include <string>
#include <string_view>

#include "table_sink.h"
#include "value_formatter.h"

namespace rbdump {

enum class SqlDialect { kSqlite, kPostgres };

// "name" with every " doubled.
std::string QuoteIdentifier(std::string_view name);
// 'text' with every ' doubled. Neither dialect's literals hold a zero character: SQLite
// gets a text that holds one, or a carriage return, as CAST(X'...' AS TEXT), its bytes in
// hex; PostgreSQL's text cannot hold one at all, and each becomes U+FFFD. Returns the
// number of zero characters.
size_t AppendStringLiteral(std::string_view text, SqlDialect dialect, std::string &out);

std::string SqlType(const Column &column, SqlDialect dialect, const ValueOptions &options);

// "CREATE TABLE ... ;\n", or a comment saying why not for a table that SQLite cannot hold
// (one without columns).
std::string CreateTableStatement(const TableInfo &table, SqlDialect dialect,
                                 const ValueOptions &options);

// False when the dialect has no table without columns.
bool CanCreate(const TableInfo &table, SqlDialect dialect);

}  // namespace rbdump
