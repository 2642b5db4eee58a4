// rbdump: gets the data out of RBase 5000 databases through librbfilter.so. Parses the
// command line, runs one command and turns failures into one stderr line and an exit code.
#include <CLI/CLI.hpp>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "batch/child_report.h"
#include "commands.h"
#include "exit_statuses.h"
#include "odbc.h"
#include "option_checks.h"
#include "output_file.h"
#include "rbhost/table.h"

#ifndef RBDUMP_VERSION
// The version that --version prints when the build defines no RBDUMP_VERSION of its own.
#define RBDUMP_VERSION "0"
#endif

namespace {

using rbdump::ExitCode;

// Memory a table's writer frees stays with the allocator for the next table's instead of
// going back to the system: the Parquet writer's buffers grow to megabytes for every table
// (its pages, its dictionaries), and mapping them in anew each time took a third of a
// one-job export. glibc's largest threshold for mapping a block of its own is 32 MiB.
void KeepFreedMemory() {
    // Setting this by hand also switches off glibc's own adjustment of the threshold, so it stays
    // at 33,554,432 bytes for the whole run. Smaller blocks come from the heap, where a later
    // allocation can reuse them; larger ones are still mapped and unmapped one by one.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Free memory at the top of the heap goes back to the system once it passes 256 MiB. The price
    // is resident memory: a process may sit on up to that much free heap between tables.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

// Most databases need the two options of the example: the code page their texts are in,
// and the decimals of their currency, which the file does not store.
constexpr const char *kExample =
    "Example: the tables of a database written in code page 850 whose amounts have 3\n"
    "decimals, one CSV file per table in out/:\n"
    "  rbdump export --encoding CP850 --currency-decimals 3 -o out/ shop/SHOP2.RBF\n";

// Ends the footers of the commands that set one here. The table itself stands in the program's own
// help, which main completes with ExitCodeTable.
constexpr const char *kSeeExitCodes = "Exit codes: see rbdump --help.\n";

constexpr const char *kTablesExamples =
    "Examples:\n"
    "  rbdump tables shop/SHOP2.RBF\n"
    "  rbdump tables -l --encoding CP850 shop\n";

constexpr const char *kSchemaExamples =
    "Examples:\n"
    "  rbdump schema shop CUSTOMER ORDERS\n"
    "  rbdump schema --sql postgres --currency-decimals 3 shop\n";

constexpr const char *kCountExamples =
    "Examples:\n"
    "  rbdump count shop\n"
    "  rbdump count -j 4 shop/SHOP2.RBF ORDERS\n";

// The width AddExitCode wraps at, counted from the start of each line and including the indent of
// the meaning column. With "128 + N" seven characters long, that column is 2 + 7 + 2 = 11, which
// leaves 69 characters for words.
constexpr size_t kHelpWidth = 80;
// The meanings start after the widest code, "128 + N".
constexpr size_t kMeaningColumn = 2 + std::char_traits<char>::length(rbdump::kSignalStatus) + 2;

// One code of the exit code table: "  CODE  meaning", the meaning wrapped at the help's
// width, its further lines under its first word.
void AddExitCode(std::string &table, const std::string &code, const std::string &meaning) {
    // `line` collects the whole entry, line breaks included, and joins the table in one piece at
    // the end.
    std::string line = "  " + code;
    // Pads the code so that the meaning starts at column 11: "  0" grows from 3 characters to 11.
    // resize would also cut a longer code, so the column has to be derived from the widest one.
    line.resize(kMeaningColumn, ' ');
    // Where the current output line starts within `line`; the difference from line.size() is the
    // width used so far.
    size_t lineStart = 0;
    bool lineEmpty = true;
    std::istringstream words(meaning);
    for (std::string word; words >> word;) {
        // The 1 is the blank before the word. With 74 characters used, a word of 5 gives exactly
        // 80 and stays, while one of 6 goes to the next line. A word too long for any line is
        // still written, on a line of its own, because an empty line is never broken.
        if (!lineEmpty && line.size() - lineStart + 1 + word.size() > kHelpWidth) {
            line += '\n';
            lineStart = line.size();
            line += std::string(kMeaningColumn, ' ');
            lineEmpty = true;
        }
        line += (lineEmpty ? "" : " ") + word;
        lineEmpty = false;
    }
    table += line + '\n';
}

// Builds the table from kExitStatuses, so a status added there shows up in the help by itself. The
// signal status is a range and not a single number, so it comes from its own two constants, as the
// last entry.
std::string ExitCodeTable() {
    std::string table = "Exit codes:\n";
    for (const rbdump::ExitStatus &status : rbdump::kExitStatuses)
        AddExitCode(table, std::to_string(static_cast<int>(status.code)), status.meaning);
    AddExitCode(table, rbdump::kSignalStatus, rbdump::kSignalMeaning);
    return table;
}

constexpr const char *kSeveralTables =
    "Several tables in one output: JSON writes one object whose members are the tables'\n"
    "arrays; JSON Lines writes {\"table\": NAME, \"row\": {...}} on each line; SQL one\n"
    "script; sqlite one database file. CSV, TSV and Parquet hold one table: name it\n"
    "(export DB TABLE), or write one file per table with a folder (-o DIR/) or a {table}\n"
    "pattern.\n";

constexpr const char *kParquetTypes =
    "Parquet types (every column OPTIONAL): integer INT32; real FLOAT; double DOUBLE;\n"
    "date DATE (--dates raw: INT32 Julian day numbers; a date outside DATE is null);\n"
    "time TIME(MILLIS), 24:00:00 as 86,400,000 ms; currency INT64 DECIMAL(18, the\n"
    "--currency-decimals); text and note STRING. Texts are dictionary-encoded until a\n"
    "column chunk's dictionary holds 1 MiB, then PLAIN. A table without columns is left\n"
    "out with a note.\n";

constexpr const char *kLoadNotes =
    "Types: integer, real, double precision, date, time, numeric for currency, varchar or\n"
    "text; rows go through binary COPY. Texts, dates and names follow the rules of\n"
    "export --format sql --sql postgres. Each table is one transaction unless\n"
    "--one-transaction; a failure rolls back that transaction and names the table and\n"
    "record (exit 6); a damaged table keeps the records that could be read, with the\n"
    "comment \"N of M records could be read\" (exit 1). Passwords never appear in messages.\n"
    "A signal ends the run with a line naming the tables committed, the one rolled back\n"
    "and those not loaded (exit 128 + the signal).\n"
    "Examples:\n"
    "  rbdump --encoding CP850 load SHOP2.RBF postgresql://me@db/shop --schema shop\n"
    "  rbdump load shop --table CUSTOMER 'host=db dbname=shop' --if-exists replace\n";

// The names an enum option takes, in any case, in the order the help shows them; CLI11's
// transformer turns them into values.
template <typename T>
using Names = std::vector<std::pair<std::string, T>>;

// Read in both directions: the option turns a name into a value, and batch turns the value back
// into a name with NameOf for its child's command line. A style missing from this list would reach
// the child as an empty argument.
const Names<rbdump::DateStyle> kDateStyles{{"iso", rbdump::DateStyle::kIso},
                                           {"raw", rbdump::DateStyle::kRaw},
                                           {"picture", rbdump::DateStyle::kPicture}};
const Names<rbdump::SqlDialect> kDialects{{"sqlite", rbdump::SqlDialect::kSqlite},
                                          {"postgres", rbdump::SqlDialect::kPostgres}};
// Filled by a call during static initialisation, before main runs, unlike the lists around it that
// spell out their names.
const Names<rbdump::Format> kFormats = rbdump::FormatNames();
const Names<rbdump::IfExists> kIfExists{{"fail", rbdump::IfExists::kFail},
                                        {"replace", rbdump::IfExists::kReplace},
                                        {"append", rbdump::IfExists::kAppend}};
const Names<rbparquet::Compression> kCompressions{{"zstd", rbparquet::Compression::kZstd},
                                                  {"snappy", rbparquet::Compression::kSnappy},
                                                  {"none", rbparquet::Compression::kNone}};
// The values are the line end's bytes themselves, so the option fills the field with what is to be
// written and no later step has to translate it.
const Names<std::string> kLineEnds{{"crlf", "\r\n"}, {"lf", "\n"}};
const Names<rbdump::NameCase> kNameCases{{"lower", rbdump::NameCase::kLower},
                                         {"keep", rbdump::NameCase::kKeep}};

// An option whose value is one of the names of `names`, in any case; shown as "a|b|c".
// Transformers run last added first: IsMember lets only the names through (and says which
// there are), then Transformer turns the name into its value.
template <typename T>
CLI::Option *AddChoice(CLI::App &command, const std::string &name, T &value,
                       const Names<T> &names, const std::string &help) {
    // Joins the names for the help, "iso|raw|picture" for the dates. The empty descriptions below
    // keep CLI11 from adding its own listing of the same names. The option is returned so that
    // callers can set a default text or ask later whether it was given.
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
    // default_str changes what the help shows and does not assign anything. The real default is
    // the initial value of the variable behind `decimals`, so the two have to be changed together;
    // the same goes for the other default_str calls in these functions.
    command
        .add_option("--currency-decimals", decimals,
                    "Where the decimal point goes in the whole number a currency amount is "
                    "stored as: the digits after it (a stored 1999 is 19.99 with 2, 0.1999 "
                    "with 4)")
        ->check(CLI::Range(0, 18).description(""))
        ->type_name("0..18")
        ->default_str("2");
}

// The pair that schema, export and odbc share. load takes the decimals alone, and batch registers
// its own --dates because it has to know whether that option was typed.
void AddValueOptions(CLI::App &command, rbdump::ValueOptions &values) {
    AddChoice(command, "--dates", values.dates, kDateStyles,
              "Dates as iso (YYYY-MM-DD), raw (Julian day number) or picture (the database's "
              "own date format)")
        ->default_str("iso");
    AddCurrencyDecimals(command, values.currencyDecimals);
}

// --schema and --names; answers whether either was given.
std::function<bool()> AddPostgresNaming(CLI::App &command, rbdump::PostgresNaming &naming,
                                        const std::string &schemaHelp) {
    // The option pointers are kept for the answer below. They belong to `command`, and stay valid
    // as long as the program's CLI::App does.
    CLI::Option *schema =
        command.add_option("--schema", naming.schema, schemaHelp)
            ->check(CLI::Validator(
                [](const std::string &name) {
                    // A CLI11 validator answers an empty string for a good value and the complaint
                    // for a bad one, so the text returned for the empty name is what makes the
                    // parse fail.
                    return name.empty() ? std::string("takes a schema name, not an empty one")
                                        : std::string();
                },
                ""))
            ->type_name("NAME");
    CLI::Option *names =
        AddChoice(command, "--names", naming.nameCase, kNameCases,
                  "PostgreSQL table and column names: folded to lower case (A-Z only), or kept "
                  "as stored (then quoted in queries: \"CUSTOMER\")")
            ->default_str("lower");
    // The counts are read when the function is called, not here: at this point nothing is parsed
    // and both are 0. It therefore has to be called after the parse, as the commands' run
    // functions do.
    return [schema, names] { return schema->count() + names->count() > 0; };
}

// Binds common.jobs for export, count and load. A typed 0 is refused by the range, so the default
// is reached by leaving the option out. batch does not use this, since its -j counts databases and
// fills another field.
void AddJobs(CLI::App &command, rbdump::CommonOptions &common) {
    command
        .add_option("-j,--jobs", common.jobs,
                    "Tables read at once, each by a worker of its own (default: one per CPU, at "
                    "most one per table)")
        ->check(CLI::Range(1, rbdump::kMaxJobs).description(""))
        ->type_name("N");
}

// The program's own options, which every command takes after its name as well: each
// command's help then lists them.
void AddGlobalOptions(CLI::App &command, rbdump::CommonOptions &common) {
    // Called for the program and for each command with the same `common`, so "rbdump --encoding
    // CP850 tables shop" and "rbdump tables --encoding CP850 shop" write the same field.
    command.add_option("--library", common.library,
                       "Path of librbfilter.so (default: beside rbdump, or in ../lib)");
    command
        .add_option("--encoding", common.encoding,
                    "Code page of the database's texts (any single-byte iconv name; not UTF-8, "
                    "UTF-16 or UTF-32)")
        ->default_str("CP437");
    command.add_flag("-q,--quiet", common.quiet, "No progress line");
}

// CLI11 fills positional arguments in the order they were added, so DB has to come before a
// command's further ones. TABLE is a list that takes the words left over; load passes false
// because its second word is the URI, and names its tables with --table instead.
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
    // Used for error messages after a failed parse, when CLI11's own result cannot be relied on.
    // For "rbdump --encoding CP850 exprot shop" it steps over the option and its value and answers
    // "exprot".
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // These are the two options of AddGlobalOptions that take a value; without the extra step
        // CP850 would be read as the command. Written as --encoding=CP850 the value is part of the
        // same argument, and the test for '-' below passes over it.
        if (arg == "--library" || arg == "--encoding") {
            ++i;
            continue;
        }
        // An empty argument ends the search too and comes back as the empty word, which
        // ReportParseError treats as no command.
        if (arg.empty() || arg[0] != '-') return arg;
    }
    return {};
}

