// SelectTable: one seek and one 512-byte read per table entry examined, then one seek and one
// read per 28 column entries of the table loaded. The walk ends at tableCount, so a catalog
// of any content is examined at most once per entry.
#include "catalog/select_table.h"

#include <cstring>

#include "catalog/schema_file.h"
#include "catalog/schema_records.h"
#include "state/column_type.h"

namespace rbfilter {

namespace {

static_assert(kStoredNameSize == table_entry::kNameSize);

constexpr int16_t kFallbackTextWidth = 15;

int16_t WidthOf(ColumnType type, int16_t length, int16_t dateWidth, int16_t timeWidth) {
    switch (type) {
        case ColumnType::Integer: return 10;
        case ColumnType::Real: return 8;
        case ColumnType::Text: return static_cast<int16_t>(length + (length & 1));
        case ColumnType::Date: return dateWidth;
        case ColumnType::Time: return timeWidth;
        case ColumnType::Currency:
        case ColumnType::Double: return 15;
        case ColumnType::Note: return 25;
        case ColumnType::Other: break;
    }
    return kFallbackTextWidth;
}

void CopyName(char (&to)[table_entry::kNameSize + 1], const uint8_t *from) {
    std::memcpy(to, from, table_entry::kNameSize);
    to[table_entry::kNameSize] = '\0';
}

// Positions in the schema file are 32-bit; the catalog arithmetic wraps like the file's own.
uint32_t TableEntryPos(const VwStreamData &stream) {
    return static_cast<uint32_t>(stream.tableCatalogPos) +
           uint32_t{table_entry::kSize} * stream.save.tableIndex;
}

uint32_t ColumnEntryPos(const VwStreamData &stream, int16_t firstColumn) {
    return static_cast<uint32_t>(stream.columnCatalogPos) +
           static_cast<uint32_t>(column_entry::kSize * (int32_t{firstColumn} - 1));
}

// Loads the columns from the catalog: 28 entries of each 512-byte block, then a seek to the
// block's position plus 504, also after a block's last entry was the table's last column.
// At most the section block's 200 columns are stored, and each read must deliver the
// entries taken from it.
bool LoadColumns(VwStreamData &stream, int16_t declared, int16_t firstColumn) {
    namespace ce = column_entry;
    const int count = declared <= 0 ? 0 : declared < kMaxColumns ? declared : kMaxColumns;
    uint32_t blockPos = ColumnEntryPos(stream, firstColumn);
    for (int loaded = 0;; loaded += ce::kPerBlock, blockPos += ce::kBlockStride) {
        const int taken = count - loaded < ce::kPerBlock ? count - loaded : ce::kPerBlock;
        if (!SeekSchema(stream, blockPos)) return false;
        if (!ReadSchemaBlock(stream, static_cast<uint32_t>(taken * ce::kSize))) return false;
        for (int k = 0; k < taken; ++k)
            stream.section.columns[loaded + k] = ColumnFromEntry(
                stream.schemaBlock + k * ce::kSize, stream.dateWidth, stream.timeWidth);
        if (taken < ce::kPerBlock) return true;
    }
}

}  // namespace

RbColumn ColumnFromEntry(const uint8_t *entry, int16_t dateWidth, int16_t timeWidth) {
    RbColumn column{};
    std::memcpy(column.name, entry + column_entry::kName, column_entry::kNameSize);
    column.typeCode = static_cast<int16_t>(LoadU16At(entry + column_entry::kTypeCode));
    const auto length = static_cast<int16_t>(LoadU16At(entry + column_entry::kLength));
    const ColumnType type = ColumnTypeOf(column.typeCode);
    if (type == ColumnType::Other) column.typeCode = static_cast<int16_t>(ColumnType::Text);
    column.width = WidthOf(type, length, dateWidth, timeWidth);
    return column;
}

Selection SelectTable(VwStreamData &stream) {
    namespace te = table_entry;
    // An index past the end (a block put back by the host) ends the walk like the end itself.
    while (stream.save.tableIndex < stream.tableCount) {
        stream.section.sectionTable = stream.save.tableIndex;
        if (!SeekSchema(stream, TableEntryPos(stream))) return Selection::Unreadable;
        if (!ReadSchemaBlock(stream, te::kSize)) return Selection::Unreadable;
        const auto &entry = stream.schemaBlock;
        CopyName(stream.save.tableName, entry + te::kName);
        stream.section.recordCount = LoadU16<kSchemaBlockSize, te::kRecordCount>(entry);
        if (IsSystemTableName(entry + te::kName) ||
            stream.section.recordCount == te::kPassedOverCount) {
            ++stream.save.tableIndex;
            continue;
        }
        const auto declared = static_cast<int16_t>(LoadU16<kSchemaBlockSize, te::kColumnCount>(entry));
        const auto firstColumn = static_cast<int16_t>(LoadU16<kSchemaBlockSize, te::kFirstColumn>(entry));
        stream.section.columnCount = declared < kMaxColumns ? declared : kMaxColumns;
        stream.save.nextRecordPos =
            static_cast<int32_t>(LoadU32<kSchemaBlockSize, te::kFirstRecordPos>(entry));
        return LoadColumns(stream, declared, firstColumn) ? Selection::Loaded : Selection::Unreadable;
    }
    return Selection::NoneLeft;
}

bool ReloadRestoredTable(VwStreamData &stream) {
    if (stream.section.sectionTable == stream.save.tableIndex) return false;
    const int32_t link = stream.save.nextRecordPos;
    SelectTable(stream);
    stream.save.nextRecordPos = link;
    return true;
}

}  // namespace rbfilter
