// The schema file: header block, settings block, table catalog (42-byte entries) and column
// catalog (18-byte entries, consecutive across the 504 bytes a reader uses of each block).
#pragma once

#include "bytes.h"
#include "codepage.h"
#include "rbfilter/schema_layout.hpp"
#include "rbmake.h"

namespace rbmake {

constexpr uint32_t kBlockSize = rbfilter::kSchemaBlockSize;
constexpr uint32_t kTableEntrySize = rbfilter::table_entry::kSize;
constexpr uint32_t kColumnEntrySize = rbfilter::column_entry::kSize;

// The 14 names that mark a system table, 8 characters blank-padded.
bool IsSystemTableName(std::string_view paddedName);

// Writes the schema of `database`, taking each table's firstRecordPos from
// `layout.tables` (set by the data writer) and filling in the rest of the layout.
Bytes WriteSchemaFile(const Database &database, TextCodec &codec, Layout &layout);

}  // namespace rbmake