// The empty filter asks CLI11 for the subcommands registered. Called without an argument,
// get_subcommands gives the ones that were parsed, which after a failed parse may be none.
std::vector<std::string> CommandNames(const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::App *command : app.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

// Asked before app.get_subcommand(word), which throws for a name it does not know.
bool IsCommand(const CLI::App &app, const std::string &word) {
    const std::vector<std::string> names = CommandNames(app);
    return std::find(names.begin(), names.end(), word) != names.end();
}

// The first option on the command line that neither `command` nor the program takes, as
// typed ("--fromat", "-x"), or empty. The values of options are passed over. Without a
// command (null), only the options before the first word are the program's.
std::string UnknownOption(CLI::App &app, CLI::App *command, int argc, char **argv) {
    // Walks the arguments much as the parse does, so that a value is not mistaken for an option.
    // It answers with the first unknown name, and an empty string means the error lies elsewhere.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--" the arguments are positional, whatever they look like. Without a known
        // command the walk stops at the first word, because options after a mistyped command
        // cannot be judged.
        if (arg == "--" || (command == nullptr && (arg.empty() || arg[0] != '-'))) return {};
        // Words are skipped, and so is a lone "-", which stands for standard input or output.
        if (arg.size() < 2 || arg[0] != '-') continue;
        // Cuts an attached value off: "--format=csv" gives "--format" and "-fcsv" gives "-f". For
        // joined short flags such as "-lq" it is the first letter that is looked up.
        const std::string name = arg[1] == '-' ? arg.substr(0, arg.find('=')) : arg.substr(0, 2);
        // The command's options are tried first, then the program's, because fallthrough lets a
        // command line give program options after the command's name.
        const CLI::Option *option = command ? command->get_option_no_throw(name) : nullptr;
        if (option == nullptr) option = app.get_option_no_throw(name);
        if (option == nullptr) return name;
        // A type size of 0 marks a flag, which takes no value. Equal lengths mean that nothing was
        // attached: "--format csv" steps over "csv", while for "--format=csv" the name is shorter
        // than the argument and the next one is still looked at. This is what keeps "-x" in
        // "--null -x" from being reported as an option.
        if (option->get_type_size() != 0 && name.size() == arg.size()) ++i;
    }
    return {};
}

