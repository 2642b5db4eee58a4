// The catalog side of the bridge: a database opened through the kit, the questions the
// planner asks of it (tables, record counts, the data file's size, which column a foreign
// table's column stands for), and the statements IMPORT FOREIGN SCHEMA runs, with the names
// and types that rbdump load gives the same tables.
#include <memory>
#include <string>
#include <vector>

#include <rbhost/engine_names.h>
#include <rbhost/open.h>
#include <rbhost/sql_types.h>

#include "kit_bridge.h"
#include "kit_database.h"
#include "kit_errors.h"

using rbfdw::Guarded;

// Databases and import results cross the C boundary as raw handles: what rbfdw_open returns goes
// to rbfdw_close, and what rbfdw_import_statements returns goes to rbfdw_free_statements. Opening,
// sizing, matching a column and building an import run inside Guarded, while the plain accessors
// index without a range check, so the caller must pass indexes that are in range. Strings are
// handed out as pointers into the handle and live no longer than it does. In an import result,
// `statements` and `tables` run in parallel, one entry per table, while `notes` has a length of
// its own.
struct RbfdwStatements {
    std::vector<std::string> statements;
    std::vector<std::string> tables;
    std::vector<std::string> notes;
};

namespace rbfdw {

rbhost::NameRules NameRulesFor(bool keepNames) {
    return keepNames ? rbhost::NameRules::kPostgresAsStored : rbhost::NameRules::kPostgresLowerCase;
}

rbhost::ValueOptions ValueOptionsFor(const RbfdwSource &source) {
    rbhost::ValueOptions options;
    // A value that is neither raw nor picture falls to ISO. DatesName ends in the same default, so
    // the column types of an imported table and its `dates` option agree.
    options.dates = source.dates == RBFDW_DATES_RAW       ? rbhost::DateStyle::kRaw
                    : source.dates == RBFDW_DATES_PICTURE ? rbhost::DateStyle::kPicture
                                                          : rbhost::DateStyle::kIso;
    options.currencyDecimals = source.currencyDecimals;
    return options;
}

// rbfdw_column_type and the scan's Show both map through here, so the planner and a batch give a
// kit type the same bridge type.
RbfdwColumnType BridgeType(rbhost::ColumnType type) {
    switch (type) {
        case rbhost::ColumnType::Integer: return RBFDW_INTEGER;
        case rbhost::ColumnType::Real: return RBFDW_REAL;
        case rbhost::ColumnType::Double: return RBFDW_DOUBLE;
        case rbhost::ColumnType::Date: return RBFDW_DATE;
        case rbhost::ColumnType::Time: return RBFDW_TIME;
        case rbhost::ColumnType::Currency: return RBFDW_CURRENCY;
        case rbhost::ColumnType::Note: return RBFDW_NOTE;
        case rbhost::ColumnType::Text:
        case rbhost::ColumnType::Other: return RBFDW_TEXT;
    }
    // Reached only by a value outside the enumerators above, which is then treated as text.
    // Without a default case, a compiler that checks enum switches can point out a new kit type.
    return RBFDW_TEXT;
}

}  // namespace rbfdw

namespace {

bool SameIgnoringAsciiCase(const std::string &a, const char *b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        // Only A to Z are folded, whatever the locale; bytes of accented letters must match
        // exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    // Both strings must end together: "CustNo" against "CUSTNO2" leaves the loop at i = 6 with '2'
    // still to come, and the answer is false.
    return i == a.size() && b[i] == '\0';
}

std::string Literal(const std::string &text) {
    std::string out;
    rbhost::AppendStringLiteral(text, rbhost::SqlDialect::kPostgres, out);
    return out;
}

const char *DatesName(RbfdwDates dates) {
    return dates == RBFDW_DATES_RAW ? "raw" : dates == RBFDW_DATES_PICTURE ? "picture" : "iso";
}

// CREATE FOREIGN TABLE for one table under its PostgreSQL names, with the options that let a
// scan find it again.
std::string CreateForeignTable(const rbhost::TableInfo &listed, const rbhost::OutputNames &names,
                               const std::string &dataFile, const RbfdwSource &source,
                               const char *onDamage, const char *server, const char *schema) {
    // The SQL types are worked out from the same source options that are written into the OPTIONS
    // clause below, so a change to one has to reach the other.
    const rbhost::ValueOptions values = rbfdw::ValueOptionsFor(source);
    std::string sql = "CREATE FOREIGN TABLE " + rbhost::QualifiedName(schema, names.table) + " (";
    // names.columns is read in step with listed.columns: entry i of one names entry i of the
    // other.
    for (size_t i = 0; i < listed.columns.size(); ++i)
        sql += (i == 0 ? "" : ", ") + rbhost::QuoteIdentifier(names.columns[i]) + " " +
               rbhost::SqlType(listed.columns[i], rbhost::SqlDialect::kPostgres, values);
    // The "table" option carries the stored name, not the PostgreSQL one, because rbfdw_find_table
    // and the scan compare it exactly with the catalog. Texts from outside go through Literal or
    // QuoteIdentifier; the parts quoted by hand are a number and fixed words.
    sql += ") SERVER " + rbhost::QuoteIdentifier(server) + " OPTIONS (database " +
           Literal(dataFile) + ", \"table\" " + Literal(listed.name) + ", encoding " +
           Literal(source.encoding) + ", currency_decimals '" +
           std::to_string(source.currencyDecimals) + "', dates '" + DatesName(source.dates) +
           "', names '" + (source.keepNames ? "keep" : "lower") + "', on_damage " +
           Literal(onDamage) + ")";
    return sql;
}

}  // namespace

