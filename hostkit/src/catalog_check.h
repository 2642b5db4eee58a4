// A first look at the schema file, before the filter is opened on it: the filter reads any
// bytes as a catalog (unknown column types become text), so a file that is no database at
// all would list thousands of tables of garbage. The kit reads the header and the first
// catalog entries itself and refuses what no RBase 5000 database looks like. It also reads
// there what the filter does not hand on: the names of tables lost after the last one it
// lists, and the column count a table declares beyond the 200 the filter keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rbhost/database_path.h"

namespace rbhost {

// Fails with kNotADatabase ("not an RBase 5000 database: ...") when a catalog position lies
// outside the schema file, when the table count's entries cannot all lie in it, or when more
// than half of the first 64 table entries look like garbage; with kNoTables when the file
// is empty (0 bytes). A file too short for the header, or one that cannot be opened, is
// left to the filter to refuse.
void RefuseNonDatabase(const DatabasePaths &paths);

// The stored names (8 bytes, as the entry holds them) of the user tables whose catalog
// entries follow entry `lastListed`: the tables lost when the filter could read no further.
// System tables and passed-over entries are left out; the walk stops at the first entry the
// file does not hold, so an unreadable file gives none.
std::vector<std::string> StoredUserTableNamesAfter(const DatabasePaths &paths,
                                                   uint16_t lastListed);

// The column count that catalog entry `tableIndex` declares (a signed 16-bit field), or -1
// when the file does not hold the entry.
int DeclaredColumnCount(const DatabasePaths &paths, uint16_t tableIndex);

}  // namespace rbhost