// The long names, as typed, of the options of `command`.
std::vector<std::string> LongOptionNames(const CLI::App &command) {
    // CLI11 keeps long names without their dashes. They are put back so that the names compare
    // with what was typed and can be shown as they are.
    std::vector<std::string> names;
    for (const CLI::Option *option : command.get_options())
        for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
    return names;
}

// `command` empty: the program's help.
int ReportUsage(const std::string &message, const std::string &command = {}) {
    // With `command` "export" the line ends in "see rbdump export --help", and without one in "see
    // rbdump --help". The answer is the usage exit status, so callers can return the call itself.
    std::fprintf(stderr, "rbdump: %s; see rbdump %s--help\n", message.c_str(),
                 command.empty() ? "" : (command + " ").c_str());
    return static_cast<int>(ExitCode::kUsage);
}

// The limit handed to Nearest; an empty answer leaves the suggestion out of the message.
// "--fromat" is within it: two letters replaced give "--format".
constexpr size_t kMostEditsOfAMistypedOption = 2;

// A long option is suggested for a mistyped one; any short one is a letter away.
int ReportUnknownOption(CLI::App &app, CLI::App *command, const std::string &option) {
    // A command's list also holds the program's options that AddGlobalOptions registered on it, so
    // a mistyped --encoding finds its match after a command as well.
    const std::vector<std::string> names = LongOptionNames(command == nullptr ? app : *command);
    const std::string nearest =
        option.starts_with("--") ? rbdump::Nearest(option, names, kMostEditsOfAMistypedOption)
                                 : std::string();
    // The typed text goes through Escaped before it is printed, as it may hold arbitrary bytes.
    return ReportUsage("unknown option '" + rbhost::Escaped(option) + "'" +
                           (nearest.empty() ? "" : " (did you mean '" + nearest + "'?)"),
                       command == nullptr ? std::string() : command->get_name());
}

