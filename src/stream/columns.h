// The number of columns the filter works on: the section block's count bounded to what the
// RbColumn table holds, since a host may put back any count.
#pragma once

#include "state/stream_data.h"

namespace rbfilter {

inline int UsableColumnCount(const VwSectionData &section) {
    if (section.columnCount <= 0) return 0;
    return section.columnCount < kMaxColumns ? section.columnCount : kMaxColumns;
}

}  // namespace rbfilter
