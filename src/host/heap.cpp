// Process heap: the C library's allocator serves.
#include "host/heap.h"

#include <cstdlib>

namespace rbfilter {

void *HeapAllocZeroed(size_t size) { return std::calloc(1, size); }

void HeapRelease(void *block) { std::free(block); }

}  // namespace rbfilter
