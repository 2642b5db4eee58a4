// The process heap as the filter uses it: zero-filled blocks of a given size, released one
// by one. Only the instance, the readers and a temporary 16-bit file name come from here,
// and never while records stream.
#pragma once

#include <cstddef>

namespace rbfilter {

void *HeapAllocZeroed(size_t size);
void HeapRelease(void *block);

}  // namespace rbfilter
