// The benchmarks' host: files served from memory through HostFileOps with nothing logged,
// and output routines that do nothing, so that a measurement shows the filter's own cost.
#pragma once

#include <cstdint>
#include <vector>

#include "filter.h"
#include "host.h"

namespace rbbench {

// Bytes served as a HostFile with 64-bit positions. Reads copy out of `bytes`; the file
// never changes. A kind-9 open through it (a file beside it) hands out `sibling`.
struct MemoryHostFile {
    HostFile host;  // first: the filter calls through host.ops
    const std::vector<uint8_t> *bytes = nullptr;
    uint64_t position = 0;
    MemoryHostFile *sibling = nullptr;
};

// A file over `bytes` (kept by the caller), positioned at 0.
void InitMemoryFile(MemoryHostFile &file, const std::vector<uint8_t> &bytes,
                    MemoryHostFile *sibling = nullptr);

// A database in memory: the data file, through which the filter opens the schema file.
struct MemoryDatabase {
    std::vector<uint8_t> schemaBytes;
    std::vector<uint8_t> dataBytes;
    MemoryHostFile schema;
    MemoryHostFile data;

    MemoryDatabase(std::vector<uint8_t> schemaFile, std::vector<uint8_t> dataFile);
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
