// rbdump: gets the data out of RBase 5000 databases through librbfilter.so. Parses the
// command line, runs one command and turns failures into one stderr line and an exit code.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "option_checks.h"
#include "output_file.h"
#include "rbhost/table.h"

#ifndef RBDUMP_VERSION
#define RBDUMP_VERSION "0"
#endif

namespace {

using rbdump::ExitCode;

constexpr const char *kExitCodes =
    "Exit codes:\n"
    "  0  success\n"
    "  1  the export is incomplete (damaged record chain, tables lost to a schema file\n"
    "     that ends early, lost currency digits, dates outside PostgreSQL's range written\n"
    "     as NULL): the output holds what could be read\n"
    "  2  usage: bad option or argument, unknown encoding, unknown table name, several\n"
    "     tables for one CSV or TSV output\n"
    "  3  file not found, or not a database file name\n"
    "  4  the schema file is missing or cannot be opened\n"
    "  5  no user table, the catalog cannot be read, or not an RBase 5000 database\n"
    "  6  the output could not be written\n"
    "  7  librbfilter.so could not be loaded\n"
    "  8  load: the PostgreSQL server could not be reached, or refused the login\n"
    "  128 + N  ended by signal N (SIGINT, SIGTERM, SIGHUP); no output file is left\n";

// Most databases need the two options of the example: the code page their texts are in,
// and the decimals of their currency, which the file does not store.
constexpr const char *kExample =
    "Example: the tables of a database written in code page 850 whose amounts have 3\n"
    "decimals, one CSV file per table in out/:\n"
    "  rbdump export --encoding CP850 --currency-decimals 3 -o out/ shop/SHOP2.RBF\n";

constexpr const char *kSeveralTables =
    "Several tables in one output: JSON writes one object whose members are the tables'\n"
    "arrays; JSON Lines writes {\"table\": NAME, \"row\": {...}} on each line; SQL one\n"
    "script; sqlite one database file. CSV and TSV hold one table: name it (export DB\n"
    "TABLE), or write one file per table with a folder (-o DIR/) or a {table} pattern.\n";

constexpr const char *kLoadNotes =
    "Types: integer, real, double precision, date, time, numeric for currency, varchar or\n"
    "text; rows go through binary COPY. Texts, dates and names follow the rules of\n"
    "export --format sql --sql postgres. Each table is one transaction unless\n"
    "--one-transaction; a failure rolls back that transaction and names the table and\n"
    "record (exit 6); a damaged table keeps the records that could be read, with the\n"
    "comment \"N of M records could be read\" (exit 1). Passwords never appear in messages.\n"
    "Example: rbdump --encoding CP850 load SHOP2.RBF postgresql://me@db/shop --schema shop\n";

// The names an enum option takes, in any case, in the order the help shows them; CLI11's
// transformer turns them into values.
template <typename T>
using Names = std::vector<std::pair<std::string, T>>;

const Names<rbdump::DateStyle> kDateStyles{{"iso", rbdump::DateStyle::kIso},
                                           {"raw", rbdump::DateStyle::kRaw},
                                           {"picture", rbdump::DateStyle::kPicture}};
const Names<rbdump::SqlDialect> kDialects{{"sqlite", rbdump::SqlDialect::kSqlite},
                                          {"postgres", rbdump::SqlDialect::kPostgres}};
const Names<rbdump::Format> kFormats{
    {"csv", rbdump::Format::kCsv},   {"tsv", rbdump::Format::kTsv},
    {"json", rbdump::Format::kJson}, {"jsonl", rbdump::Format::kJsonLines},
    {"sql", rbdump::Format::kSql},   {"sqlite", rbdump::Format::kSqlite}};
const Names<rbdump::IfExists> kIfExists{{"fail", rbdump::IfExists::kFail},
                                        {"replace", rbdump::IfExists::kReplace},
                                        {"append", rbdump::IfExists::kAppend}};
const Names<std::string> kLineEnds{{"crlf", "\r\n"}, {"lf", "\n"}};

// An option whose value is one of the names of `names`, in any case; shown as "a|b|c".
// Transformers run last added first: IsMember lets only the names through (and says which
// there are), then Transformer turns the name into its value.
template <typename T>
CLI::Option *AddChoice(CLI::App &command, const std::string &name, T &value,
                       const Names<T> &names, const std::string &help) {
    std::string shown;
    for (const auto &entry : names) shown += (shown.empty() ? "" : "|") + entry.first;
    return command.add_option(name, value, help)
        ->transform(CLI::Transformer(names, CLI::ignore_case).description(""))
        ->transform(CLI::IsMember(names, CLI::ignore_case).description(""))
        ->type_name(shown);
}

// A currency amount is stored as a whole number; the file does not say where its decimal
// point goes, so the option places it.
void AddCurrencyDecimals(CLI::App &command, int &decimals) {
    command
        .add_option("--currency-decimals", decimals,
                    "Where the decimal point goes in the whole number a currency amount is "
                    "stored as: the digits after it (a stored 1999 is 19.99 with 2, 0.1999 "
                    "with 4)")
        ->check(CLI::Range(0, 18).description(""))
        ->type_name("0..18")
        ->default_str("2");
}

void AddValueOptions(CLI::App &command, rbdump::ValueOptions &values) {
    AddChoice(command, "--dates", values.dates, kDateStyles,
              "Dates as iso (YYYY-MM-DD), raw (Julian day number) or picture (the database's "
              "own date format)")
        ->default_str("iso");
    AddCurrencyDecimals(command, values.currencyDecimals);
}

void AddJobs(CLI::App &command, rbdump::CommonOptions &common) {
    command
        .add_option("-j,--jobs", common.jobs,
                    "Tables read at once, each by a worker of its own (default: one per CPU, at "
                    "most one per table)")
        ->check(CLI::Range(1, rbdump::kMaxJobs).description(""))
        ->type_name("N");
}

void AddDatabase(CLI::App &command, rbdump::CommonOptions &common, bool tables) {
    command
        .add_option("DB", common.database,
                    "The data file (NAME2.RBF), the schema file (NAME1.RBF), or a folder "
                    "holding one database")
        ->required();
    if (tables)
        command.add_option("TABLE", common.tables, "Only these tables (default: every user table)");
}

// The first argument that is neither an option nor the value of a global option: the
// command word, or empty when there is none.
std::string CommandWord(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--library" || arg == "--encoding") {
            ++i;
            continue;
        }
        if (arg.empty() || arg[0] != '-') return arg;
    }
    return {};
}

