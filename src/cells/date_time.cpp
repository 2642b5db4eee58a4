// Date and time cells. A date is passed on as stored; a time is seconds since midnight, 0 to
// 86400, and any greater value is null.
#include "cells/decoders.h"
#include "cells/fixed_cell.h"
#include "host/output.h"

namespace rbfilter {

namespace {
constexpr uint32_t kSecondsPerDay = 86400;
}

void DecodeDate(VwInstance &instance) { DecodeStoredBytes<4>(instance); }

void DecodeTime(VwInstance &instance) {
    const uint32_t seconds = ReaderGetAddedUp32(instance.stream.dataReader);
    SoCellValue(instance.output, seconds > kSecondsPerDay ? nullptr : &seconds);
}

}  // namespace rbfilter
