// rbase_attach: CREATE VIRTUAL TABLE temp.NAME USING rbase(...) for each table.
#include "attach_function.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <rbhost/engine_names.h>
#include <rbhost/sql_types.h>

#include "boundary.h"
#include "lend_options.h"
#include "module_registry.h"

namespace rbsqlite {

namespace {

// Lends the tables of a database in one SQL call by generating and running a CREATE VIRTUAL TABLE
// statement for each. Attach reads the SQL arguments, StatementsFor opens the database through the
// shared Lending and prepares matching create and drop lists, and Execute runs each create,
// turning an SQLite error into a SqliteFailure. If one fails, the drops for those already made are
// run before the error reaches SQLite through Guarded.
void Execute(sqlite3 *db, const std::string &sql) {
    char *error = nullptr;
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    if (code == SQLITE_OK) return;
    // Copied into a std::string first, because SQLite's buffer is freed before the throw.
    const std::string message = error != nullptr ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw SqliteFailure(code, message);
}

// The statements that lend each table of the database at `path`, and drop them again.
struct Statements {
    // The two lists run in parallel: drop[i] undoes create[i], which the undo loop in Attach
    // relies on.
    std::vector<std::string> create;
    std::vector<std::string> drop;
};

Statements StatementsFor(Lending &lending, const std::string &path, const std::string &prefix,
                         const std::vector<std::string> &options) {
    // ParseLendOptions insists on a table name, so a dash fills that place. Only the encoding is
    // used from the result, but a bad option is refused here, before any table is made.
    std::vector<std::string_view> arguments{path, "-"};
    for (const std::string &option : options) arguments.emplace_back(option);
    const LendOptions checked = ParseLendOptions(arguments);
    const std::shared_ptr<const rbhost::Database> database = lending.Open(path, checked.encoding);
    // The path is written into each statement, so an absolute one keeps its meaning if the working
    // directory changes later.
    const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    std::vector<const rbhost::TableInfo *> listed;
    for (const rbhost::TableInfo &table : database->tables()) listed.push_back(&table);
    std::vector<std::string> renames;
    const std::vector<rbhost::OutputNames> names =
        rbhost::NamesFor(listed, rbhost::NameRules::kSqlite, renames);
    Statements statements;
    for (size_t i = 0; i < listed.size(); ++i) {
        // Skipped only after naming, so that names[i] still lines up with listed[i].
        if (!rbhost::CanCreate(*listed[i], rbhost::SqlDialect::kSqlite)) continue;
        const std::string name = "temp." + rbhost::QuoteIdentifier(prefix + names[i].table);
        statements.create.push_back("CREATE VIRTUAL TABLE " + name + " USING rbase(" +
                                    LendArguments(absolute, listed[i]->name, options) + ")");
        statements.drop.push_back("DROP TABLE " + name);
    }
    return statements;
}

void Attach(sqlite3_context *context, int argc, sqlite3_value **argv) {
    char *message = nullptr;
    const int code = Guarded(&message, [&] {
        if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL)
            throw SqliteFailure(SQLITE_ERROR, "rbase_attach: name the database: SELECT "
                                              "rbase_attach('path/to/DB2.RBF' [, prefix])");
        const std::string prefix = argc > 1 ? ValueText(argv[1]) : "";
        std::vector<std::string> options;
        for (int i = 2; i < argc; ++i) options.push_back(ValueText(argv[i]));
        const Statements statements =
            StatementsFor(*LendingOf(sqlite3_user_data(context)), ValueText(argv[0]), prefix,
                          options);
        sqlite3 *db = sqlite3_context_db_handle(context);
        for (size_t i = 0; i < statements.create.size(); ++i) {
            try {
                Execute(db, statements.create[i]);
            } catch (...) {
                // If create[2] fails, drop[0] and drop[1] run. Their own errors are ignored, so
                // the first failure is the one rethrown.
                for (size_t made = 0; made < i; ++made)
                    sqlite3_exec(db, statements.drop[made].c_str(), nullptr, nullptr, nullptr);
                throw;
            }
        }
        sqlite3_result_int64(context, static_cast<sqlite3_int64>(statements.create.size()));
        return SQLITE_OK;
    });
    if (code == SQLITE_NOMEM) sqlite3_result_error_nomem(context);
    else if (code != SQLITE_OK) sqlite3_result_error(context, message, -1);
    // sqlite3_result_error has made its own copy by now, and freeing a null message does nothing.
    sqlite3_free(message);
}

}  // namespace

int RegisterAttachFunction(sqlite3 *db, const std::shared_ptr<Lending> &lending) {
    return CreateFunction(db, "rbase_attach", Attach, lending);
}

}  // namespace rbsqlite
