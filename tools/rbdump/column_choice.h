// export --columns: the columns named on the command line found in each chosen table, as
// the kit's stream options take them, and the tables as their outputs then describe them.
#pragma once

#include <string>
#include <vector>

#include "table_sink.h"

namespace rbdump {

// Per chosen table, the positions of the `names` among its columns, in the order named;
// empty lists when no name is given. A name matches as a table name does, ignoring ASCII
// case, by the name rbdump shows (escaped, as listings show it, or as it is). Fails with
// kUsage for a name some chosen table lacks (naming the table and its columns) or a
// column named twice.
std::vector<std::vector<size_t>> ChooseColumns(const std::vector<const TableInfo *> &tables,
                                               const std::vector<std::string> &names,
                                               const std::string &database);

}  // namespace rbdump
