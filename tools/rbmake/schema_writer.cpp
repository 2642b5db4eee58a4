// Schema file layout: header block at 0, settings block at 512, table catalog at 1024, column
// catalog at the next block boundary after it; the file is padded to whole blocks. Header
// positions are 16-bit, so both catalogs must start in the first 64 KiB.
#include "schema_writer.h"

#include <algorithm>
#include <limits>

#include "cells.h"
#include "rbfilter/system_tables.hpp"

namespace rbmake {

namespace {

// Byte offsets into the file, fixed whatever the database holds; only the column catalog moves,
// with the number of tables.
constexpr uint32_t kSettingsPos = kBlockSize;
constexpr uint32_t kTableCatalogPos = 2 * kBlockSize;

namespace hb = rbfilter::header_block;
namespace sb = rbfilter::settings_block;
namespace te = rbfilter::table_entry;
namespace ce = rbfilter::column_entry;

// Table and column names alike: what a system table name is compared against.
constexpr size_t kNameSize = te::kNameSize;
// One constant pads and checks names for both catalogs, so the three sizes must agree or the build
// stops.
static_assert(kNameSize == ce::kNameSize && kNameSize == rbfilter::kStoredNameSize);

constexpr std::string_view kDefaultSystemName = "SYSINFO";

// Converts `text` and writes it blank-padded into `size` bytes at `offset`.
void PutText(Bytes &out, size_t offset, const std::string &text, size_t size, TextCodec &codec,
             const std::string &path) {
    // The size check comes after conversion because the field holds converted bytes, whose number
    // can differ from that of `text`. Text that is too long throws rather than being cut, and the
    // message quotes it unconverted.
    std::string converted;
    codec.ConvertOrThrow(text, converted, path);
    if (converted.size() > size)
        throw Error(path, "\"" + text + "\" is longer than " + std::to_string(size) + " bytes");
    PutPadded(out, offset, converted, size);
}

// Names of kNameSize or more come back unchanged, so one that is too long later fails the exact
// size test in IsSystemTableName.
std::string PaddedName(const std::string &name) {
    return name.size() >= kNameSize ? name : name + std::string(kNameSize - name.size(), ' ');
}

// An override replaces only the stored number. The blocks and catalogs stay where `layout` puts
// them, so a header can disagree with the file on purpose.
void PutHeader(Bytes &out, const Database &database, const Layout &layout) {
    const HeaderOverrides &header = database.header;
    Put16(out, hb::kSettingsPos, header.settingsPos.value_or(kSettingsPos));
    // Catalog starts are stored 1-based, unlike the settings position: offset 1024 is written as
    // 1025.
    Put16(out, hb::kTableCatalogStart,
          header.tableCatalogStart.value_or(static_cast<uint16_t>(layout.tableCatalogPos + 1)));
    // The cast loses nothing, since WriteSchemaFile has already checked that this position plus
    // one fits in 16 bits.
    Put16(out, hb::kColumnCatalogStart,
          header.columnCatalogStart.value_or(static_cast<uint16_t>(layout.columnCatalogPos + 1)));
    Put16(out, hb::kTableCount,
          header.tableCount.value_or(static_cast<uint16_t>(database.tables.size())));
}

void PutSettings(Bytes &out, const Settings &settings, TextCodec &codec) {
    constexpr int kDateSettings[3] = {sb::kDateSetting1, sb::kDateSetting2, sb::kDateSetting3};
    PutText(out, kSettingsPos + sb::kDatePicture, settings.datePicture, sb::kDatePictureSize,
            codec, "settings.datePicture");
    for (size_t i = 0; i < 3; ++i) out[kSettingsPos + kDateSettings[i]] = settings.dateSettings[i];
    PutText(out, kSettingsPos + sb::kTimePicture, settings.timePicture, sb::kTimePictureSize,
            codec, "settings.timePicture");
    out[kSettingsPos + sb::kCurrencyParam] = settings.currencyParam;
}

// A system table may leave its name empty and gets the default. The name is checked as given,
// before PutText converts it; ordinary names pass through unchecked.
std::string TableName(const Table &table, const std::string &path) {
    if (!table.system) return table.name;
    const std::string name = table.name.empty() ? std::string(kDefaultSystemName) : table.name;
    if (!IsSystemTableName(PaddedName(name)))
        throw Error(path + ".name", "\"" + name + "\" is not a system table name");
    return name;
}

void PutTableEntry(Bytes &out, size_t offset, const Table &table, uint32_t firstRecordPos,
                   int16_t firstColumn, TextCodec &codec, const std::string &path) {
    PutText(out, offset + te::kName, TableName(table, path), te::kNameSize, codec,
            path + ".name");
    // Dead records are left out of the stored count.
    const auto live =
        static_cast<uint16_t>(std::count_if(table.records.begin(), table.records.end(),
                                            [](const Record &record) { return !record.dead; }));
    // The marker takes the place of the live count, but an explicit recordCount below wins over
    // both.
    const uint16_t computedCount = table.passedOver ? te::kPassedOverCount : live;
    Put16(out, offset + te::kColumnCount,
          static_cast<uint16_t>(
              table.columnCount.value_or(static_cast<int16_t>(table.columns.size()))));
    Put16(out, offset + te::kRecordCount, table.recordCount.value_or(computedCount));
    Put32(out, offset + te::kFirstRecordPos, firstRecordPos);
    Put16(out, offset + te::kFirstColumn,
          static_cast<uint16_t>(table.firstColumn.value_or(firstColumn)));
}

void PutColumnEntry(Bytes &out, size_t offset, const Column &column, TextCodec &codec,
                    const std::string &path) {
    PutText(out, offset + ce::kName, column.name, ce::kNameSize, codec, path + ".name");
    const int16_t typeCode = column.typeCode.value_or(static_cast<int16_t>(column.type));
    int16_t length = column.length;
    // A zero length means "not given" for types of fixed size. The size follows column.type even
    // when typeCode overrides the stored code, and a nonzero length is kept as it is.
    if (length == 0 && column.type != ColumnType::Text) length = FixedCellSize(column.type);
    // Overriding the type code lifts this check, so a text column can then be written with length
    // 0.
    if (length == 0 && !column.typeCode && column.type == ColumnType::Text)
        throw Error(path + ".length", "a text column needs a length");
    Put16(out, offset + ce::kTypeCode, static_cast<uint16_t>(typeCode));
    Put16(out, offset + ce::kLength, static_cast<uint16_t>(length));
}

size_t CountColumns(const Database &database) {
    size_t count = 0;
    for (const Table &table : database.tables) count += table.columns.size();
    return count;
}

}  // namespace

// The size is tested first because data() passes on a bare pointer without a length.
bool IsSystemTableName(std::string_view paddedName) {
    return paddedName.size() == kNameSize && rbfilter::IsSystemTableName(paddedName.data());
}

Bytes WriteSchemaFile(const Database &database, TextCodec &codec, Layout &layout) {
    const size_t tables = database.tables.size();
    const size_t columns = CountColumns(database);
    if (tables > std::numeric_limits<uint16_t>::max())
        throw Error("tables", "at most 65535 tables");
    // The limit leaves room for the 1-based first column: with 32766 columns, a last table without
    // columns stores 32767, the largest int16_t.
    if (columns >= static_cast<size_t>(std::numeric_limits<int16_t>::max()))
        throw Error("tables", "at most 32766 columns in all");
    layout.settingsPos = kSettingsPos;
    layout.tableCatalogPos = kTableCatalogPos;
    const uint32_t tableCatalogEnd =
        kTableCatalogPos + kTableEntrySize * static_cast<uint32_t>(tables);
    // Rounds up to a whole block. Three tables end at 1024 + 3 * 42 = 1150, so the column catalog
    // starts at 1536; with no tables it starts at 1024 itself.
    layout.columnCatalogPos = (tableCatalogEnd + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (layout.columnCatalogPos + 1 > std::numeric_limits<uint16_t>::max())
        throw Error("tables",
                    "the column catalog must start in the first 64 KiB (too many tables)");

    // The buffer gets its full size here, filled with zeros, and the Put functions then write in
    // place. Bytes that none of them writes stay zero.
    Bytes out(layout.columnCatalogPos + kColumnEntrySize * columns, 0);
    PadTo(out, kBlockSize);
    PutHeader(out, database, layout);
    PutSettings(out, database.settings, codec);

    // It runs on across tables and is not reset. If the first table has 3 columns, the second
    // stores first column 4 and its entries begin 3 * 18 = 54 bytes into the catalog.
    size_t columnIndex = 0;  // 0-based position in the column catalog
    for (size_t t = 0; t < tables; ++t) {
        const Table &table = database.tables[t];
        const std::string path = "tables[" + std::to_string(t) + "]";
        // `layout.tables` must already hold an element for each table, in the same order, as
        // nothing here resizes it.
        TableLayout &tableLayout = layout.tables[t];
        tableLayout.catalogIndex = static_cast<uint16_t>(t);
        tableLayout.entryPos = kTableCatalogPos + kTableEntrySize * static_cast<uint32_t>(t);
        tableLayout.firstColumnEntryPos =
            layout.columnCatalogPos + kColumnEntrySize * static_cast<uint32_t>(columnIndex);
        // A table without columns gets the number that the next table's first column will also
        // get.
        PutTableEntry(out, tableLayout.entryPos, table, tableLayout.firstRecordPos,
                      static_cast<int16_t>(columnIndex + 1), codec, path);
        for (size_t c = 0; c < table.columns.size(); ++c, ++columnIndex)
            PutColumnEntry(out, layout.columnCatalogPos + kColumnEntrySize * columnIndex,
                           table.columns[c], codec, path + ".columns[" + std::to_string(c) + "]");
    }
    return out;
}

}  // namespace rbmake
