// The benchmarks' host: files served from memory by the test kit's lean host, with nothing
// logged, and output routines that do nothing, so that a measurement shows the filter's own
// cost.
#pragma once

#include <cstdint>
#include <vector>

#include "filter.h"
#include "memory_host.h"

namespace rbbench {

// A database in memory: its two files' bytes and the kit's lean host serving them. Opens by
// path are refused, so the filter finds the schema file beside the data file, named
// `schemaName`, whichever database was made last.
struct MemoryDatabase {
    std::vector<uint8_t> schemaBytes;
    std::vector<uint8_t> dataBytes;
    rbtest::MemoryHost host;

    MemoryDatabase(std::vector<uint8_t> schemaFile, std::vector<uint8_t> dataFile,
                   const char *schemaName);
    MemoryDatabase(const MemoryDatabase &) = delete;
    MemoryDatabase &operator=(const MemoryDatabase &) = delete;
};

// Registers, for the eleven output routines, ones that do nothing and answer 0.
void RegisterNullHost(VwInstance *instance);

// Registers only the break routine (it answers 0), as a host that counts records does: the
// filter's cell routines stay SODummy.
void RegisterBreaksOnlyHost(VwInstance *instance);

// What a host that counts saw: cells (values and first text pieces), record breaks, and
// the last break code.
struct StreamCounts {
    uint64_t cells = 0;
    uint64_t records = 0;
    uint32_t lastBreak = 0;
};

// Registers routines that count into `counts` (given as the first user word).
void RegisterCountingHost(VwInstance *instance, StreamCounts &counts);

}  // namespace rbbench