// What a bare rbdump prints: the commands, and where the rest is told.
void PrintShortUsage(const CLI::App &app) {
    // Written to stderr because a command line without a command is a usage error; the full help
    // that --help asks for is printed by CLI11 instead.
    std::string usage = "Usage: rbdump [--encoding NAME] [--library PATH] [-q] COMMAND DB ...\n"
                        "Commands:\n";
    for (const CLI::App *command : app.get_subcommands({})) {
        std::string line = "  " + command->get_name();
        // Pads name and indent to ten columns: "  tables" is 8 characters and gets two blanks.
        // resize would cut a name of more than 8 letters, and one of exactly 8 would touch its
        // description, so a longer command name needs a wider column.
        line.resize(10, ' ');
        usage += line + command->get_description() + "\n";
    }
    usage += "See rbdump --help for the options and exit codes, rbdump COMMAND --help for a "
             "command's.\n";
    std::fputs(usage.c_str(), stderr);
}

// A command of the program: its part of the command line, and what runs it once the
// command line is parsed (checks of its values the parse cannot make, then the command),
// which gives the exit status. The values its options fill in live with the run.
struct Command {
    // Not owned: the subcommand belongs to the CLI::App in main, which has to outlive the list of
    // commands.
    CLI::App *app;
    std::function<int()> run;
};

// The exit code as the int that main returns and the run functions share.
int Status(ExitCode code) {
    return static_cast<int>(code);
}

// --schema and --names without the PostgreSQL dialect.
int ReportNamingWithoutPostgres() {
    return ReportUsage("--schema and --names name PostgreSQL tables: they go with "
                       "--sql postgres (and, for export, --format sql)");
}

// The pattern of the Add functions: register the subcommand, bind its options to values that
// outlive the call, and return the function that runs it. Nothing is read here, as the values are
// filled by the later parse.
Command AddTables(CLI::App &app, rbdump::CommonOptions &common) {
    CLI::App *tables = app.add_subcommand("tables", "List the user tables, one a line");
    AddDatabase(*tables, common, false);
    // The parse writes through the reference given to add_flag long after this function has
    // returned, so the bool cannot be a local. The lambda's copy of the pointer keeps it alive
    // until the command has run.
    const auto longForm = std::make_shared<bool>(false);
    tables->add_flag("-l,--long", *longForm, "Also show the number of columns and records");
    AddGlobalOptions(*tables, common);
    tables->footer(std::string(kTablesExamples) + "\n" + kSeeExitCodes);
    return {tables, [&common, longForm] { return Status(rbdump::RunTables(common, *longForm)); }};
}

// What schema's own options fill in. The initial dialect has no effect by itself: AddSchema's run
// function looks at it when --sql was typed.
struct SchemaOptions {
    rbdump::SqlDialect dialect = rbdump::SqlDialect::kSqlite;
    rbdump::ValueOptions values;
    rbdump::PostgresNaming naming;
};

Command AddSchema(CLI::App &app, rbdump::CommonOptions &common) {
    CLI::App *schema =
        app.add_subcommand("schema", "Show each table's columns with type and width");
    AddDatabase(*schema, common, true);
    const auto options = std::make_shared<SchemaOptions>();
    // No default is shown, since leaving --sql out is a mode of its own: the column listing
    // instead of statements. The pointer is kept to tell the two apart.
    CLI::Option *sql = AddChoice(*schema, "--sql", options->dialect, kDialects,
                                 "Print CREATE TABLE statements in this dialect");
    AddValueOptions(*schema, options->values);
    const auto namingGiven =
        AddPostgresNaming(*schema, options->naming,
                          "With --sql postgres: the schema that names every table (default "
                          "public)");
    AddGlobalOptions(*schema, common);
    schema->footer(std::string(kSchemaExamples) + "\n" + kSeeExitCodes);
    return {schema, [&common, options, sql, namingGiven] {
                // Stays empty when --sql was not given. Looking at the dialect alone would not do,
                // because it holds SQLite from the start.
                std::optional<rbdump::SqlDialect> statements;
                if (sql->count() > 0) statements = options->dialect;
                // An empty optional differs from kPostgres as well, so --schema or --names is
                // refused both with --sql sqlite and without --sql.
                if (namingGiven() && statements != rbdump::SqlDialect::kPostgres)
                    return ReportNamingWithoutPostgres();
                return Status(
                    rbdump::RunSchema(common, statements, options->values, options->naming));
            }};
}

// export's options as typed, before they are checked and turned into ExportOptions.
struct ExportCommandLine {
    // The pointers and functions below tell an option typed with its default value from one left
    // out, which the values alone cannot show. They are null or empty until AddExport sets them,
    // and RunExportCommand uses them without a check.
    rbdump::ExportOptions options;
    std::string columns;
    std::string delimiter = ",";
    CLI::Option *columnsGiven = nullptr;
    CLI::Option *nullText = nullptr;
    CLI::Option *lineEnd = nullptr;
    std::function<bool()> namingGiven;
    std::function<bool()> parquetGiven;
};

