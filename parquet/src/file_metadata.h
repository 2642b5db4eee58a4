// What the file says about itself: each page's PageHeader, and the footer's FileMetaData
// (the schema, the row groups with their column chunks and statistics, the key-value
// metadata and the column orders), in the Thrift compact protocol.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "format_codes.h"
#include "rbparquet/writer.h"
#include "statistics.h"

namespace rbparquet {

// The physical type a column of the kit's type is written as.
PhysicalType PhysicalTypeOf(rbhost::ColumnType type);

struct ChunkMeta {
    PhysicalType type = PhysicalType::kInt32;
    std::vector<Encoding> encodings;
    int64_t values = 0;  // rows, nulls included
    int64_t uncompressedBytes = 0;  // page headers and pages, as written and before compression
    int64_t compressedBytes = 0;
    int64_t startOffset = 0;  // the chunk's first page
    int64_t dataPageOffset = 0;
    bool hasDictionary = false;  // the dictionary page is the first page
    int32_t dictionaryDataPages = 0;  // data pages of dictionary indices
    int32_t plainDataPages = 0;
    Statistics statistics;
};

struct RowGroupMeta {
    std::vector<ChunkMeta> columns;
    int64_t rows = 0;
};

struct PageSizes {
    int32_t values = 0;
    int32_t uncompressedBytes = 0;
    int32_t compressedBytes = 0;
};

void AppendDataPageHeader(const PageSizes &page, Encoding encoding, std::string &out);
void AppendDictionaryPageHeader(const PageSizes &page, std::string &out);

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The serialized FileMetaData of a file of `table`'s columns.
std::string FileFooter(const rbhost::TableInfo &table, const WriterOptions &options,
                       Codec codec, const std::vector<RowGroupMeta> &rowGroups,
                       const KeyValues &keyValues);

}  // namespace rbparquet
