// Integer, real and double cells. Integers reach the host as a 32-bit value in host order;
// reals and doubles as the bytes stored, in file order. The filter does no arithmetic on them.
#include "cells/decoders.h"
#include "cells/fixed_cell.h"
#include "host/output.h"

namespace rbfilter {

void DecodeInteger(VwInstance &instance) {
    const auto value = static_cast<int32_t>(ReaderGetAddedUp32(instance.stream.dataReader));
    SoCellValue(instance.output, value == 0x7FFFFFFF ? nullptr : &value);
}

void DecodeReal(VwInstance &instance) { DecodeStoredBytes<4>(instance); }

void DecodeDouble(VwInstance &instance) { DecodeStoredBytes<8>(instance); }

}  // namespace rbfilter
