// The record loop: VwStreamRead streams the current table's records until the host asks to
// stop or the table ends; VwStreamReadRecord emits one record.
#pragma once

#include <cstdint>

#include "state/instance.h"

namespace rbfilter {

int32_t StreamRead(VwReader *reader, VwInstance &instance);
int32_t StreamReadRecord(VwReader *reader, uint32_t recordPos, VwInstance &instance);

}  // namespace rbfilter