// Checks what the parse cannot (--schema and --names go with PostgreSQL's SQL; the
// delimiter, the column list and the null text), then exports.
int RunExportCommand(const rbdump::CommonOptions &common, ExportCommandLine &typed) {
    // Works on the options in place. The checks that end in a usage message come first, then the
    // conversions, and the export starts once both are through.
    rbdump::ExportOptions &options = typed.options;
    // Whether these were typed has to travel along, because the defaults depend on the format: CSV
    // ends lines with crlf and writes nothing for a null, TSV uses lf and \N.
    options.lineEndGiven = typed.lineEnd->count() > 0;
    options.nullGiven = typed.nullText->count() > 0;
    // Both halves have to hold. "--sql postgres --schema s" without "-f sql" leaves the format at
    // CSV, and is refused below instead of ignoring the schema.
    const bool postgresExport = options.format == rbdump::Format::kSql &&
                                options.dialect == rbdump::SqlDialect::kPostgres;
    if (typed.namingGiven() && !postgresExport) return ReportNamingWithoutPostgres();
    const bool parquet = options.format == rbdump::Format::kParquet;
    if (typed.parquetGiven() && !parquet)
        return ReportUsage("--compression and --row-group-size shape Parquet files: they go "
                           "with --format parquet");
    if (parquet && options.values.dates == rbdump::DateStyle::kPicture)
        return ReportUsage("--dates picture: Parquet holds dates as typed values, not as text: "
                           "give --dates iso (DATE, the default) or raw (Julian day numbers)");
    // Converted before the null text is checked, since that check needs the final delimiter: a
    // null text must not contain it.
    options.delimited.delimiter = rbdump::DelimiterFrom(typed.delimiter);
    // The list is parsed when the option was typed, not when its text is non-empty, so an empty
    // list still goes through ColumnNamesFrom.
    if (typed.columnsGiven->count() > 0) options.columns = rbdump::ColumnNamesFrom(typed.columns);
    if (options.nullGiven)
        rbdump::CheckNullText(options.delimited.nullText, options.format,
                              options.delimited.delimiter);
    return Status(rbdump::RunExport(common, options));
}

// The options of CSV and TSV.
void AddDelimitedOptions(CLI::App &exporter, ExportCommandLine &typed) {
    rbdump::DelimitedOptions &delimited = typed.options.delimited;
    // The flag works in reverse: the field says whether there is a header, and giving the option
    // clears it. The number of times it was given is ignored. The captured pointer leads into the
    // shared ExportCommandLine, which has to stay in place until the parse is over.
    exporter.add_flag(
        "--no-header", [header = &delimited.header](int64_t) { *header = false; },
        "CSV/TSV: no header row");
    exporter
        .add_option("--delimiter", typed.delimiter,
                    "CSV field delimiter: one single-byte character, not a quote or line break")
        ->default_str(",");
    // Kept, like the --eol option below, for RunExportCommand to ask whether it was given.
    typed.nullText = exporter.add_option(
        "--null", delimited.nullText,
        "CSV/TSV: text written for a null, without the delimiter, a quote or a line break "
        "(default: nothing in CSV, \\N in TSV)");
    typed.lineEnd = AddChoice(exporter, "--eol", delimited.lineEnd, kLineEnds,
                              "CSV/TSV line end (default: crlf for CSV, lf for TSV)");
}

// The options of Parquet; answers whether either was given.
std::function<bool()> AddParquetOptions(CLI::App &exporter, rbparquet::WriterOptions &parquet) {
    CLI::Option *compression =
        AddChoice(exporter, "--compression", parquet.compression, kCompressions,
                  "Parquet: how the pages are compressed")
            ->default_str("zstd");
    // Accepts 1 to 2,147,483,648 rows. The default shown is taken from the writer's constant, so
    // the help follows when that changes.
    CLI::Option *rowGroup =
        exporter
            .add_option("--row-group-size", parquet.rowGroupRows,
                        "Parquet: the rows of a row group; a row group also ends once it holds "
                        "16 MiB")
            ->check(CLI::Range(size_t{1}, size_t{1} << 31).description(""))
            ->type_name("ROWS")
            ->default_str(std::to_string(rbparquet::kDefaultRowGroupRows));
    // Like the answer of AddPostgresNaming, this is meaningful after the parse. RunExportCommand
    // uses it to refuse these options for other formats.
    return [compression, rowGroup] { return compression->count() + rowGroup->count() > 0; };
}

