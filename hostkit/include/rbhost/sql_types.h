// SQL for tables, shared by every front end that hands tables to an engine: safe quoting of
// identifiers and string literals (names and texts come from the database file and may hold
// anything) and CREATE TABLE with the type mapping of the SQLite and PostgreSQL dialects.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rbhost/table.h"
#include "rbhost/value_text.h"

namespace rbhost {

enum class SqlDialect { kSqlite, kPostgres };

// "name" with every " doubled.
std::string QuoteIdentifier(std::string_view name);
// The table's name as a statement gives it: "schema"."table", or "table" without a schema.
std::string QualifiedName(std::string_view schema, std::string_view table);
// 'text' with every ' doubled. Neither dialect's literals hold a zero character: SQLite
// gets a text that holds one, or a carriage return, as CAST(X'...' AS TEXT), its bytes in
// hex; PostgreSQL's text cannot hold one at all, and each becomes U+FFFD. Returns the
// number of zero characters.
size_t AppendStringLiteral(std::string_view text, SqlDialect dialect, std::string &out);

// The column's type in `dialect`. The SQL types table of docs/rbdump.md (and README.md) lists
// every case, and tests/rbdump/sql_types_test.cpp holds it to this function's answers.
std::string SqlType(const Column &column, SqlDialect dialect, const ValueOptions &options);

// "CREATE TABLE ... ;\n" for the table in `schema` (empty: none), or a comment saying why
// not for a table that SQLite cannot hold (one without columns).
std::string CreateTableStatement(const TableInfo &table, SqlDialect dialect,
                                 const ValueOptions &options, std::string_view schema);

// False when the dialect has no table without columns.
bool CanCreate(const TableInfo &table, SqlDialect dialect);

}  // namespace rbhost
