// The Thrift structs of the format, field by field with the ids the format gives them.
// Each column's SchemaElement carries the LogicalType and the matching ConvertedType, since
// some readers read only the latter.
#include "file_metadata.h"

#include "thrift_compact.h"

#ifndef RBFILTER_VERSION
#error "the build gives RBFILTER_VERSION"
#endif

namespace rbparquet {

namespace {

constexpr int32_t kFormatVersion = 1;
// Eighteen is also the most digits an INT64 holds in full: 10^18 - 1 is below 2^63 (about 9.2 *
// 10^18), 10^19 - 1 is not.
constexpr int32_t kDecimalPrecision = 18;  // every 16-digit amount, in an INT64
const char *const kCreatedBy = "rbfilter version " RBFILTER_VERSION;

// Fills a struct whose field the caller has already opened, and ends it. Without bounds only the
// null count goes out, so a reader sees absent bounds and not empty ones. Fields 1 and 2, the
// format's deprecated max and min, are left unwritten.
void AppendStatistics(CompactWriter &thrift, const Statistics &statistics) {
    thrift.I64Field(3, statistics.nullCount);
    if (statistics.hasBounds) {
        thrift.BinaryField(5, statistics.max);
        thrift.BinaryField(6, statistics.min);
        thrift.BoolField(7, statistics.maxExact);
        thrift.BoolField(8, statistics.minExact);
    }
    thrift.EndStruct();
}

// A converted type and a logical type whose struct is empty (DATE, STRING).
void AppendPlainLogicalType(CompactWriter &thrift, ConvertedType converted, int16_t logical) {
    thrift.I32Field(6, static_cast<int32_t>(converted));
    // Field 10 opens the union and the field inside it picks the member. The member has no fields,
    // so the first EndStruct closes it at once and the second closes the union.
    thrift.StructField(10);
    thrift.StructField(logical);
    thrift.EndStruct();
    thrift.EndStruct();
}

// The logical type (a union of structs, most of them empty) and the converted type.
void AppendLogicalType(CompactWriter &thrift, const rbhost::Column &column,
                       const WriterOptions &options) {
    switch (column.type) {
        case rbhost::ColumnType::Date:
            // In any other date form the column gets neither annotation and reads as a bare INT32.
            if (options.dates == DateForm::kDate)
                AppendPlainLogicalType(thrift, ConvertedType::kDate, kLogicalDate);
            return;
        case rbhost::ColumnType::Time:
            thrift.I32Field(6, static_cast<int32_t>(ConvertedType::kTimeMillis));
            thrift.StructField(10);
            thrift.StructField(kLogicalTime);
            // False marks a local time of day, not an instant normalized to UTC.
            thrift.BoolField(1, false);  // isAdjustedToUTC
            thrift.StructField(2);       // unit
            thrift.StructField(kTimeUnitMillis);
            // Four structs are open here, closed from the inside out: the empty MILLIS member, the
            // unit union, the time type and the LogicalType union.
            thrift.EndStruct();
            thrift.EndStruct();
            thrift.EndStruct();
            thrift.EndStruct();
            return;
        case rbhost::ColumnType::Currency:
            thrift.I32Field(6, static_cast<int32_t>(ConvertedType::kDecimal));
            // Scale and precision go out twice, here beside the converted type and again inside
            // the logical type, and the two pairs must agree. With currencyDecimals at 4, a stored
            // 12345 reads as 1.2345.
            thrift.I32Field(7, options.currencyDecimals);
            thrift.I32Field(8, kDecimalPrecision);
            thrift.StructField(10);
            thrift.StructField(kLogicalDecimal);
            thrift.I32Field(1, options.currencyDecimals);
            thrift.I32Field(2, kDecimalPrecision);
            thrift.EndStruct();
            thrift.EndStruct();
            return;
        case rbhost::ColumnType::Text:
        case rbhost::ColumnType::Note:
        case rbhost::ColumnType::Other:
            AppendPlainLogicalType(thrift, ConvertedType::kUtf8, kLogicalString);
            return;
        case rbhost::ColumnType::Integer:
        case rbhost::ColumnType::Real:
        // The physical type says everything about these, so they carry no annotation.
        case rbhost::ColumnType::Double: return;
    }
}

void AppendSchema(CompactWriter &thrift, const rbhost::TableInfo &table,
                  const WriterOptions &options) {
    // The schema is a flattened tree whose root is an element too: three columns make a list of
    // four, and the root then gives its child count as 3.
    thrift.ListField(2, ThriftType::kStruct, table.columns.size() + 1);
    thrift.BeginStruct();  // the root: a group of every column
    thrift.BinaryField(4, "schema");
    thrift.I32Field(5, static_cast<int32_t>(table.columns.size()));
    thrift.EndStruct();
    // The order of these elements is the order the column chunks of each row group must keep.
    for (const rbhost::Column &column : table.columns) {
        thrift.BeginStruct();
        thrift.I32Field(1, static_cast<int32_t>(PhysicalTypeOf(column.type)));
        // Each column may hold nulls, whatever its data; this is what gives the pages definition
        // levels of 0 and 1.
        thrift.I32Field(3, kOptional);
        thrift.BinaryField(4, column.name);
        AppendLogicalType(thrift, column, options);
        thrift.EndStruct();
    }
}

// How many pages of each kind and encoding the chunk has: a reader tells from these
// whether every data page is dictionary-encoded.
void AppendEncodingStats(CompactWriter &thrift, const ChunkMeta &chunk) {
    struct Pages {
        PageType type;
        Encoding encoding;
        int32_t count;
    };
    // The bool becomes a count of 1 or 0, as a chunk has at most one dictionary page.
    const Pages pages[] = {{PageType::kDictionaryPage, Encoding::kPlain, chunk.hasDictionary},
                           {PageType::kDataPage, Encoding::kRleDictionary, chunk.dictionaryDataPages},
                           {PageType::kDataPage, Encoding::kPlain, chunk.plainDataPages}};
    // A list's size comes before its elements, so the kinds in use are counted first, and the loop
    // below must skip just those left out here. A chunk with a dictionary, three
    // dictionary-encoded pages and no plain ones gives a list of two.
    size_t kinds = 0;
    for (const Pages &each : pages) kinds += each.count > 0;
    thrift.ListField(13, ThriftType::kStruct, kinds);
    for (const Pages &each : pages) {
        if (each.count == 0) continue;
        thrift.BeginStruct();
        thrift.I32Field(1, static_cast<int32_t>(each.type));
        thrift.I32Field(2, static_cast<int32_t>(each.encoding));
        thrift.I32Field(3, each.count);
        thrift.EndStruct();
    }
}

// Writes two nested structs, the chunk and its metadata in field 3, so the field ids start again
// at 1 inside the inner one.
void AppendColumnChunk(CompactWriter &thrift, const std::string &name, Codec codec,
                       const ChunkMeta &chunk) {
    thrift.BeginStruct();
    thrift.I64Field(2, chunk.startOffset);
    thrift.StructField(3);
    thrift.I32Field(1, static_cast<int32_t>(chunk.type));
    thrift.ListField(2, ThriftType::kI32, chunk.encodings.size());
    for (Encoding encoding : chunk.encodings) thrift.I32(static_cast<int32_t>(encoding));
    // A column's path has a single part, since the columns sit directly under the root.
    thrift.ListField(3, ThriftType::kBinary, 1);
    thrift.Binary(name);
    thrift.I32Field(4, static_cast<int32_t>(codec));
    thrift.I64Field(5, chunk.values);
    thrift.I64Field(6, chunk.uncompressedBytes);
    thrift.I64Field(7, chunk.compressedBytes);
    thrift.I64Field(9, chunk.dataPageOffset);
    // The dictionary page comes first in the chunk, so its offset is the chunk's start. Without
    // one the field is left out, since a 0 would read as an offset.
    if (chunk.hasDictionary) thrift.I64Field(11, chunk.startOffset);
    // AppendStatistics ends this struct, so no EndStruct follows here.
    thrift.StructField(12);
    AppendStatistics(thrift, chunk.statistics);
    AppendEncodingStats(thrift, chunk);
    thrift.EndStruct();  // ColumnMetaData
    thrift.EndStruct();  // ColumnChunk
}

// Chunks are matched to names by position alone: group.columns must follow table.columns in order
// and be no longer. It must not be empty either, because the group's offset is taken from its
// first chunk.
void AppendRowGroup(CompactWriter &thrift, const rbhost::TableInfo &table, Codec codec,
                    const RowGroupMeta &group) {
    // The chunks' sizes already include their page headers, so the sums do too.
    int64_t uncompressed = 0, compressed = 0;
    for (const ChunkMeta &chunk : group.columns) {
        uncompressed += chunk.uncompressedBytes;
        compressed += chunk.compressedBytes;
    }
    thrift.BeginStruct();
    thrift.ListField(1, ThriftType::kStruct, group.columns.size());
    for (size_t i = 0; i < group.columns.size(); ++i)
        AppendColumnChunk(thrift, table.columns[i].name, codec, group.columns[i]);
    thrift.I64Field(2, uncompressed);
    thrift.I64Field(3, group.rows);
    thrift.I64Field(5, group.columns.front().startOffset);
    thrift.I64Field(6, compressed);
    thrift.EndStruct();
}

}  // namespace

// The schema takes its types from here while a chunk's metadata carries its own, so a chunk must
// be written as the type given here for readers to decode it. Dates and times share INT32, and
// only the logical type tells them apart.
PhysicalType PhysicalTypeOf(rbhost::ColumnType type) {
    switch (type) {
        case rbhost::ColumnType::Integer:
        case rbhost::ColumnType::Date:
        case rbhost::ColumnType::Time: return PhysicalType::kInt32;
        case rbhost::ColumnType::Real: return PhysicalType::kFloat;
        case rbhost::ColumnType::Double: return PhysicalType::kDouble;
        case rbhost::ColumnType::Currency: return PhysicalType::kInt64;
        case rbhost::ColumnType::Text:
        case rbhost::ColumnType::Note:
        case rbhost::ColumnType::Other: return PhysicalType::kByteArray;
    }
    return PhysicalType::kByteArray;
}

// A PageHeader up to its kind's header struct, in which the value count and the values'
// encoding come first; the caller adds the kind's other fields and ends both structs.
void BeginPageHeader(CompactWriter &thrift, PageType type, int16_t kindField,
                     const PageSizes &page, Encoding encoding) {
    thrift.BeginStruct();
    thrift.I32Field(1, static_cast<int32_t>(type));
    thrift.I32Field(2, page.uncompressedBytes);
    thrift.I32Field(3, page.compressedBytes);
    thrift.StructField(kindField);
    thrift.I32Field(1, page.values);
    thrift.I32Field(2, static_cast<int32_t>(encoding));
}

// Appends to `out` without clearing it. The format requires both level encodings even though flat
// columns store no repetition levels. Of the two EndStructs, the first closes the data page's own
// header and the second the PageHeader that BeginPageHeader opened.
void AppendDataPageHeader(const PageSizes &page, Encoding encoding, std::string &out) {
    CompactWriter thrift(out);
    BeginPageHeader(thrift, PageType::kDataPage, 5, page, encoding);
    thrift.I32Field(3, static_cast<int32_t>(Encoding::kRle));  // definition levels
    thrift.I32Field(4, static_cast<int32_t>(Encoding::kRle));  // repetition levels (none)
    thrift.EndStruct();
    thrift.EndStruct();
}

// Here the value count is the number of dictionary entries, not rows, and the encoding is that of
// the entries themselves.
void AppendDictionaryPageHeader(const PageSizes &page, std::string &out) {
    CompactWriter thrift(out);
    BeginPageHeader(thrift, PageType::kDictionaryPage, 7, page, Encoding::kPlain);
    thrift.EndStruct();
    thrift.EndStruct();
}

// Returns the bare struct: the footer length and magic bytes that end a Parquet file are not added
// here. Fields go out in ascending id order, which the compact protocol's short field headers,
// holding the step from the previous id, favour.
std::string FileFooter(const rbhost::TableInfo &table, const WriterOptions &options,
                       Codec codec, const std::vector<RowGroupMeta> &rowGroups,
                       const KeyValues &keyValues) {
    std::string out;
    CompactWriter thrift(out);
    int64_t rows = 0;
    // Summed beforehand because the row count is written ahead of the row groups. With no groups
    // it is 0 and the list is empty, and the schema is still written in full.
    for (const RowGroupMeta &group : rowGroups) rows += group.rows;
    thrift.BeginStruct();
    thrift.I32Field(1, kFormatVersion);
    AppendSchema(thrift, table, options);
    thrift.I64Field(3, rows);
    thrift.ListField(4, ThriftType::kStruct, rowGroups.size());
    for (const RowGroupMeta &group : rowGroups) AppendRowGroup(thrift, table, codec, group);
    thrift.ListField(5, ThriftType::kStruct, keyValues.size());
    for (const auto &[key, value] : keyValues) {
        thrift.BeginStruct();
        thrift.BinaryField(1, key);
        thrift.BinaryField(2, value);
        thrift.EndStruct();
    }
    thrift.BinaryField(6, kCreatedBy);
    // One entry for each column and none for the root, hence no + 1 as in the schema. These orders
    // tell a reader how the min and max of the statistics were compared; without them it cannot
    // rely on those bounds.
    thrift.ListField(7, ThriftType::kStruct, table.columns.size());
    for (size_t i = 0; i < table.columns.size(); ++i) {
        thrift.BeginStruct();
        // A union again with an empty member, so one EndStruct closes the member and the next the
        // ColumnOrder.
        thrift.StructField(kTypeDefinedOrder);
        thrift.EndStruct();
        thrift.EndStruct();
    }
    thrift.EndStruct();
    return out;
}

}  // namespace rbparquet
