// Table selection: walks the table catalog from tableIndex past system tables and entries
// marked as passed over, and loads the first user table it meets with its column definitions.
#pragma once

#include <cstdint>

#include "state/stream_data.h"

namespace rbfilter {

// 0 when a user table is loaded; -1 when none is left or a schema seek failed.
int16_t SelectTable(VwStreamData &stream);

// When the save block names another table than the section block holds (the host put back a
// save block alone), loads that table's columns; the save block's link stays as it was.
void ReloadRestoredTable(VwStreamData &stream);

// The RbColumn a ColumnEntry gives: type codes outside 1 to 8 become text of width 15.
RbColumn ColumnFromEntry(const uint8_t *entry, int16_t dateWidth, int16_t timeWidth);

// True for the exact, case-sensitive names of the database's own tables.
bool IsSystemTableName(const uint8_t *name);

}  // namespace rbfilter
