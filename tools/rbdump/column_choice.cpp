// Column names to column positions, table by table.
#include "column_choice.h"

#include <strings.h>

#include <algorithm>

#include "failure.h"

namespace rbdump {

namespace {

bool Matches(const Column &column, const std::string &name) {
    return strcasecmp(column.name.c_str(), name.c_str()) == 0 ||
           strcasecmp(Escaped(column.name).c_str(), name.c_str()) == 0;
}

std::string ColumnList(const TableInfo &table) {
    std::string list;
    for (const Column &column : table.columns) list += (list.empty() ? "" : ", ") + column.name;
    return Escaped(list);
}

// The result follows the order of `names`, not of the table: for columns A, B, C the names c and a
// give {2, 0}.
std::vector<size_t> Positions(const TableInfo &table, const std::vector<std::string> &names,
                              const std::string &database) {
    std::vector<size_t> positions;
    for (const std::string &name : names) {
        // The search stops at the first match, so a name that fits two columns takes the earlier
        // one.
        const auto found =
            std::find_if(table.columns.begin(), table.columns.end(),
                         [&](const Column &column) { return Matches(column, name); });
        // Fail must leave the function here: end() would otherwise turn into position
        // columns.size(), one past the last column.
        if (found == table.columns.end())
            Fail(ExitCode::kUsage, database + ": the table " + Escaped(table.name) +
                                       " has no column named '" + Escaped(name) +
                                       "'; its columns are: " + ColumnList(table));
        const size_t position = static_cast<size_t>(found - table.columns.begin());
        // Positions are compared, not spellings, so a repeat in another case is caught too: id and
        // ID both find position 0, and the second one fails.
        if (std::find(positions.begin(), positions.end(), position) != positions.end())
            Fail(ExitCode::kUsage, "--columns names the column " + Escaped(found->name) +
                                       " of table " + Escaped(table.name) + " twice");
        positions.push_back(position);
    }
    return positions;
}

}  // namespace

std::vector<std::vector<size_t>> ChooseColumns(const std::vector<const TableInfo *> &tables,
                                               const std::vector<std::string> &names,
                                               const std::string &database) {
    std::vector<std::vector<size_t>> chosen;
    // One list per table, in the order of `tables`, even when `names` is empty, so a caller can
    // index both alike. The first table that lacks a name ends the whole call.
    for (const TableInfo *table : tables) chosen.push_back(Positions(*table, names, database));
    return chosen;
}

}  // namespace rbdump
