// Direct block reads of the schema file. The catalog reads 512-byte blocks straight from the
// host file into schemaBlock, not through the reader's buffer. A read counts as good when it
// delivered every byte the caller takes from the block; a failed read delivers none. A short
// read at the end of the file that still holds those bytes is good: small files end early.
#pragma once

#include <cstdint>

#include "host/host_file.h"
#include "state/stream_data.h"
#include "io/reader.h"

namespace rbfilter {

inline HostFile *SchemaFile(const VwStreamData &stream) { return stream.schemaReader->file; }

inline bool SeekSchema(VwStreamData &stream, uint32_t position) {
    return HostSeek(SchemaFile(stream), position) == 0;
}

// Reads a block; true when it delivered at least `needed` bytes.
inline bool ReadSchemaBlock(VwStreamData &stream, uint32_t needed) {
    uint32_t count = 0;
    const int32_t result = HostRead(SchemaFile(stream), stream.schemaBlock, kSchemaBlockSize, &count);
    return result == 0 && count >= needed;
}

}  // namespace rbfilter
