// Counters the benchmarks share: time per unit (byte, cell) and rates per second.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace rbbench {

// Seconds per unit for `unitsPerIteration` units in each iteration (shown as e.g. "0.9n").
inline void SetPerUnit(benchmark::State &state, const char *name, uint64_t unitsPerIteration) {
    state.counters[name] = benchmark::Counter(static_cast<double>(unitsPerIteration),
                                              benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
}

// Units per second, in decimal multiples (2 GB/s shows as "2G/s").
inline void SetRate(benchmark::State &state, const char *name, uint64_t unitsPerIteration) {
    state.counters[name] =
        benchmark::Counter(static_cast<double>(unitsPerIteration),
                           benchmark::Counter::kIsIterationInvariantRate,
                           benchmark::Counter::OneK::kIs1000);
}

}  // namespace rbbench