// Registers export in pieces, one helper for each group of options. The order of the calls is the
// order in which the help lists them.
Command AddExport(CLI::App &app, rbdump::CommonOptions &common) {
    CLI::App *exporter = app.add_subcommand("export", "Write the tables' data");
    AddDatabase(*exporter, common, true);
    const auto typed = std::make_shared<ExportCommandLine>();
    // A reference into the shared object, so the options bound through it stay valid after this
    // function returns.
    rbdump::ExportOptions &options = typed->options;
    AddChoice(*exporter, "-f,--format", options.format, kFormats, "Output format")
        ->default_str("csv");
    exporter->add_option("-o,--output", options.output,
                         "Output file; a folder (existing, or ending in /) for one file per "
                         "table; or a pattern with {table}; - for standard output (the default)");
    exporter->footer(std::string(kSeveralTables) + "\n" + kParquetTypes + "\n" + kExample + "\n" +
                     kSeeExitCodes);
    typed->columnsGiven =
        exporter
            ->add_option("--columns", typed->columns,
                         "Only these columns, in this order, separated by commas (names as "
                         "rbdump tables -l shows them, case ignored); every table exported "
                         "must have each of them")
            ->type_name("NAME,...");
    AddDelimitedOptions(*exporter, *typed);
    typed->parquetGiven = AddParquetOptions(*exporter, options.parquet);
    AddChoice(*exporter, "--sql", options.dialect, kDialects,
              "Dialect of --format sql")
        ->default_str("sqlite");
    AddValueOptions(*exporter, options.values);
    typed->namingGiven =
        AddPostgresNaming(*exporter, options.postgres,
                          "With --sql postgres: the schema that names every table, made by the "
                          "script when missing (default public)");
    AddJobs(*exporter, common);
    AddGlobalOptions(*exporter, common);
    return {exporter, [&common, typed] { return RunExportCommand(common, *typed); }};
}

// count has no options of its own, so its run function needs nothing beyond the shared `common`.
Command AddCount(CLI::App &app, rbdump::CommonOptions &common) {
    CLI::App *count = app.add_subcommand("count", "Count each table's records by reading them all");
    AddDatabase(*count, common, true);
    AddJobs(*count, common);
    AddGlobalOptions(*count, common);
    count->footer(std::string(kCountExamples) + "\n" + kSeeExitCodes);
    return {count, [&common] { return Status(rbdump::RunCount(common)); }};
}

Command AddLoad(CLI::App &app, rbdump::CommonOptions &common) {
    CLI::App *loader = app.add_subcommand(
        "load", "Copy the tables into a PostgreSQL server, one table each, with exact types");
    AddDatabase(*loader, common, false);
    const auto load = std::make_shared<rbdump::LoadOptions>();
    loader
        ->add_option("URI", load->target,
                     "The server, as psql takes it: postgresql://USER@HOST/DATABASE or "
                     "'host=... dbname=...'; PG* environment variables fill in the rest")
        ->required();
    // The answer is not needed here: load writes to PostgreSQL in any case, so there is no
    // combination to refuse.
    AddPostgresNaming(*loader, load->names,
                      "Create the tables in this schema (made when missing; default public)");
    // One name per --table: a vector option would take the URI after it as a second name.
    loader
        ->add_option("--table", common.tables,
                     "Only this table (repeatable; names as rbdump tables shows them)")
        ->allow_extra_args(false)
        ->type_name("NAME");
    AddChoice(*loader, "--if-exists", load->ifExists, kIfExists,
              "When a table is already there: fail before any row is sent (exit 6), replace it "
              "(drop and create), or append to it")
        ->default_str("fail");
    loader->add_flag("--one-transaction", load->oneTransaction,
                     "Load the whole database in one transaction (default: one per table)");
    // The decimals alone, not AddValueOptions: load offers no --dates, so that field keeps its
    // initial value.
    AddCurrencyDecimals(*loader, load->values.currencyDecimals);
    AddJobs(*loader, common);
    AddGlobalOptions(*loader, common);
    loader->footer(std::string(kLoadNotes) + "\n" + kSeeExitCodes);
    return {loader, [&common, load] { return Status(rbdump::RunLoad(common, *load)); }};
}

// The subcommand and its own options come from AddOdbcCommand; what it shares with the other
// commands is added afterwards. The options object is made first because the command binds to its
// fields.
Command AddOdbc(CLI::App &app, rbdump::CommonOptions &common) {
    const auto options = std::make_shared<rbdump::OdbcOptions>();
    CLI::App *odbc = rbdump::AddOdbcCommand(app, *options);
    AddDatabase(*odbc, common, false);
    AddValueOptions(*odbc, options->values);
    AddGlobalOptions(*odbc, common);
    return {odbc, [&common, options] { return Status(rbdump::RunOdbc(common, *options)); }};
}

constexpr const char *kBatchNotes =
    "Each database is converted by a child rbdump of its own, into OUTDIR/<folder's name>/\n"
    "<path in it>/<name>/ (the names export -o DIR/ gives), or for a database named itself\n"
    "OUTDIR/<its path>/<name>/; with --load into the schema named from that path. One JSON\n"
    "record per database is appended to OUTDIR/status.jsonl; a rerun skips the databases\n"
    "last recorded complete whose files and options are unchanged. Exit 0 when every\n"
    "database is complete or refused, 1 when any is partial or failed, 2 for usage.\n"
    "Examples:\n"
    "  rbdump batch archive/ -f csv -o out/ --timeout 600 --memory 2048\n"
    "  find /mnt -iname '*2.rbf' | rbdump batch --from - --load postgresql://me@db/arch \\\n"
    "      --status arch.jsonl\n";

// The name `value` has among `names`.
template <typename T>
std::string NameOf(const Names<T> &names, const T &value) {
    // A search by value, the reverse of what the option's transformer does. The first match wins,
    // and a value without a name gives an empty string.
    for (const auto &entry : names)
        if (entry.second == value) return entry.first;
    return {};
}

// batch's options as typed, before they become the child's.
struct BatchCommandLine {
    // The format and the dates are held as values here, although the child needs text: the options
    // accept any case, and RunBatchCommand turns the value back into the one listed name.
    rbdump::batch::BatchOptions options;
    rbdump::Format format = rbdump::Format::kCsv;
    rbdump::ValueOptions values;
    // A double, so that fractions of a megabyte can be given. It stays 0 when --memory is left
    // out; a typed 0 is refused by the option's check.
    double memoryMegabytes = 0;
    // Both pointers are there to refuse -f and --dates next to --load. The values cannot show
    // that, as a typed "csv" equals the default.
    CLI::Option *formatGiven = nullptr;
    CLI::Option *datesGiven = nullptr;
};

