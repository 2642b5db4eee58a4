// What a CREATE VIRTUAL TABLE ... USING rbase(...) asks for: the database, the table and the
// options that decide how its values look, parsed from the module's arguments as SQLite
// hands them over (each one's text as written, quotes included).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <rbhost/value_text.h>

namespace rbsqlite {

enum class OnDamage { kError, kKeep };

struct LendOptions {
    std::string path;   // the database: a data file, schema file or folder
    std::string table;  // the table, as rbdump tables shows it or as stored, case ignored
    std::string encoding = "CP437";
    rbhost::ValueOptions values;  // dates iso or raw; currency decimals 0 to 18
    OnDamage onDamage = OnDamage::kError;
};

// An argument as SQL writes it, unquoted: 'it''s' is it's, "name" is name; a bare word
// loses the blanks around it. An option's key and value are unquoted each in turn, so
// 'dates=raw', dates='raw' and "dates"=raw are one option.
std::string Unquoted(std::string_view argument);

// The options of `arguments` (the module's arguments after the table name): path, table,
// then key=value options. Throws std::invalid_argument with a message for the user.
LendOptions ParseLendOptions(const std::vector<std::string_view> &arguments);

// The path, table and options as module arguments, ready for CREATE VIRTUAL TABLE ... USING
// rbase(...): every one a string literal.
std::string LendArguments(const std::string &path, const std::string &table,
                          const std::vector<std::string> &options);

}  // namespace rbsqlite