extern "C" {

RbfdwDatabase *rbfdw_open(const char *database, const char *encoding, RbfdwError *error) {
    RbfdwDatabase *opened = nullptr;
    Guarded(error, [&] {
        rbhost::OpenOptions options;
        options.encoding = encoding;
        // `opened` is set only once both the open and the allocation have succeeded, so a throw
        // leaves it null with `error` filled.
        opened = new RbfdwDatabase{rbhost::Open(database, options)};
    });
    return opened;
}

void rbfdw_close(RbfdwDatabase *database) { delete database; }

const char *rbfdw_data_file(const RbfdwDatabase *database) {
    return database->database.paths().dataFile.c_str();
}

// A size that cannot be read comes back as 0 and the reason is dropped, so planning goes on
// without an error.
uint64_t rbfdw_data_file_size(const RbfdwDatabase *database) {
    uint64_t size = 0;
    RbfdwError ignored;
    Guarded(&ignored, [&] { size = database->database.dataFileSize(); });
    return size;
}

// The match is exact, case included, and the first one wins; -1 means no such table. The index is
// what the other calls take as `table`.
long rbfdw_find_table(const RbfdwDatabase *database, const char *name) {
    const std::vector<rbhost::TableInfo> &tables = database->database.tables();
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].name == name) return static_cast<long>(i);
    return -1;
}

uint32_t rbfdw_record_count(const RbfdwDatabase *database, size_t table) {
    return database->database.tables()[table].recordCount;
}

size_t rbfdw_column_count(const RbfdwDatabase *database, size_t table) {
    return database->database.tables()[table].columns.size();
}

RbfdwColumnType rbfdw_column_type(const RbfdwDatabase *database, size_t table, size_t column) {
    return rbfdw::BridgeType(database->database.tables()[table].columns[column].type);
}

const char *rbfdw_column_name(const RbfdwDatabase *database, size_t table, size_t column) {
    return database->database.tables()[table].columns[column].name.c_str();
}

// Looks for the name an import would give the column first, then for the stored name without
// regard to ASCII case. If a column stored as CustNo is imported as custno, a foreign table saying
// custno matches in the first pass, and one saying CUSTNO only in the second. No match and a
// failure inside the kit both answer -1.
long rbfdw_find_column(const RbfdwDatabase *database, size_t table, const char *name,
                       bool keepNames) {
    long found = -1;
    RbfdwError ignored;
    Guarded(&ignored, [&] {
        const rbhost::TableInfo &listed = database->database.tables()[table];
        // NamesFor reports its renames here; they are dropped, since only an import shows them.
        std::vector<std::string> renames;
        const rbhost::OutputNames names =
            rbhost::NamesFor({&listed}, rbfdw::NameRulesFor(keepNames), renames).at(0);
        // The test on `found` stops at the first match and also keeps the second loop from
        // replacing it.
        for (size_t i = 0; i < names.columns.size() && found < 0; ++i)
            if (names.columns[i] == name) found = static_cast<long>(i);
        for (size_t i = 0; i < listed.columns.size() && found < 0; ++i)
            if (SameIgnoringAsciiCase(listed.columns[i].name, name)) found = static_cast<long>(i);
    });
    return found;
}

RbfdwStatements *rbfdw_import_statements(const RbfdwDatabase *database, const RbfdwSource *source,
                                         const char *onDamage, const char *server,
                                         const char *schema, RbfdwError *error) {
    RbfdwStatements *made = nullptr;
    const bool ok = Guarded(error, [&] {
        // Held by a unique_ptr until everything is built, so a throw halfway frees the partial
        // result and the caller gets null.
        auto statements = std::make_unique<RbfdwStatements>();
        const rbhost::Database &open = database->database;
        const std::string &dataFile = open.paths().dataFile;
        std::vector<const rbhost::TableInfo *> tables;
        // These point into the open database's own table list, which stays in place while the
        // statements are made.
        for (const rbhost::TableInfo &table : open.tables()) tables.push_back(&table);
        // All tables are named in one call, and what NamesFor has to report lands in `notes` ahead
        // of the notes on single tables.
        const std::vector<rbhost::OutputNames> names =
            rbhost::NamesFor(tables, rbfdw::NameRulesFor(source->keepNames), statements->notes);
        for (size_t i = 0; i < tables.size(); ++i) {
            statements->statements.push_back(CreateForeignTable(*tables[i], names[i], dataFile,
                                                                *source, onDamage, server, schema));
            statements->tables.push_back(names[i].table);
            // The table is still imported without those columns; the note is how the user learns
            // of it.
            if (rbhost::ColumnsLeftOut(*tables[i]) > 0)
                statements->notes.push_back(
                    rbhost::ColumnsLeftOutNote(dataFile, *tables[i], "imported"));
        }
        if (open.tablesLost())
            statements->notes.push_back(
                dataFile + ": the schema file ends inside its catalog: the tables after " +
                rbhost::Escaped(open.tables().back().name) + " could not be imported");
        made = statements.release();
    });
    return ok ? made : nullptr;
}

void rbfdw_free_statements(RbfdwStatements *statements) { delete statements; }

size_t rbfdw_statement_count(const RbfdwStatements *statements) {
    return statements->statements.size();
}

const char *rbfdw_statement(const RbfdwStatements *statements, size_t i) {
    return statements->statements[i].c_str();
}

// The table's name in PostgreSQL, as statement `i` creates it, which can differ from the stored
// name.
const char *rbfdw_statement_table(const RbfdwStatements *statements, size_t i) {
    return statements->tables[i].c_str();
}

size_t rbfdw_statement_note_count(const RbfdwStatements *statements) {
    return statements->notes.size();
}

const char *rbfdw_statement_note(const RbfdwStatements *statements, size_t i) {
    return statements->notes[i].c_str();
}

}  // extern "C"
