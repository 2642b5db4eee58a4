// Direct block reads of the schema file. The catalog reads 512-byte blocks straight from the
// host file into schemaBlock, not through the reader's buffer. Reads are not checked: bytes a
// short read does not deliver keep what the block held before.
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

inline void ReadSchemaBlock(VwStreamData &stream) {
    uint32_t count = 0;
    HostRead(SchemaFile(stream), stream.schemaBlock, kSchemaBlockSize, &count);
}

}  // namespace rbfilter
