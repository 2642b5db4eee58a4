// Counts the filter's heap calls (HeapAllocZeroed, HeapRelease) made on the calling thread
// inside a window, and can make one allocation of the window fail. The test programs link
// the kit's counting heap in place of the filter's own, so this works in every build,
// sanitized ones included.
#pragma once

#include <cstdint>

namespace rbtest {

struct HeapCalls {
    uint64_t allocations = 0;
    uint64_t releases = 0;

    uint64_t Total() const { return allocations + releases; }
};

class AllocationCounter {
public:
    // Starts counting from zero; one window at a time.
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter &) = delete;
    AllocationCounter &operator=(const AllocationCounter &) = delete;

    // The allocation of this number in the window, 1 for the first, returns null; 0 makes
    // none fail.
    void FailAllocation(uint64_t number);
    // Ends the window; the counts stay as they were.
    void Stop();
    HeapCalls Calls() const { return calls_; }

private:
    friend struct CountingHeap;
    HeapCalls calls_;
    uint64_t failingAllocation_ = 0;
};

}  // namespace rbtest
