// Name rules chosen by the options, and file names.
#include "output_names.h"

#include <cstdio>

namespace rbdump {

using rbhost::ResolveNames;
using rbhost::WantedName;

NameRules NameRulesFor(SqlDialect dialect, const PostgresNaming &naming) {
    if (dialect == SqlDialect::kSqlite) return NameRules::kSqlite;
    return naming.nameCase == NameCase::kLower ? NameRules::kPostgresLowerCase
                                               : NameRules::kPostgresAsStored;
}

namespace {

// A table name as a file name, and whether it had to change.
WantedName FileNameFor(const std::string &table) {
    std::string name = Printable(table);
    for (char &c : name)
        if (c == '/' || c == '\\' || c == '?') c = '_';
    if (name.front() == '.') name.front() = '_';
    // Compared with the stored name, so a change made by Printable counts just as a replaced
    // character does. "a/b" becomes "a_b" and is flagged, which leaves "a_b" to a table listed
    // under that name.
    return {name, name != table};
}

}  // namespace

std::vector<std::string> FileNamesFor(const std::vector<const TableInfo *> &tables) {
    std::vector<WantedName> wanted;
    for (const TableInfo *table : tables) wanted.push_back(FileNameFor(table->name));
    // One set serves all the tables, because their files are to share a folder.
    rbhost::UniqueNames taken;
    return ResolveNames(wanted, taken);
}

void NoteRenames(const std::string &database, const std::vector<std::string> &renames) {
    // Each line is passed as an argument and not as the format, so a percent sign in a table name
    // is printed as it is.
    for (const std::string &line : renames)
        std::fprintf(stderr, "rbdump: %s: note: %s\n", database.c_str(), line.c_str());
}

}  // namespace rbdump
