// The schema file's on-disk records: offsets and sizes of HeaderBlock, SettingsBlock,
// TableEntry and ColumnEntry, and little-endian loads from a bounded block.
#pragma once

#include <cstdint>
#include <cstring>

namespace rbfilter {

namespace header_block {
inline constexpr int kSettingsPos = 6;
inline constexpr int kTableCatalogStart = 14;
inline constexpr int kColumnCatalogStart = 16;
inline constexpr int kTableCount = 50;
// The header's fields end with the table count: a read must deliver this much.
inline constexpr int kFieldsSize = kTableCount + 2;
}  // namespace header_block

namespace settings_block {
inline constexpr int kDatePicture = 27;
inline constexpr int kDatePictureSize = 30;
inline constexpr int kDateSetting1 = 57;
inline constexpr int kDateSetting2 = 59;
inline constexpr int kDateSetting3 = 61;
inline constexpr int kTimePicture = 63;
inline constexpr int kTimePictureSize = 19;
inline constexpr int kCurrencyParam = 99;
// The settings end with the currency byte: a read must deliver this much.
inline constexpr int kFieldsSize = kCurrencyParam + 1;
}  // namespace settings_block

namespace table_entry {
inline constexpr int kSize = 42;
inline constexpr int kName = 0;
inline constexpr int kNameSize = 8;
inline constexpr int kColumnCount = 26;
inline constexpr int kRecordCount = 28;
inline constexpr int kFirstRecordPos = 32;
inline constexpr int kFirstColumn = 40;
}  // namespace table_entry

namespace column_entry {
inline constexpr int kSize = 18;
inline constexpr int kName = 0;
inline constexpr int kNameSize = 8;
inline constexpr int kTypeCode = 10;
inline constexpr int kLength = 12;
// Of each 512-byte block read from the column catalog only the first 28 entries are used.
inline constexpr int kPerBlock = 28;
inline constexpr int kBlockStride = kPerBlock * kSize;  // 504
}  // namespace column_entry

// A record count of this value marks a catalog entry that is passed over.
inline constexpr uint16_t kPassedOverCount = 0xFFFF;

template <int Size, int Offset>
inline uint16_t LoadU16(const uint8_t (&block)[Size]) {
    static_assert(Offset >= 0 && Offset + 2 <= Size, "field lies inside the block");
    return static_cast<uint16_t>(block[Offset] | block[Offset + 1] << 8);
}

template <int Size, int Offset>
inline uint32_t LoadU32(const uint8_t (&block)[Size]) {
    static_assert(Offset >= 0 && Offset + 4 <= Size, "field lies inside the block");
    return uint32_t{block[Offset]} | uint32_t{block[Offset + 1]} << 8 |
           uint32_t{block[Offset + 2]} << 16 | uint32_t{block[Offset + 3]} << 24;
}

// Loads at a run-time offset within a block; callers keep offset + 2 <= block size.
inline uint16_t LoadU16At(const uint8_t *bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace rbfilter