std::vector<std::string> CommandNames(const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::App *command : app.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

bool IsCommand(const CLI::App &app, const std::string &word) {
    const std::vector<std::string> names = CommandNames(app);
    return std::find(names.begin(), names.end(), word) != names.end();
}

int ReportUsage(const std::string &message) {
    std::fprintf(stderr, "rbdump: %s; see rbdump --help\n", message.c_str());
    return static_cast<int>(ExitCode::kUsage);
}

}  // namespace

int main(int argc, char **argv) {
    rbdump::SetUpSignals();
    CLI::App app{"rbdump: gets the data out of RBase 5000 databases, through librbfilter.so",
                 "rbdump"};
    app.footer(std::string(kExample) + "\n" + kExitCodes);
    app.set_version_flag("--version", std::string("rbdump ") + RBDUMP_VERSION);
    app.require_subcommand(1);
    app.fallthrough();

    rbdump::CommonOptions common;
    app.add_option("--library", common.library,
                   "Path of librbfilter.so (default: beside rbdump, or in ../lib)");
    app.add_option("--encoding", common.encoding,
                   "Code page of the database's texts (any single-byte iconv name; not UTF-8, "
                   "UTF-16 or UTF-32)")
        ->default_str("CP437");
    app.add_flag("-q,--quiet", common.quiet, "No progress line");

    CLI::App *tables = app.add_subcommand("tables", "List the user tables, one a line");
    AddDatabase(*tables, common, false);
    bool longForm = false;
    tables->add_flag("-l,--long", longForm, "Also show the number of columns and records");

    CLI::App *schema =
        app.add_subcommand("schema", "Show each table's columns with type and width");
    AddDatabase(*schema, common, true);
    rbdump::SqlDialect schemaDialect = rbdump::SqlDialect::kSqlite;
    CLI::Option *schemaSql = AddChoice(*schema, "--sql", schemaDialect, kDialects,
                                       "Print CREATE TABLE statements in this dialect");
    rbdump::ValueOptions schemaValues;
    AddValueOptions(*schema, schemaValues);

    CLI::App *exporter = app.add_subcommand("export", "Write the tables' data");
    AddDatabase(*exporter, common, true);
    rbdump::ExportOptions options;
    AddChoice(*exporter, "-f,--format", options.format, kFormats, "Output format")
        ->default_str("csv");
    exporter->add_option("-o,--output", options.output,
                         "Output file; a folder (existing, or ending in /) for one file per "
                         "table; or a pattern with {table}; - for standard output (the default)");
    exporter->footer(std::string(kSeveralTables) + "\n" + kExample + "\n" + kExitCodes);
    exporter->add_flag(
        "--no-header", [&](int64_t) { options.delimited.header = false; },
        "CSV/TSV: no header row");
    std::string delimiter = ",";
    exporter
        ->add_option("--delimiter", delimiter,
                     "CSV field delimiter: one single-byte character, not a quote or line break")
        ->default_str(",");
    CLI::Option *nullText = exporter->add_option(
        "--null", options.delimited.nullText,
        "CSV/TSV: text written for a null, without the delimiter, a quote or a line break "
        "(default: nothing in CSV, \\N in TSV)");
    CLI::Option *lineEnd =
        AddChoice(*exporter, "--eol", options.delimited.lineEnd, kLineEnds,
                  "CSV/TSV line end (default: crlf for CSV, lf for TSV)");
    AddChoice(*exporter, "--sql", options.dialect, kDialects,
              "Dialect of --format sql")
        ->default_str("sqlite");
    AddValueOptions(*exporter, options.values);
    AddJobs(*exporter, common);

    CLI::App *count = app.add_subcommand("count", "Count each table's records by reading them all");
    AddDatabase(*count, common, true);
    AddJobs(*count, common);

    CLI::App *loader = app.add_subcommand(
        "load", "Copy the tables into a PostgreSQL server, one table each, with exact types");
    loader->add_option("DB", common.database,
                       "The data file (NAME2.RBF), the schema file (NAME1.RBF), or a folder "
                       "holding one database")
        ->required();
    rbdump::LoadOptions load;
    loader
        ->add_option("URI", load.target,
                     "The server, as psql takes it: postgresql://USER@HOST/DATABASE or "
                     "'host=... dbname=...'; PG* environment variables fill in the rest")
        ->required();
    loader->add_option("--schema", load.schema,
                       "Create the tables in this schema (made when missing; default: the "
                       "first of the server's search path)");
    // One name per --table: a vector option would take the URI after it as a second name.
    loader
        ->add_option("--table", common.tables,
                     "Only this table (repeatable; names as rbdump tables shows them)")
        ->allow_extra_args(false)
        ->type_name("NAME");
    AddChoice(*loader, "--if-exists", load.ifExists, kIfExists,
              "When a table is already there: fail before any row is sent (exit 6), replace it "
              "(drop and create), or append to it")
        ->default_str("fail");
    loader->add_flag("--one-transaction", load.oneTransaction,
                     "Load the whole database in one transaction (default: one per table)");
    AddCurrencyDecimals(*loader, load.values.currencyDecimals);
    loader->footer(std::string(kLoadNotes) + "\n" + kExitCodes);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help and --version end the parse with exit code 0 and print through exit().
        if (e.get_exit_code() == 0) return app.exit(e);
        const std::string command = CommandWord(argc, argv);
        if (!command.empty() && !IsCommand(app, command))
            return ReportUsage("unknown command '" + rbhost::Escaped(command) +
                               "' (did you mean '" +
                               rbdump::NearestCommand(command, CommandNames(app)) + "'?)");
        return ReportUsage(e.what());
    }
    options.lineEndGiven = lineEnd->count() > 0;
    options.nullGiven = nullText->count() > 0;
    std::optional<rbdump::SqlDialect> schemaStatements;
    if (schemaSql->count() > 0) schemaStatements = schemaDialect;

    try {
        if (exporter->parsed()) {
            options.delimited.delimiter = rbdump::DelimiterFrom(delimiter);
            if (nullText->count() > 0)
                rbdump::CheckNullText(options.delimited.nullText, options.format,
                                      options.delimited.delimiter);
        }
        ExitCode code = ExitCode::kSuccess;
        if (tables->parsed())
            code = rbdump::RunTables(common, longForm);
        else if (schema->parsed())
            code = rbdump::RunSchema(common, schemaStatements, schemaValues);
        else if (exporter->parsed())
            code = rbdump::RunExport(common, options);
        else if (count->parsed())
            code = rbdump::RunCount(common);
        else if (loader->parsed())
            code = rbdump::RunLoad(common, load);
        return static_cast<int>(code);
    } catch (const rbdump::Failure &failure) {
        std::fprintf(stderr, "rbdump: %s\n", failure.what());
        return static_cast<int>(failure.code());
    } catch (const rbhost::Error &error) {
        const bool encoding = error.kind() == rbhost::ErrorKind::kEncoding;
        std::fprintf(stderr, "rbdump: %s%s%s\n", encoding ? "--encoding: " : "", error.what(),
                     rbdump::AdviceFor(error.kind()));
        return static_cast<int>(rbdump::ExitCodeFor(error.kind()));
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "rbdump: out of memory\n");
        return static_cast<int>(ExitCode::kIncomplete);
    }
}
