// Parsing of the rbase module's arguments.
#include "lend_options.h"

#include <charconv>
#include <stdexcept>

#include <rbhost/sql_types.h>

namespace rbsqlite {

namespace {

// Turns the argument texts of the rbase module into LendOptions, and writes such arguments back
// out as SQL. ParseLendOptions strips quotes with Unquoted, takes the path and table from the
// first two places and hands each further key and value to SetOption, which checks them. A
// rejected argument ends in Refuse, whose exception carries this usage text. LendArguments goes
// the other way, quoting its pieces as literals.
constexpr const char *kUsage =
    "USING rbase(path, table [, encoding=CP437] [, currency_decimals=2] [, dates=iso|raw] "
    "[, on_damage=error|keep])";

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

[[noreturn]] void Refuse(const std::string &what) {
    throw std::invalid_argument("rbase: " + what + "; the arguments are " + kUsage);
}

int CurrencyDecimalsFrom(std::string_view value) {
    int decimals = -1;
    // from_chars stops at the first character it cannot use, so comparing end with the value's end
    // refuses "2x". An empty value or one too large for an int sets error, and "-1" parses but
    // fails the range test.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), decimals);
    if (error != std::errc() || end != value.data() + value.size() || decimals < 0 ||
        decimals > 18)
        Refuse("currency_decimals must be a whole number from 0 to 18, not '" +
               std::string(value) + "'");
    return decimals;
}

// Keys and values must match exactly, case included, and a repeated key overwrites the earlier
// value.
void SetOption(LendOptions &options, const std::string &key, const std::string &value) {
    if (key == "encoding") {
        if (value.empty()) Refuse("encoding needs a code page name");
        options.encoding = value;
    } else if (key == "currency_decimals") {
        options.values.currencyDecimals = CurrencyDecimalsFrom(value);
    } else if (key == "dates") {
        if (value == "iso") options.values.dates = rbhost::DateStyle::kIso;
        else if (value == "raw") options.values.dates = rbhost::DateStyle::kRaw;
        else Refuse("dates must be iso or raw, not '" + std::string(value) + "'");
    } else if (key == "on_damage") {
        if (value == "error") options.onDamage = OnDamage::kError;
        else if (value == "keep") options.onDamage = OnDamage::kKeep;
        else Refuse("on_damage must be error or keep, not '" + std::string(value) + "'");
    } else {
        Refuse("unknown option '" + std::string(key) + "'");
    }
}

}  // namespace

std::string Unquoted(std::string_view argument) {
    const std::string_view text = Trimmed(argument);
    // Without a matching pair of outer quotes the trimmed text is returned as it stands, so a lone
    // quote character is kept.
    if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') ||
        text.back() != text.front())
        return std::string(text);
    const char quote = text.front();
    std::string plain;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        plain += text[i];
        // A doubled quote stands for one: 'it''s' becomes it's. The loop stops before the closing
        // quote, so text[i + 1] stays in range.
        if (text[i] == quote && text[i + 1] == quote) ++i;
    }
    return plain;
}

LendOptions ParseLendOptions(const std::vector<std::string_view> &arguments) {
    if (arguments.size() < 2) Refuse("the database and the table are missing");
    LendOptions options;
    options.path = Unquoted(arguments[0]);
    options.table = Unquoted(arguments[1]);
    if (options.path.empty()) Refuse("the database path is empty");
    if (options.table.empty()) Refuse("the table name is empty");
    for (size_t i = 2; i < arguments.size(); ++i) {
        const std::string option = Unquoted(arguments[i]);
        // Splitting at the first equals sign lets the value contain others. Quotes may surround
        // the whole option or just the value: 'dates=raw' and dates='raw' both give the key dates
        // and the value raw.
        const size_t equals = option.find('=');
        if (equals == std::string::npos) Refuse("'" + option + "' is not an option=value");
        SetOption(options, Unquoted(std::string_view(option).substr(0, equals)),
                  Unquoted(std::string_view(option).substr(equals + 1)));
    }
    return options;
}

// Each piece becomes a string literal of its own, so a comma inside a path does not split the
// argument. Options keep their order, which decides the outcome when a key is repeated.
std::string LendArguments(const std::string &path, const std::string &table,
                          const std::vector<std::string> &options) {
    std::string arguments;
    rbhost::AppendStringLiteral(path, rbhost::SqlDialect::kSqlite, arguments);
    arguments += ", ";
    rbhost::AppendStringLiteral(table, rbhost::SqlDialect::kSqlite, arguments);
    for (const std::string &option : options) {
        arguments += ", ";
        rbhost::AppendStringLiteral(option, rbhost::SqlDialect::kSqlite, arguments);
    }
    return arguments;
}

}  // namespace rbsqlite
