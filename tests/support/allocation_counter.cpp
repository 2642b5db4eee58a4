// The allocation counter's window over the per-thread counts of allocation_hooks.c.
#include "allocation_counter.h"

#include "allocation_hooks.h"

namespace rbtest {

bool AllocationCounter::Available() { return RBTEST_HEAP_HOOKS != 0; }

AllocationCounter::AllocationCounter() {
    rbtest_heap_reset();
    rbtest_heap_counting(1);
}

AllocationCounter::~AllocationCounter() { Stop(); }

void AllocationCounter::FailAllocation(uint64_t number) { rbtest_heap_fail_allocation(number); }

void AllocationCounter::Stop() {
    if (running_) rbtest_heap_counting(0);
    rbtest_heap_fail_allocation(0);
    running_ = false;
}

HeapCalls AllocationCounter::Calls() const {
    HeapCalls calls;
    calls.mallocs = rbtest_heap_count(RBTEST_HEAP_MALLOC);
    calls.callocs = rbtest_heap_count(RBTEST_HEAP_CALLOC);
    calls.reallocs = rbtest_heap_count(RBTEST_HEAP_REALLOC);
    calls.frees = rbtest_heap_count(RBTEST_HEAP_FREE);
    return calls;
}

}  // namespace rbtest
