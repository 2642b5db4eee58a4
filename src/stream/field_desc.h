// Field descriptions: the FieldDescRecord that tells the host a column's name, width and
// value codes, by column type.
#pragma once

#include "filter.h"
#include "state/stream_data.h"

namespace rbfilter {

// The description of one column, with the database's date and currency settings.
FieldDescRecord DescribeColumn(const RbColumn &column, const VwStreamData &stream);

}  // namespace rbfilter
