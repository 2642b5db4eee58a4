// The input of fuzz_database: a 16-byte head that says how the host behaves, then the
// schema file and the data file. ParseDatabaseInput reads it; PackDatabaseInput writes it
// for the seed corpus. Little-endian throughout:
//   0-1    reader buffer size: 1 + value % 4096 bytes
//   2      host flags (kDatabaseFlag... below)
//   3      most bytes a host read delivers; 0 = no limit
//   4-11   break answers: break k asks to stop when bit k % 64 is set
//   12-15  length of the schema file (at most what follows)
//   then the schema file, and the data file (the rest)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input_bytes.h"

namespace rbfuzz {

inline constexpr uint8_t kDatabaseFlagType1210 = 1 << 0;    // file type 1210, not 1211
inline constexpr uint8_t kDatabaseFlagPositions32 = 1 << 1; // no seek64 and tell64
inline constexpr uint8_t kDatabaseFlagRelatedOpen = 1 << 2; // kind 1 opens fail: kind 9
inline constexpr uint8_t kDatabaseFlagWideNames = 1 << 3;   // kind 9 names 16-bit
inline constexpr uint8_t kDatabaseFlagNoCells = 1 << 4;     // a counting host: no cell routines

struct DatabaseInput {
    uint16_t capacityField = 2047;  // 2048 bytes
    uint8_t flags = 0;
    uint8_t maxReadBytes = 0;
    uint64_t breakAnswers = 0;
    const uint8_t *schema = nullptr;
    size_t schemaSize = 0;
    const uint8_t *data = nullptr;
    size_t dataSize = 0;

    uint32_t readerCapacity() const { return ReaderCapacityFrom(capacityField); }
};

inline DatabaseInput ParseDatabaseInput(const uint8_t *bytes, size_t size) {
    InputBytes input(bytes, size);
    DatabaseInput parsed;
    parsed.capacityField = input.U16();
    parsed.flags = input.U8();
    parsed.maxReadBytes = input.U8();
    parsed.breakAnswers = input.U64();
    parsed.schema = input.Bytes(input.U32(), parsed.schemaSize);
    parsed.data = input.Bytes(input.remaining(), parsed.dataSize);
    return parsed;
}

inline std::vector<uint8_t> PackDatabaseInput(const DatabaseInput &input) {
    std::vector<uint8_t> out;
    auto put = [&out](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put(input.capacityField, 2);
    put(input.flags, 1);
    put(input.maxReadBytes, 1);
    put(input.breakAnswers, 8);
    put(input.schemaSize, 4);
    out.insert(out.end(), input.schema, input.schema + input.schemaSize);
    out.insert(out.end(), input.data, input.data + input.dataSize);
    return out;
}

}  // namespace rbfuzz
