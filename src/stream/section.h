// Section start: announces one user table to the host and positions the data reader on the
// table's first live record.
#pragma once

#include "state/instance.h"

namespace rbfilter {

int32_t StartSection(VwReader *reader, VwInstance &instance);

}  // namespace rbfilter
