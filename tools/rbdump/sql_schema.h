// SQL output's schema naming; quoting, types and CREATE TABLE come from the kit.
#pragma once

#include <string>
#include <string_view>

#include "rbhost/sql_types.h"
#include "table_sink.h"

namespace rbdump {

using rbhost::AppendStringLiteral;
using rbhost::CanCreate;
using rbhost::CreateTableStatement;
using rbhost::QualifiedName;
using rbhost::QuoteIdentifier;
using rbhost::SqlDialect;
using rbhost::SqlType;

// How PostgreSQL output (the script and `load`) names what it makes. Every table is named
// with its schema, so that no name goes through the search path and a table named like a
// system catalog (pg_class) is never taken for it. Names are folded to lower case (ASCII) by
// default, as PostgreSQL folds the unquoted names its users type.
enum class NameCase { kLower, kKeep };

struct PostgresNaming {
    std::string schema;                  // --schema; empty: public, which is never created
    NameCase nameCase = NameCase::kLower;  // --names lower|keep
    const std::string &SchemaName() const;
};

// "CREATE SCHEMA IF NOT EXISTS ...;\n" for a schema that --schema gave, else nothing.
std::string CreateSchemaStatement(const PostgresNaming &naming);

}  // namespace rbdump
