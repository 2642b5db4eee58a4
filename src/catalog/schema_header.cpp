// Reads the schema file's HeaderBlock and SettingsBlock once per stream, and turns the date
// and time pictures and the date setting bytes into flags and display widths.
#include "catalog/schema_header.h"

#include <cstring>

#include "catalog/schema_file.h"
#include "catalog/schema_records.h"

namespace rbfilter {

namespace {

constexpr int16_t kDateWidthFallback = 15;
constexpr int16_t kTimeWidthFallback = 12;
// The date picture's 30th character never counts towards its width.
constexpr int kDateWidthChars = settings_block::kDatePictureSize - 1;

// A separator outside these four sets no flag, so the picture's other flags stand without one.
constexpr uint32_t SeparatorFlag(uint8_t separator) {
    switch (separator) {
        case ' ': return RB_DATE_SEPARATOR_BLANK;
        case '-': return RB_DATE_SEPARATOR_DASH;
        case '.': return RB_DATE_SEPARATOR_DOT;
        case '/': return RB_DATE_SEPARATOR_SLASH;
        default: return 0;
    }
}

}  // namespace

// Letters are counted over the whole picture wherever they stand, so their order leaves no trace
// in the flags. MM/DD/YYYY counts two M, two D and four Y with a slash first, giving the slash,
// day, month number and long year flags.
uint32_t DatePictureFlags(const uint8_t (&picture)[settings_block::kDatePictureSize]) {
    int years = 0, months = 0, days = 0;
    uint8_t separator = 0;
    for (const uint8_t c : picture) {
        if (c == 'Y') ++years;
        else if (c == 'M') ++months;
        else if (c == 'D') ++days;
        else if (c != 0 && separator == 0) separator = c;
    }
    uint32_t flags = SeparatorFlag(separator);
    if (days > 0) flags |= RB_DATE_DAY;
    // Three or more M, as in MMM, mean a month name; one or two mean a number.
    if (months > 2) flags |= RB_DATE_MONTH_NAME;
    else if (months > 0) flags |= RB_DATE_MONTH_NUMBER;
    if (years > 3) flags |= RB_DATE_LONG_YEAR;
    else if (years > 0) flags |= RB_DATE_SHORT_YEAR;
    return flags;
}

// Only trailing blanks are cut; a zero byte counts as a character. MM/DD/YY padded with blanks
// gives 8, while an all-blank picture comes down to 0 and takes the fallback.
int16_t PictureWidth(const uint8_t *picture, int count, int16_t fallback) {
    int width = count;
    while (width > 0 && picture[width - 1] == ' ') --width;
    return width >= 3 ? static_cast<int16_t>(width) : fallback;
}

int16_t DateSettingFlags(uint8_t first, uint8_t second, uint8_t third) {
    auto part = [](uint8_t value, int shift) { return value >= RB_DATE_PART_MONTH && value <= RB_DATE_PART_YEAR ? value << shift : 0; };
    return static_cast<int16_t>(part(first, RB_DATE_SETTING_FIRST_SHIFT) |
                                part(second, RB_DATE_SETTING_SECOND_SHIFT) |
                                part(third, RB_DATE_SETTING_THIRD_SHIFT));
}

namespace {

void TakeCatalogPositions(VwStreamData &stream) {
    const auto &block = stream.schemaBlock;
    // The header holds catalog starts one above the offset used for seeking: a stored 513 becomes
    // 512. The signed 32-bit field lets a stored 0 become -1.
    stream.tableCatalogPos =
        int32_t{LoadU16<kSchemaBlockSize, header_block::kTableCatalogStart>(block)} - 1;
    stream.columnCatalogPos =
        int32_t{LoadU16<kSchemaBlockSize, header_block::kColumnCatalogStart>(block)} - 1;
    stream.tableCount = LoadU16<kSchemaBlockSize, header_block::kTableCount>(block);
}

void TakeSettings(VwStreamData &stream) {
    namespace sb = settings_block;
    const auto &block = stream.schemaBlock;
    // DatePictureFlags accepts only an array of exactly the picture's size, hence the copy out of
    // the larger block.
    uint8_t datePicture[sb::kDatePictureSize];
    std::memcpy(datePicture, block + sb::kDatePicture, sizeof datePicture);
    stream.dateFormatFlags = DatePictureFlags(datePicture);
    stream.dateWidth = PictureWidth(datePicture, kDateWidthChars, kDateWidthFallback);
    stream.dateSettingFlags = DateSettingFlags(block[sb::kDateSetting1], block[sb::kDateSetting2],
                                               block[sb::kDateSetting3]);
    stream.timeWidth = PictureWidth(block + sb::kTimePicture, sb::kTimePictureSize,
                                    kTimeWidthFallback);
    stream.currencyParam = block[sb::kCurrencyParam];
}

}  // namespace

int16_t ReadSchemaHeader(VwStreamData &stream) {
    // No seek comes first, so the header is read from wherever the host file stands; this must run
    // before other schema reads move it.
    if (!ReadSchemaBlock(stream, header_block::kFieldsSize)) return -1;
    TakeCatalogPositions(stream);
    // Both reads share schemaBlock, so everything needed from the header is taken before the
    // settings overwrite it.
    const uint16_t settingsPos = LoadU16<kSchemaBlockSize, header_block::kSettingsPos>(
        stream.schemaBlock);
    if (!SeekSchema(stream, settingsPos)) return -1;
    if (!ReadSchemaBlock(stream, settings_block::kFieldsSize)) return -1;
    // SelectTable gives date and time columns these widths, so it has to run after this.
    TakeSettings(stream);
    return 0;
}

}  // namespace rbfilter
