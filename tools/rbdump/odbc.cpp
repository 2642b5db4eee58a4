// rbdump odbc: the SQLite file of virtual tables and the DSN lines. The file is written by
// the system's SQLite with the extension loaded, so every CREATE VIRTUAL TABLE is checked by
// the extension as it is made, and under a temporary name that replaces -o only when whole.
#include "odbc.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "output_file.h"
#include "output_names.h"
#include "rbhost/sql_types.h"
#include "session.h"

#ifndef RBDUMP_LIBDIR_FROM_BINDIR
// Used when the build sets no folder of its own. The value is relative to the folder rbdump runs
// from, and both places searched for the extension are then the same.
#define RBDUMP_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace rbdump {

namespace {

namespace fs = std::filesystem;

constexpr const char *kExtensionFile = "rbfilter_sqlite.so";

constexpr const char *kOdbcNotes =
    "Writes FILE.db, whose tables read the database in place through the SQLite extension\n"
    "rbfilter_sqlite.so, and prints the odbc.ini lines of a DSN for SQLite's ODBC driver\n"
    "(Debian's libsqliteodbc, registered as SQLite3). Put them in ~/.odbc.ini or the file\n"
    "ODBCINI names. The file names the database by its absolute path.\n"
    "Examples:\n"
    "  rbdump odbc shop -o shop.db >> ~/.odbc.ini\n"
    "  rbdump --encoding CP850 odbc SHOP2.RBF -o shop.db --dsn shop --on-damage keep\n";

// The result is absolute, with "." and ".." folded by text alone, so symbolic links are kept as
// written. These paths go into the SQLite file and the DSN, which are read by processes with other
// working directories.
std::string Absolute(const std::string &path) { return fs::absolute(path).lexically_normal(); }

// rbfilter_sqlite.so in the installed library folder beside rbdump's, else in its ../lib.
std::string ExtensionBesideRbdump() {
    std::error_code error;
    // The link names the running binary however it was started, so PATH and argv[0] play no part.
    // Passing error makes a failed read set a code instead of throwing.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) Fail(ExitCode::kLibrary, "cannot find rbdump's own folder; name the extension "
                                        "with --extension");
    // The first existing candidate wins, so the build's folder goes ahead of ../lib. For
    // /usr/bin/rbdump, "../lib" gives /usr/bin/../lib/rbfilter_sqlite.so, normalised to
    // /usr/lib/rbfilter_sqlite.so.
    for (const char *folder : {RBDUMP_LIBDIR_FROM_BINDIR, "../lib"}) {
        const fs::path candidate = (program.parent_path() / folder / kExtensionFile).lexically_normal();
        if (fs::exists(candidate)) return candidate;
    }
    Fail(ExitCode::kLibrary, std::string("cannot find ") + kExtensionFile + " beside " +
                                 program.parent_path().string() +
                                 "; name it with --extension");
}

// Owns one SQLite connection with the extension loaded. The constructor opens and loads, Execute
// runs statements, and Close must come before the file is moved into place. SQLite's failures end
// in Fail: kLibrary when the extension does not load, kOutput for the rest.
class OdbcFile {
public:
    OdbcFile(const std::string &path, const std::string &extension) : shown_(path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            FailOutput(db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
        // SQLite refuses to load extensions until the connection allows it, so this has to precede
        // the load.
        sqlite3_enable_load_extension(db_, 1);
        char *error = nullptr;
        if (sqlite3_load_extension(db_, extension.c_str(), nullptr, &error) != SQLITE_OK) {
            // The text is copied before sqlite3_free releases it. SQLite may leave error null, and
            // then the connection's own message serves.
            const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            Fail(ExitCode::kLibrary, extension + ": cannot load the SQLite extension: " + message);
        }
    }
    // After a successful Close db_ is null, and sqlite3_close does nothing with a null handle.
    ~OdbcFile() { sqlite3_close(db_); }
    OdbcFile(const OdbcFile &) = delete;
    OdbcFile &operator=(const OdbcFile &) = delete;

    void Execute(const std::string &sql) {
        char *error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return;
        const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        FailOutput(message);
    }

    void Close() {
        // A refused close leaves the connection open, so its message can still be read. db_ is
        // cleared only on success, which keeps the destructor from closing the same handle twice.
        if (sqlite3_close(db_) != SQLITE_OK) FailOutput(sqlite3_errmsg(db_));
        db_ = nullptr;
    }

private:
    [[noreturn]] void FailOutput(const std::string &message) const {
        Fail(ExitCode::kOutput, shown_ + ": SQLite: " + message);
    }

    std::string shown_;
    sqlite3 *db_ = nullptr;
};

// The options of the extension's CREATE VIRTUAL TABLE that the command line sets.
std::vector<std::string> LendOptionsFor(const CommonOptions &common, const OdbcOptions &options) {
    // The encoding is always written out, while the others are added only when they differ from
    // the values tested here. With 4 currency decimals the list gains "currency_decimals=4"; with
    // 2 it gains nothing.
    std::vector<std::string> lend = {"encoding=" + common.encoding};
    if (options.values.currencyDecimals != 2)
        lend.push_back("currency_decimals=" + std::to_string(options.values.currencyDecimals));
    if (options.values.dates == DateStyle::kRaw) lend.push_back("dates=raw");
    if (options.keepDamaged) lend.push_back("on_damage=keep");
    return lend;
}

std::string Literal(const std::string &text) {
    std::string literal;
    rbhost::AppendStringLiteral(text, SqlDialect::kSqlite, literal);
    return literal;
}

// The database's name as its files give it: SHOP for SHOP2.RBF.
std::string DatabaseName(const std::string &dataFile) {
    // Five characters are cut from the end, the file digit and ".RBF": SHOP2.RBF has nine and
    // leaves SHOP. A name of five or fewer is kept whole, since cutting would leave an empty DSN
    // name.
    const std::string file = fs::path(dataFile).filename();
    return file.size() > 5 ? file.substr(0, file.size() - 5) : file;
}

}  // namespace

