// How PostgreSQL output names its schema.
#include "sql_schema.h"

namespace rbdump {

const std::string &PostgresNaming::SchemaName() const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kPublic = "public";
    return schema.empty() ? kPublic : schema;
}

std::string CreateSchemaStatement(const PostgresNaming &naming) {
    // Tests the field itself: SchemaName() is never empty, as it falls back to public.
    if (naming.schema.empty()) return "";
    return "CREATE SCHEMA IF NOT EXISTS " + QuoteIdentifier(naming.schema) + ";\n";
}

}  // namespace rbdump
