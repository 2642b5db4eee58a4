// Table selection: walks the table catalog from tableIndex past system tables and entries
// marked as passed over, and loads the first user table it meets with its column definitions.
#pragma once

#include <cstdint>

#include "state/stream_data.h"
#include "system_tables.hpp"

namespace rbfilter {

enum class Selection {
    Loaded,      // a user table and its columns are loaded
    NoneLeft,    // the walk reached tableCount: no user table is left
    Unreadable,  // a schema seek failed, or a read ended before the entry or its columns
};

Selection SelectTable(VwStreamData &stream);

// When the save block names another table than the section block holds (the host put back a
// save block alone), loads that table's columns; the save block's link stays as it was. True
// when it loaded anew (whatever it found); its callers do not look at what it found, except
// that tableIndex then stands at or past tableCount when no user table is left.
bool ReloadRestoredTable(VwStreamData &stream);

// The RbColumn a ColumnEntry gives: type codes outside 1 to 8 become text of width 15.
RbColumn ColumnFromEntry(const uint8_t *entry, int16_t dateWidth, int16_t timeWidth);

}  // namespace rbfilter
