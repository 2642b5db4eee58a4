// Opening and closing a database: the file type check, the schema file's name and open
// through the host, and the first catalog reads.
#pragma once

#include <cstdint>

#include "filter.h"

namespace rbfilter {

int32_t OpenDatabase(VwReader *reader, uint16_t fileType, const char *name, OpenInfoRecord *info,
                     VwInstance &instance);
int32_t CloseDatabase(VwInstance &instance);

// The position of the digit that tells data file (2) from schema file (1): the fifth
// character from the end, or the first of a name shorter than 5. -1 for an empty name.
int SiblingDigitPos(int length);
// The part after the last backslash, slash or colon; the whole name when it has none.
const char *BareName(const char *name);

}  // namespace rbfilter