CLI::App *AddOdbcCommand(CLI::App &app, OdbcOptions &options) {
    CLI::App *command = app.add_subcommand(
        "odbc", "Write a SQLite file lending the tables to SQLite's ODBC driver, and its DSN");
    command->add_option("-o,--output", options.output, "The SQLite file to write")
        ->required()
        ->type_name("FILE.db");
    command->add_option("--dsn", options.dsn, "The DSN's name (default: the database's)")
        ->type_name("NAME");
    command
        ->add_option("--extension", options.extension,
                     "Path of rbfilter_sqlite.so (default: in rbdump's library folder)")
        ->type_name("PATH");
    // The lambda holds options by reference, so options must outlive the parsing. Without the flag
    // it does not run and keepDamaged stays false, which is the "error" that default_str merely
    // shows in the help.
    command
        ->add_option_function<std::string>(
            "--on-damage",
            [&options](const std::string &value) { options.keepDamaged = value == "keep"; },
            "A damaged table: its queries fail after the records read (error), or end "
            "normally (keep)")
        ->check(CLI::IsMember({"error", "keep"}).description(""))
        ->type_name("error|keep")
        ->default_str("error");
    command->footer(std::string(kOdbcNotes) + "\nExit codes: see rbdump --help.\n");
    return command;
}

ExitCode RunOdbc(const CommonOptions &common, const OdbcOptions &options) {
    if (options.values.dates == DateStyle::kPicture)
        Fail(ExitCode::kUsage, "odbc: --dates takes iso or raw: the lent tables give no pictures");
    const std::string extension =
        options.extension.empty() ? ExtensionBesideRbdump() : Absolute(options.extension);
    const Session session(common);
    const std::string dataFile = Absolute(session.paths().dataFile);
    const std::vector<TableInfo> &catalog = session.catalog();
    std::vector<const TableInfo *> listed;
    // Tables without columns are listed too, although the loop below skips them, so that names[i]
    // always belongs to catalog[i].
    for (const TableInfo &table : catalog) listed.push_back(&table);
    std::vector<std::string> renames;
    const std::vector<OutputNames> names = NamesFor(listed, NameRules::kSqlite, renames);
    NoteRenames(session.paths().dataFile, renames);

    const std::vector<std::string> lend = LendOptionsFor(common, options);
    const OutputTarget target = ResolveOutputTarget(options.output);
    AtomicFile file(target.path);
    // SQLite opens the file by its path, so this descriptor is not needed. It is closed before
    // SQLite opens the file because on POSIX closing any descriptor of a file drops the process's
    // locks on it.
    file.CloseDescriptor();
    // Declared after file, so on leaving the scope the connection is closed before the AtomicFile
    // is destroyed.
    OdbcFile db(file.temporaryPath(), extension);
    // One transaction covers all the tables; otherwise each CREATE would be committed to disk by
    // itself.
    db.Execute("BEGIN");
    for (size_t i = 0; i < catalog.size(); ++i) {
        if (!CanCreate(catalog[i], SqlDialect::kSqlite)) {
            std::fprintf(stderr, "rbdump: %s: note: table %s has no columns and is not lent: "
                                 "SQLite holds no table without them\n",
                         session.paths().dataFile.c_str(), Escaped(catalog[i].name).c_str());
            continue;
        }
        // The new table takes the output name, which may be a renamed one, while the arguments
        // carry the database's absolute path and the table's name in the catalog. The options
        // follow as further string literals, such as encoding=CP850.
        std::string sql = "CREATE VIRTUAL TABLE " + rbhost::QuoteIdentifier(names[i].table) +
                          " USING rbase(" + Literal(dataFile) + ", " + Literal(catalog[i].name);
        for (const std::string &option : lend) sql += ", " + Literal(option);
        db.Execute(sql + ")");
    }
    db.Execute("COMMIT");
    // The order matters: SQLite must have committed and let go of the file before Commit puts it
    // under its final name.
    db.Close();
    file.Commit();

    const std::string dsn = options.dsn.empty() ? DatabaseName(dataFile) : options.dsn;
    // Printed only after the file is in place, so a run that failed earlier appends no DSN to
    // odbc.ini. Database= gives the final path, not the temporary one.
    std::printf("[%s]\nDescription=RBase database %s, lent by rbfilter_sqlite\nDriver=SQLite3\n"
                "Database=%s\nLoadExt=%s\n",
                dsn.c_str(), dataFile.c_str(), Absolute(target.path).c_str(), extension.c_str());
    return ReportLostTables(session, "lent");
}

}  // namespace rbdump
