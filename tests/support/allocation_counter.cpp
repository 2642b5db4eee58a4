// The test programs' heap for the filter: the C library's allocator, with every call counted
// into the window open on the calling thread, which may refuse one allocation.
#include "allocation_counter.h"

#include <cstdlib>

#include "host/heap.h"

namespace rbtest {

// The window of this thread, or nullptr.
struct CountingHeap {
    static inline thread_local AllocationCounter *window = nullptr;

    // Counts an allocation; true when it is the one the window makes fail.
    static bool CountAllocation() {
        if (window == nullptr) return false;
        return ++window->calls_.allocations == window->failingAllocation_;
    }

    static void CountRelease() {
        if (window != nullptr) ++window->calls_.releases;
    }
};

AllocationCounter::AllocationCounter() { CountingHeap::window = this; }

AllocationCounter::~AllocationCounter() { Stop(); }

void AllocationCounter::FailAllocation(uint64_t number) { failingAllocation_ = number; }

void AllocationCounter::Stop() {
    if (CountingHeap::window == this) CountingHeap::window = nullptr;
}

}  // namespace rbtest

namespace rbfilter {

void *HeapAllocZeroed(size_t size) {
    if (rbtest::CountingHeap::CountAllocation()) return nullptr;
    return std::calloc(1, size);
}

void HeapRelease(void *block) {
    rbtest::CountingHeap::CountRelease();
    std::free(block);
}

}  // namespace rbfilter
