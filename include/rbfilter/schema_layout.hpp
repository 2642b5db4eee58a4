// The schema file's records as they lie on disk: the offset of each field in the header
// block, the settings block and the table and column catalog entries, and the size of each
// record. Numbers are little-endian; the header's catalog starts are 16-bit positions stored
// plus one. The filter reads the file by these offsets, the host kit checks it by them and
// the database writer writes it by them, so the three cannot drift apart.
#ifndef RBFILTER_SCHEMA_LAYOUT_HPP
#define RBFILTER_SCHEMA_LAYOUT_HPP

#include <cstdint>

namespace rbfilter {

// The schema file is read in blocks of this size; every record below fits in one.
inline constexpr int kSchemaBlockSize = 512;

// The header block, at the start of the file.
namespace header_block {
inline constexpr int kSettingsPos = 6;          // 16-bit position of the settings block
inline constexpr int kTableCatalogStart = 14;   // 16-bit position plus one
inline constexpr int kColumnCatalogStart = 16;  // 16-bit position plus one
inline constexpr int kTableCount = 50;          // 16-bit
// The header's fields end with the table count: a read must deliver this much.
inline constexpr int kFieldsSize = kTableCount + 2;
}  // namespace header_block

// The settings block, where the header's settings position points.
namespace settings_block {
inline constexpr int kDatePicture = 27;
inline constexpr int kDatePictureSize = 30;
// The date parts' order, one byte each: the first part, the second and the third.
inline constexpr int kDateSetting1 = 57;
inline constexpr int kDateSetting2 = 59;
inline constexpr int kDateSetting3 = 61;
inline constexpr int kTimePicture = 63;
inline constexpr int kTimePictureSize = 19;
inline constexpr int kCurrencyParam = 99;  // one byte
// The settings end with the currency byte: a read must deliver this much.
inline constexpr int kFieldsSize = kCurrencyParam + 1;
}  // namespace settings_block

// One entry of the table catalog.
namespace table_entry {
inline constexpr int kSize = 42;  // the next entry follows without a gap
inline constexpr int kName = 0;   // blank-padded
inline constexpr int kNameSize = 8;
inline constexpr int kColumnCount = 26;     // signed 16-bit
inline constexpr int kRecordCount = 28;     // 16-bit
inline constexpr int kFirstRecordPos = 32;  // 32-bit position in the data file
inline constexpr int kFirstColumn = 40;     // signed 16-bit, 1 for the column catalog's first
// A record count of this value marks an entry that is passed over.
inline constexpr uint16_t kPassedOverCount = 0xFFFF;
}  // namespace table_entry

// One entry of the column catalog. Of each 512-byte block read from the column catalog only
// the first 28 entries are used, and the next entry lies at the block's start plus 504.
namespace column_entry {
inline constexpr int kSize = 18;  // a table's columns are consecutive entries
inline constexpr int kName = 0;   // blank-padded
inline constexpr int kNameSize = 8;
inline constexpr int kTypeCode = 10;  // signed 16-bit
inline constexpr int kLength = 12;    // signed 16-bit
inline constexpr int kPerBlock = 28;
inline constexpr int kBlockStride = kPerBlock * kSize;  // 504
}  // namespace column_entry

// Each field lies inside its record, the names before the fields that follow them, and each
// record inside one block.
static_assert(header_block::kFieldsSize <= kSchemaBlockSize);
static_assert(settings_block::kDatePicture + settings_block::kDatePictureSize <=
              settings_block::kDateSetting1);
static_assert(settings_block::kTimePicture + settings_block::kTimePictureSize <=
              settings_block::kCurrencyParam);
static_assert(settings_block::kFieldsSize <= kSchemaBlockSize);
static_assert(table_entry::kName + table_entry::kNameSize <= table_entry::kColumnCount);
static_assert(table_entry::kFirstRecordPos + 4 <= table_entry::kFirstColumn);
static_assert(table_entry::kFirstColumn + 2 <= table_entry::kSize);
static_assert(table_entry::kSize <= kSchemaBlockSize);
static_assert(column_entry::kName + column_entry::kNameSize <= column_entry::kTypeCode);
static_assert(column_entry::kLength + 2 <= column_entry::kSize);
static_assert(column_entry::kBlockStride <= kSchemaBlockSize);

}  // namespace rbfilter

#endif
