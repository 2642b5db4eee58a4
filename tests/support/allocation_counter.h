// Counts heap calls (malloc, calloc, realloc, free) made on the calling thread inside a
// window, and can make one allocation of the window fail, by replacing the C library's
// allocator entry points in the test program. Not available in sanitizer builds, whose
// runtimes own the allocator.
#pragma once

#include <cstdint>

namespace rbtest {

struct HeapCalls {
    uint64_t mallocs = 0;
    uint64_t callocs = 0;
    uint64_t reallocs = 0;
    uint64_t frees = 0;

    uint64_t Total() const { return mallocs + callocs + reallocs + frees; }
};

class AllocationCounter {
public:
    // False in sanitizer builds; tests then skip with RBTEST_SKIP_WITHOUT_ALLOCATION_COUNTER.
    static bool Available();

    // Starts counting from zero; one window at a time.
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter &) = delete;
    AllocationCounter &operator=(const AllocationCounter &) = delete;

    // The allocation (malloc, calloc or realloc) of this number in the window, 1 for the
    // first, returns null; 0 makes none fail.
    void FailAllocation(uint64_t number);
    // Ends the window; the counts stay as they were.
    void Stop();
    HeapCalls Calls() const;

private:
    bool running_ = true;
};

}  // namespace rbtest

#define RBTEST_SKIP_WITHOUT_ALLOCATION_COUNTER()                                    \
    do {                                                                            \
        if (!::rbtest::AllocationCounter::Available())                              \
            GTEST_SKIP() << "heap call counting unavailable (sanitizer build)";     \
    } while (0)
