// Options checked before any output, the nearest command for a mistyped one, names with
// control characters shown escaped everywhere, and the help's example.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "rbdump_run.h"

namespace rbdump_test {
namespace {

namespace fs = std::filesystem;

// Counts line ends, not pieces of text: a message without a final newline counts as 0. A test that
// expects 1 therefore also requires the message to end its line.
size_t LineCount(const std::string &text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class Manners : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this writes the shop database anew
    // every time and no test sees what another left in the folder. The scratch folder is a member
    // and so exists before this runs.
    void SetUp() override { WriteDatabase(ExampleDescription("shop"), scratch_.path() / "shop"); }
    std::string Shop() const { return (scratch_.path() / "shop").string(); }
    ScratchDir scratch_;
};

TEST_F(Manners, BadOptionValuesAreOneLineNamingTheOptionAndNothingIsWritten) {
    struct Case {
        std::vector<std::string> options;
        const char *message;
    };
    // Five cases share this message: an empty value, two characters, one character of two bytes, a
    // quote and a line break. The limit is one byte, not one visible character.
    const char *delimiter =
        "--delimiter: takes one single-byte character other than a quote or a line break";
    // Each message is a fragment searched for in the error line, so some stop early. The case with
    // ";" and "x;y" shows that the null text is checked against the delimiter chosen in the same
    // call, not against the default comma. The value 'N\r\n' must be echoed escaped, since a raw
    // line break would split the error over two lines.
    const Case cases[] = {
        {{"--delimiter", ""}, delimiter},
        {{"--delimiter", ";;"}, delimiter},
        {{"--delimiter", "\xC3\xA9"}, delimiter},  // é: two bytes
        {{"--delimiter", "\""}, delimiter},
        {{"--delimiter", "\n"}, delimiter},
        {{"--null", "a,b"},
         "--null: takes a text without the delimiter ',', a quote or a line break"},
        {{"--delimiter", ";", "--null", "x;y"}, "--null: takes a text without the delimiter ';'"},
        {{"--null", "\"NULL\""}, "--null: takes a text without the delimiter ',', a quote"},
        {{"--null", "N\r\n"}, "(got 'N\\r\\n')"},
        {{"-f", "tsv", "--null", "a\tb"}, "--null: takes a text without a tab or a line break"},
        {{"-f", "tsv", "--null", "\n"}, "--null: takes a text without a tab or a line break"},
        {{"-f", "tsv", "--null", ""},
         "--null: TSV cannot tell an empty null text from an empty text"},
        {{"--encoding", "UTF-16"}, "--encoding: 'UTF-16' is not a single-byte code page"},
        {{"--encoding", "UTF-32"}, "--encoding: 'UTF-32' is not a single-byte code page"},
        {{"--encoding", "UTF-8"}, "--encoding: 'UTF-8' is not a single-byte code page"},
    };
    const fs::path out = scratch_.path() / "out";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // The slash at the end makes the output a folder, which can take all the tables as CSV or
        // TSV. Without it the export could be refused for another reason than the option under
        // test.
        std::vector<std::string> args = {"export", Shop(), "-o", out.string() + "/"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult result = RunRbdump(args, scratch_.path());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(LineCount(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        // The cases share this path, and the folder is never made beforehand. Its absence shows
        // that the options are checked before the output folder is created, not merely before the
        // first file is.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(Manners, GoodOptionValuesPass) {
    // These are the counterparts of refused values: the comma and quotes that CSV can't take in a
    // null text are fine in TSV, and a tab is a valid delimiter. "\\N" is two characters, a
    // backslash and an N, not a line break.
    const std::vector<std::vector<std::string>> cases = {
        {"--delimiter", ";", "--null", "NULL"},
        {"--delimiter", "\t", "--null", "\\N"},
        {"-f", "tsv", "--null", "a,\"b\""},  // TSV takes commas and quotes as they are
        {"--encoding", "CP850"},
        {"--encoding", "ISO-8859-15"},
    };
    for (const std::vector<std::string> &options : cases) {
        SCOPED_TRACE(options[1]);
        // One table is named because the result goes to standard output, where CSV and TSV take
        // only a single table.
        std::vector<std::string> args = {"export", Shop(), "CUSTOMER"};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult result = RunRbdump(args, scratch_.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out, "");
    }
}

TEST_F(Manners, AnUnknownCommandSuggestsTheNearest) {
    // The slips differ in kind: two neighbouring letters swapped in "exprot" and "tabels", a wrong
    // last letter in "scheme", and a missing letter in "cont".
    const std::pair<const char *, const char *> cases[] = {
        {"exprot", "export"}, {"tabels", "tables"}, {"scheme", "schema"}, {"cont", "count"}};
    for (const auto &[typed, meant] : cases) {
        SCOPED_TRACE(typed);
        // The option and its value come before the command, so the word reported as unknown must
        // be the third argument, not CP850.
        const RunResult result =
            RunRbdump({"--encoding", "CP850", typed, Shop()}, scratch_.path());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(LineCount(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find(std::string("unknown command '") + typed +
                                  "' (did you mean '" + meant + "'?)"),
                  std::string::npos)
            << result.err;
    }
}

TEST_F(Manners, AMistypedOptionSuggestsTheNearestOfItsCommand) {
    // The help that a message points to follows the place of the mistake: "--encodng" stands
    // before the command and leads to rbdump --help, the others to their command's own help. With
    // "--currency-decimal=3" only the part before the equals sign is named. "--colour" and "-x"
    // are near no option, so their messages go straight on to the help without a suggestion.
    const struct {
        std::vector<std::string> arguments;
        const char *message;
    } cases[] = {
        {{"export", "DB", "--fromat", "csv"},
         "unknown option '--fromat' (did you mean '--format'?); see rbdump export --help"},
        {{"export", "DB", "--currency-decimal=3"},
         "unknown option '--currency-decimal' (did you mean '--currency-decimals'?)"},
        {{"tables", "DB", "--lnog"}, "unknown option '--lnog' (did you mean '--long'?)"},
        {{"load", "DB", "postgresql://nobody@localhost/none", "--if-exist", "replace"},
         "unknown option '--if-exist' (did you mean '--if-exists'?); see rbdump load --help"},
        {{"--encodng", "CP850", "count", "DB"},
         "unknown option '--encodng' (did you mean '--encoding'?); see rbdump --help"},
        {{"count", "DB", "--qiuet"}, "unknown option '--qiuet' (did you mean '--quiet'?)"},
        {{"count", "DB", "--colour"}, "unknown option '--colour'; see rbdump count --help"},
        {{"schema", "-x", "DB"}, "unknown option '-x'; see rbdump schema --help"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = c.arguments;
        // Only arguments that are exactly "DB" are replaced, so the text can't be hit inside
        // another argument. The copy is needed because the cases are const, and the path is known
        // only once the fixture exists.
        std::replace(arguments.begin(), arguments.end(), std::string("DB"), Shop());
        const RunResult result = RunRbdump(arguments, scratch_.path());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(LineCount(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(Manners, ABareRbdumpPrintsTheShortUsage) {
    // The vectors' type is spelled out because a range-based for can't deduce it from bare nested
    // braces. The second run has options but no command, and must end the same way as no arguments
    // at all.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"-q", "--encoding", "CP850"}}) {
        const RunResult result = RunRbdump(arguments, scratch_.path());
        EXPECT_EQ(result.exitCode, 2);
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the usage comes before anything else on standard error.
        EXPECT_EQ(result.err.rfind("Usage: rbdump ", 0), 0u) << result.err;
        // The line break and two spaces before the name, and the space after it, match only an
        // entry in a list of commands, not the word in running text.
        for (const char *command : {"tables", "schema", "export", "count", "load"})
            EXPECT_NE(result.err.find(std::string("\n  ") + command + " "), std::string::npos)
                << command;
        EXPECT_NE(result.err.find("rbdump --help"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("subcommand"), std::string::npos) << result.err;
    }
}

// Each command's help: its own options, the program's options that work after it, its own
// examples, and the exit codes left to rbdump --help, which alone lists them.
TEST_F(Manners, EachCommandsHelpShowsItsOwnOptionsAndExamples) {
    const std::pair<const char *, std::vector<const char *>> cases[] = {
        {"tables", {"-l,--long"}},
        {"schema", {"--sql", "--dates", "--currency-decimals"}},
        {"export", {"-f,--format", "-o,--output", "--no-header", "-j,--jobs"}},
        {"count", {"-j,--jobs"}},
        {"load", {"--schema", "--table", "--if-exists", "--one-transaction"}},
    };
    for (const auto &[command, own] : cases) {
        SCOPED_TRACE(command);
        const RunResult result = RunRbdump({command, "--help"}, scratch_.path());
        EXPECT_EQ(result.exitCode, 0);
        const std::string &help = result.out;
        // The usage must start the second line of the help, just after the first line break. If
        // both searches failed, the left side would be npos and the right side npos + 1, which
        // wraps to 0, so the check would still fail.
        EXPECT_EQ(help.find(std::string("Usage: rbdump ") + command + " "),
                  help.find('\n') + 1)
            << help;
        std::vector<const char *> options = own;
        // These three belong to the program, not to the command, and are expected in the help of
        // all five commands.
        options.insert(options.end(), {"--encoding", "-q,--quiet", "--library"});
        for (const char *option : options)
            EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
        // Every example line runs this command, and there is one at least. Those that need no
        // server run as they are on the shop database, which the scratch folder holds in shop/.
        size_t examples = 0;
        // Each match begins at the line break before an example, and the next search starts one
        // character later. The line break that ends one example can therefore begin the match for
        // the next, and neighbouring lines are all found.
        for (size_t at = help.find("\n  rbdump "); at != std::string::npos;
             at = help.find("\n  rbdump ", at + 1), ++examples) {
            // Cuts out the line without its line breaks: with one at 10 and the next at 40, it
            // takes 29 characters, from 11 to 39. If no line break follows, the length is too
            // large and substr stops at the end of the text.
            const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
            EXPECT_NE(line.find(std::string(" ") + command + " "), std::string::npos) << line;
            if (std::string(command) == "load") continue;
            // The line is split at white space only, with no shell involved. An example in the
            // help that needs quoting or a pipe would not reach the program as a user's shell
            // would pass it.
            std::istringstream words(line);
            std::vector<std::string> arguments{std::istream_iterator<std::string>(words), {}};
            arguments.erase(arguments.begin());  // "rbdump"
            const RunResult example = RunRbdump(arguments, scratch_.path());
            EXPECT_EQ(example.exitCode, 0) << line << "\n" << example.err;
        }
        EXPECT_GT(examples, 0u);
        EXPECT_NE(help.find("Exit codes: see rbdump --help.\n"), std::string::npos) << help;
        // The line break in the search text tells the full list from the sentence "Exit codes: see
        // rbdump --help.", which must be there.
        EXPECT_EQ(help.find("Exit codes:\n"), std::string::npos) << help;
    }
    const RunResult program = RunRbdump({"--help"}, scratch_.path());
    EXPECT_NE(program.out.find("Exit codes:\n  0 "), std::string::npos) << program.out;
}

TEST_F(Manners, TheHelpShowsAnExampleWithEncodingAndCurrencyDecimals) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"export", "--help"}}) {
        const RunResult result = RunRbdump(args, scratch_.path());
        EXPECT_EQ(result.exitCode, 0);
        // The space after the 3 means that the example goes on, so the options are shown in use
        // before further arguments.
        EXPECT_NE(result.out.find("  rbdump export --encoding CP850 --currency-decimals 3 "),
                  std::string::npos)
            << result.out;
    }
}

// The file stores an amount as a whole number: the option's help says it places the point
// in that number, which is why 4 makes 0.1999 of 19.99.
TEST_F(Manners, CurrencyDecimalsSaysItPlacesThePointInTheStoredWholeNumber) {
    for (const char *command : {"export", "schema", "load"}) {
        SCOPED_TRACE(command);
        const RunResult result = RunRbdump({command, "--help"}, scratch_.path());
        EXPECT_EQ(result.exitCode, 0);
        // The help must hold this wording without a line break inside it, so wrapping the option's
        // description at this place would fail the test.
        EXPECT_NE(result.out.find("Where the decimal point goes in the whole number a currency "
                                  "amount is stored as"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("a stored 1999 is 19.99 with 2, 0.1999 with 4"),
                  std::string::npos)
            << result.out;
    }
}

// Two tables whose names hold a tab and a control byte, with such a column name.
nlohmann::json OddNames() {
    // nlohmann::json reads nested braces as an object when every element is a pair that starts
    // with a string, and otherwise as an array. The columns here are thus objects and the records
    // arrays of values. In "A\x01Z" the Z is no hex digit and so ends the escape.
    const nlohmann::json column = {{"name", "A\x01Z"}, {"type", "integer"}};
    return {{"name", "odd"},
            {"tables",
             {{{"name", "T\tAB"}, {"columns", {column}}, {"records", {{1}}}},
              {{"name", "B\\\x7F"}, {"columns", {column}}, {"records", {{2}}}}}}};
}

TEST_F(Manners, ControlCharactersInNamesAreShownEscaped) {
    const std::string odd = WriteDatabase(OddNames(), scratch_.path() / "odd").string();
    const RunResult tables = RunRbdump({"tables", odd}, scratch_.path());
    EXPECT_EQ(tables.exitCode, 0) << tables.err;
    // The tab is shown as \t and the DEL byte as \x7f, while a backslash in a name is doubled.
    // Without the doubling, a name with a real tab and one with a backslash and a t would look the
    // same.
    EXPECT_EQ(tables.out, "T\\tAB\nB\\\\\\x7f\n");
    // The table is asked for by its escaped form, a backslash and a t instead of the tab, so a
    // name copied from a listing works as an argument.
    const RunResult schema = RunRbdump({"schema", odd, "T\\tAB"}, scratch_.path());
    EXPECT_EQ(schema.exitCode, 0) << schema.err;
    EXPECT_EQ(schema.out.substr(0, schema.out.find('\n')), "T\\tAB (1 columns, 1 records)");
    EXPECT_NE(schema.out.find("  A\\x01Z "), std::string::npos) << schema.out;
    const RunResult unknown = RunRbdump({"export", odd, "NOPE"}, scratch_.path());
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("its tables are: T\\tAB, B\\\\\\x7f"), std::string::npos)
        << unknown.err;
    // The tab before the count is a real one. Since a tab within a name is escaped, the first tab
    // in the line always ends the name.
    const RunResult counted = RunRbdump({"count", odd, "B\\\\\\x7f"}, scratch_.path());
    EXPECT_EQ(counted.out, "B\\\\\\x7f\t1\n");
}

// The notes on names an output renames show the names as listings do.
TEST_F(Manners, RenameNotesShowControlCharactersEscaped) {
    // Each name is a problem for one dialect only: SQLite reserves table names that start with
    // sqlite_, and PostgreSQL has a system column called xmin. The control byte in the table name
    // then has to show up escaped in both notes, once as the table itself and once as the prefix
    // of the column.
    const nlohmann::json description = {
        {"name", "renamed"},
        {"tables",
         {{{"name", "sqlite_\x02"},
           {"columns", {{{"name", "xmin"}, {"type", "integer"}}}},
           {"records", {{1}}}}}}};
    const std::string database = WriteDatabase(description, scratch_.path() / "renamed").string();
    const std::pair<const char *, const char *> cases[] = {
        {"sqlite", "note: table sqlite_\\x02 is written as _sqlite_\\x02 ("},
        {"postgres", "note: column sqlite_\\x02.xmin is written as xmin_2 ("},
    };
    for (const auto &[dialect, note] : cases) {
        SCOPED_TRACE(dialect);
        const RunResult result = RunRbdump({"schema", "--sql", dialect, database}, scratch_.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // A single line means that the name which suits the dialect brings no note: SQLite keeps
        // xmin and PostgreSQL keeps the sqlite_ table.
        EXPECT_EQ(LineCount(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find(note), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace rbdump_test