// Checks what depends on several options at once, then puts together the arguments that each child
// gets. CLI11 has already checked the single values.
int RunBatchCommand(const rbdump::CommonOptions &common, BatchCommandLine &typed) {
    rbdump::batch::BatchOptions &options = typed.options;
    if (options.sources.empty() && options.from.empty())
        return ReportUsage("batch takes SOURCE... or --from FILE", "batch");
    // With --load the output folder may be missing, because the data goes to the server.
    if (options.load.empty() && options.outdir.empty())
        return ReportUsage("batch writes into a folder: give it with -o OUTDIR/", "batch");
    // An empty folder gets this far together with --load alone, since the check above has returned
    // for the other case. The status records then need a file named by --status.
    if (options.outdir.empty() && options.statusFiles.empty())
        return ReportUsage("batch --load keeps its status in OUTDIR/status.jsonl or --status "
                           "FILE: give one", "batch");
    if (!options.load.empty() && typed.formatGiven->count() + typed.datesGiven->count() > 0)
        return ReportUsage("--load writes PostgreSQL's types: -f and --dates go with export",
                           "batch");
    // Each name and value is an argument of its own, as in "--encoding", "CP850",
    // "--currency-decimals", "3". They are passed on even when left at their defaults.
    // --currency-decimals belongs to the commands and not to the program, so it has to follow the
    // command's name in the child's command line.
    options.shaping = {"--encoding", common.encoding, "--currency-decimals",
                       std::to_string(typed.values.currencyDecimals)};
    // load knows neither -f nor --dates, so a child that loads would fail on them with a usage
    // error.
    if (options.load.empty())
        options.shaping.insert(options.shaping.end(),
                               {"-f", rbdump::FormatOf(typed.format).name, "--dates",
                                NameOf(kDateStyles, typed.values.dates)});
    options.library = common.library;
    options.quiet = common.quiet;
    // Megabytes of 1024 * 1024 bytes: 2048 gives 2,147,483,648 and 0.5 gives 524,288. Without
    // --memory the result is 0.
    options.budgets.memoryBytes = static_cast<uint64_t>(typed.memoryMegabytes * 1024 * 1024);
    return Status(rbdump::batch::RunBatch(options));
}

Command AddBatch(CLI::App &app, rbdump::CommonOptions &common) {
    // The descriptor a batch's child reports its tables on (batch/child_report.h).
    app.add_option_function<int>(rbdump::batch::kReportFdOption, rbdump::batch::ReportStreamsTo)
        ->group("");
    CLI::App *batch = app.add_subcommand(
        "batch", "Export or load many databases, each in a child of its own, with a status file");
    // Holds the values for the parse to fill and, through the lambda returned below, for the run.
    const auto typed = std::make_shared<BatchCommandLine>();
    rbdump::batch::BatchOptions &options = typed->options;
    // hardware_concurrency may answer 0 when it cannot tell, which would leave no job at all,
    // hence the lower bound of 1. A typed -j overwrites this.
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    // Not marked as required, because --from can stand in for it. RunBatchCommand refuses a
    // command line with neither.
    batch->add_option("SOURCE", options.sources,
                      "Databases (either file) and folders, walked for every database in them");
    batch->add_option("--from", options.from, "Also the paths in FILE, one a line; - for stdin")
        ->type_name("FILE");
    batch->add_option("-o,--output", options.outdir, "The folder the outputs and status.jsonl go to")
        ->type_name("OUTDIR");
    typed->formatGiven =
        AddChoice(*batch, "-f,--format", typed->format, kFormats, "Output format")->default_str("csv");
    typed->datesGiven = AddChoice(*batch, "--dates", typed->values.dates, kDateStyles,
                                  "Dates as iso, raw or picture (as export takes them)")
                            ->default_str("iso");
    AddCurrencyDecimals(*batch, typed->values.currencyDecimals);
    batch->add_option("--load", options.load,
                      "Load each database into its own schema of this PostgreSQL server instead")
        ->type_name("URI");
    // Takes one file each time it is given. Without that limit the list would swallow a SOURCE
    // that follows it.
    batch->add_option("--status", options.statusFiles, "Append the status records to FILE as well")
        ->type_name("FILE")
        ->allow_extra_args(false);
    // A typed 0 is refused, here and for the two limits below; running without a limit means
    // leaving the option out.
    batch->add_option("--timeout", options.budgets.timeoutSeconds,
                      "Kill a database's child after this long (default: never)")
        ->check(CLI::PositiveNumber.description(""))
        ->type_name("SECONDS");
    batch->add_option("--stall", options.budgets.stallSeconds,
                      "Kill a child that reads and writes nothing for this long (default: never)")
        ->check(CLI::PositiveNumber.description(""))
        ->type_name("SECONDS");
    batch->add_option("--memory", typed->memoryMegabytes,
                      "Kill a child whose resident memory passes this (default: no limit)")
        ->check(CLI::PositiveNumber.description(""))
        ->type_name("MB");
    // Filled in here and not by AddJobs, since it counts children, not tables. It multiplies with
    // --table-jobs: "-j 8 --table-jobs 4" can have 32 tables being read at once.
    batch->add_option("-j,--jobs", options.jobs, "Databases converted at once (default: one per CPU)")
        ->check(CLI::Range(1, rbdump::kMaxJobs).description(""))
        ->type_name("N");
    batch->add_option("--table-jobs", options.tableJobs, "Tables each child reads at once (default 1)")
        ->check(CLI::Range(1, rbdump::kMaxJobs).description(""))
        ->type_name("N");
    batch->add_flag("--fail-fast", options.failFast,
                    "Stop at the first database that is neither complete nor refused");
    batch->add_flag("--sync", options.sync,
                    "Flush each database's outputs and then its record to disk (fsync) before "
                    "going on, so that a rerun after a power loss trusts them too");
    AddGlobalOptions(*batch, common);
    batch->footer(std::string(kBatchNotes) + "\n" + kSeeExitCodes);
    return {batch, [&common, typed] { return RunBatchCommand(common, *typed); }};
}

// What a command line CLI11 could not parse calls for: the help or version it asked for, or
// one line on what is wrong (an unknown option or command, a missing argument).
int ReportParseError(CLI::App &app, const CLI::ParseError &e, int argc, char **argv) {
    // --help and --version end the parse with exit code 0 and print through exit().
    if (e.get_exit_code() == 0) return app.exit(e);
    // The cause is looked up again from the arguments, because the error CLI11 raises may name a
    // consequence, such as a missing argument. The order goes from the specific to the general:
    // unknown option, unknown command, no command, then CLI11's own words.
    const std::string word = CommandWord(argc, argv);
    // Null stands for no command or an unknown one, and the steps below then use the program's
    // options.
    CLI::App *command = IsCommand(app, word) ? app.get_subcommand(word) : nullptr;
    const std::string unknown = UnknownOption(app, command, argc, argv);
    if (!unknown.empty()) return ReportUnknownOption(app, command, unknown);
    if (!word.empty() && command == nullptr)
        return ReportUsage("unknown command '" + rbhost::Escaped(word) + "' (did you mean '" +
                           rbdump::Nearest(word, CommandNames(app)) + "'?)");
    // A command line without a command, such as "rbdump" or "rbdump -q", gets the list of
    // commands. Other errors before a command, such as --encoding without its value, go on to the
    // one-line message.
    if (command == nullptr && dynamic_cast<const CLI::RequiredError *>(&e) != nullptr) {
        PrintShortUsage(app);
        return Status(ExitCode::kUsage);
    }
    // Here `word` is either empty or the name of a known command, so the hint points to a help
    // that exists.
    return ReportUsage(e.what(), word);
}

// Runs the command the command line names; a failure ends it with one line and its code.
int RunCommand(const std::vector<Command> &commands) {
    // The run functions are called inside the try, so a failure thrown by their late checks,
    // before any output, is reported in the same way as one during the work.
    try {
        // The parse has accepted one command, so the first one marked as parsed is the one to run.
        for (const Command &command : commands)
            if (command.app->parsed()) return command.run();
        return Status(ExitCode::kSuccess);
    } catch (const rbdump::Failure &failure) {
        std::fprintf(stderr, "rbdump: %s\n", failure.what());
        return Status(failure.code());
    } catch (const rbhost::Error &error) {
        // An error in the code page comes from what the user typed, so the line starts with the
        // option's name. The advice and the exit code both follow from the error's kind.
        const bool encoding = error.kind() == rbhost::ErrorKind::kEncoding;
        std::fprintf(stderr, "rbdump: %s%s%s\n", encoding ? "--encoding: " : "", error.what(),
                     rbdump::AdviceFor(error.kind()));
        return Status(rbdump::ExitCodeFor(error.kind()));
    } catch (const std::bad_alloc &) {
        // A fixed text, so that the report itself does not need to build a string when memory has
        // run out.
        std::fprintf(stderr, "rbdump: out of memory\n");
        return Status(ExitCode::kIncomplete);
    }
}

}  // namespace

// Sets up the process, declares the command line, parses it and runs the one command chosen. The
// order matters in several places, because CLI11 subcommands copy settings from the program at the
// moment they are added.
int main(int argc, char **argv) {
    // Signals and the allocator's limits come before the rest, so they are in place before a
    // command starts workers or allocates its buffers.
    rbdump::SetUpSignals();
    KeepFreedMemory();
    CLI::App app{"rbdump: gets the data out of RBase 5000 databases, through librbfilter.so",
                 "rbdump"};
    // --version ends the parse with an exception, as --help does; ReportParseError recognises both
    // by their exit code 0.
    app.set_version_flag("--version", std::string("rbdump ") + RBDUMP_VERSION);
    // Exactly one command. Its absence raises the RequiredError for which ReportParseError prints
    // the short usage.
    app.require_subcommand(1);
    // Lets a command hand options it does not know to the program. Subcommands inherit this when
    // they are created, so it has to be set before the Add functions run.
    app.fallthrough();

    // The options and the run functions below refer to this object, so it has to live until
    // RunCommand has returned.
    rbdump::CommonOptions common;
    AddGlobalOptions(app, common);
    // A braced list is evaluated from left to right, so this is also the order of the commands in
    // the help and in the short usage.
    const std::vector<Command> commands{AddTables(app, common), AddSchema(app, common),
                                        AddExport(app, common), AddCount(app, common),
                                        AddLoad(app, common), AddOdbc(app, common),
                                        AddBatch(app, common)};
    // Set after the commands, which would take it over as their own.
    app.footer(std::string(kExample) + "\n" + ExitCodeTable());

    // Covers the parse alone. Errors of the command itself are of other types and are handled in
    // RunCommand.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return ReportParseError(app, e, argc, argv);
    }
    return RunCommand(commands);
}
