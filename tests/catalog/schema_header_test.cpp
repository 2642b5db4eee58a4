// ReadSchemaHeader: the catalog positions and table count of the header block, and the date,
// time and currency settings of the settings block, read from schema files written by rbmake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "catalog/schema_header.h"
#include "filter.h"
#include "schema_layout.hpp"
#include "schema_stream.h"

namespace {

using namespace std::string_literals;
using cattest::SchemaStream;
using testing::ElementsAre;

namespace sb = rbfilter::settings_block;

// Date format flags, short for the tables of cases.
constexpr uint32_t kDay = RB_DATE_DAY;
constexpr uint32_t kMonthName = RB_DATE_MONTH_NAME;
constexpr uint32_t kMonth = RB_DATE_MONTH_NUMBER;
constexpr uint32_t kLongYear = RB_DATE_LONG_YEAR;
constexpr uint32_t kYear = RB_DATE_SHORT_YEAR;
// Four separators have a flag: blank, dash, dot and slash. The cases below expect no separator
// flag at all when another character, such as a colon, comes first.
constexpr uint32_t kBlank = RB_DATE_SEPARATOR_BLANK;
constexpr uint32_t kDash = RB_DATE_SEPARATOR_DASH;
constexpr uint32_t kDot = RB_DATE_SEPARATOR_DOT;
constexpr uint32_t kSlash = RB_DATE_SEPARATOR_SLASH;

// Log entry of a read that asked for 512 bytes, succeeded (0) and delivered all 512. Tests compare
// it as a whole string, so a shorter request or a short delivery fails them.
const std::string kFullRead = "read(SHOP1.RBF,512)=0:512";

// Two user tables and one system table. The tests expect a table count of 3 from this, so the
// count in the header includes system tables.
rbmake::Database ShopWith(const rbmake::Settings &settings) {
    rbmake::Database database = rbtest::Shop(
        {rbtest::UserTable("ORDERS", rbtest::NumberedColumns(2)), rbtest::SystemTable("RULES"),
         rbtest::UserTable("ITEMS", rbtest::NumberedColumns(1))});
    database.settings = settings;
    return database;
}

// Bytes of the built settings block overwritten, for fields rbmake has no setting for.
void PokeSettings(rbmake::BuiltDatabase &built, uint32_t offset, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(),
              built.schema.begin() + built.layout.settingsPos + offset);
}

// ---- Date picture: flags and width -------------------------------------------------------

struct DatePictureCase {
    const char *name;
    std::string picture;  // blank-padded to 30 bytes by rbmake
    // One or two Ms give the number flag and three the name flag; three Ys are still a short year,
    // four a long one. The first character that is neither a zero byte nor one of D, M and Y is
    // the separator, and later ones are ignored.
    uint32_t flags;
    // Position of the last character that is not a blank among the first 29, with 15 in place of
    // anything below 3. Zero bytes are not blanks, so they extend the width.
    int16_t width;
};

// Traced for "DDmMM/YY": the lower-case m is the first separator and has no flag, so the slash
// after it adds none either; the two upper-case Ms give the month number, and the last Y stands at
// 8. In a picture of 29 blanks and a D, the D still sets the day flag, but the width looks only at
// the first 29 bytes and falls back to 15.
const DatePictureCase kDatePictures[] = {
    {"MmDdYy", "MM/DD/YY", kDay | kMonth | kYear | kSlash, 8},
    {"IsoDate", "YYYY-MM-DD", kDay | kMonth | kLongYear | kDash, 10},
    {"DottedMonthName", "DD.MMM.YYYY", kDay | kMonthName | kLongYear | kDot, 11},
    {"LettersOnlyTakeTheFirstBlank", "MMDDYY", kDay | kMonth | kYear | kBlank, 6},
    {"OneOfEachLetter", "M/D/Y", kDay | kMonth | kYear | kSlash, 5},
    {"ThreeYearsAreShortYears", "YYY", kYear | kBlank, 3},
    {"FourYearsAreLongYears", "YYYY", kLongYear | kBlank, 4},
    {"FirstSeparatorCounts", "DD-MM/YY", kDay | kMonth | kYear | kDash, 8},
    {"OtherSeparatorAddsNothing", "MM:DD:YY", kDay | kMonth | kYear, 8},
    {"LowerCaseLetterIsTheSeparator", "DDmMM/YY", kDay | kMonth | kYear, 8},
    {"LowerCaseLettersAreNotCounted", "dd/mm/yy", 0, 8},
    {"AllBlanks", "", kBlank, 15},
    {"TwoLettersFallBackTo15", "YY", kYear | kBlank, 15},
    {"TwoCharactersFallBackTo15", "Y.", kYear | kDot, 15},
    {"ZeroBytesAreSkippedAndCounted", "\0\0MM/DD/YY"s, kDay | kMonth | kYear | kSlash, 10},
    {"ZeroBytesOnly", std::string(30, '\0'), 0, 29},
    {"ZeroPaddedHasNoSeparator", "YY" + std::string(28, '\0'), kYear, 29},
    {"LettersAt29And30GiveWidth29", std::string(28, ' ') + "DD", kDay | kBlank, 29},
    {"Character30NeverCounts", std::string(29, ' ') + "D", kDay | kBlank, 15},
    {"ThirtyLetters", std::string(30, 'Y'), kLongYear, 29},
};

class DatePictureTest : public testing::TestWithParam<DatePictureCase> {};

TEST_P(DatePictureTest, GivesFormatFlagsAndWidth) {
    rbmake::Settings settings;
    settings.datePicture = GetParam().picture;
    SchemaStream schema(rbmake::Build(ShopWith(settings)).schema);
    ASSERT_EQ(rbfilter::ReadSchemaHeader(schema.data()), 0);
    EXPECT_EQ(schema.data().dateFormatFlags, GetParam().flags)
        << std::hex << "got 0x" << schema.data().dateFormatFlags;
    EXPECT_EQ(schema.data().dateWidth, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Pictures, DatePictureTest, testing::ValuesIn(kDatePictures),
                         cattest::CaseName());

// ---- Time picture: width -----------------------------------------------------------------

struct TimePictureCase {
    const char *name;
    std::string picture;  // blank-padded to 19 bytes by rbmake
    // Position of the last character that is not a blank, with 12 in place of anything below 3.
    // Unlike the date picture, the last byte of the field counts here, so the width can reach the
    // full 19.
    int16_t width;
};

const TimePictureCase kTimePictures[] = {
    {"HhMmSs", "HH:MM:SS", 8},
    {"InnerBlanksCount", "HH MM", 5},
    {"ThreeCharacters", "H:M", 3},
    {"TwoCharactersFallBackTo12", "HH", 12},
    {"AllBlanksFallBackTo12", "", 12},
    {"Character19Counts", std::string(18, ' ') + "S", 19},
    {"ZeroBytesCount", std::string(19, '\0'), 19},
};

class TimePictureTest : public testing::TestWithParam<TimePictureCase> {};

TEST_P(TimePictureTest, GivesWidth) {
    rbmake::Settings settings;
    settings.timePicture = GetParam().picture;
    SchemaStream schema(rbmake::Build(ShopWith(settings)).schema);
    ASSERT_EQ(rbfilter::ReadSchemaHeader(schema.data()), 0);
    EXPECT_EQ(schema.data().timeWidth, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Pictures, TimePictureTest, testing::ValuesIn(kTimePictures),
                         cattest::CaseName());

// ---- Date setting bytes and currency byte -----------------------------------------------

struct DateSettingCase {
    const char *name;
    std::array<uint8_t, 3> bytes;
    // Sum of the first byte shifted left by 6, the second by 3 and the third by 9, where only
    // values up to 3 count. For {1, 2, 3} that is 0x40 + 0x10 + 0x600; for {0, 4, 255} it is 0, as
    // 4 and 255 are dropped rather than masked.
    int16_t flags;
};

const DateSettingCase kDateSettingCases[] = {
    {"OneTwoThree", {1, 2, 3}, 0x40 + 0x10 + 0x600},
    {"AllThree", {3, 3, 3}, 0xC0 + 0x18 + 0x600},
    {"FirstByteShiftsBy6", {2, 0, 0}, 0x80},
    {"SecondByteShiftsBy3", {0, 3, 0}, 0x18},
    {"ThirdByteShiftsBy9", {0, 0, 1}, 0x200},
    {"OutOfRangeAddNothing", {0, 4, 255}, 0},
};

class DateSettingTest : public testing::TestWithParam<DateSettingCase> {};

// The bytes between the three (58, 60, 62) are not settings: 2 there must add nothing.
TEST_P(DateSettingTest, GivesFlagsFromBytes57_59_61) {
    rbmake::Settings settings;
    settings.dateSettings = GetParam().bytes;
    rbmake::BuiltDatabase built = rbmake::Build(ShopWith(settings));
    // 2 is a value that counts, so a reader one byte too far would add 0x80, 0x10 or 0x400, which
    // shows up in the case that expects 0.
    for (const int setting : {sb::kDateSetting1, sb::kDateSetting2, sb::kDateSetting3})
        PokeSettings(built, setting + 1, {2});
    SchemaStream schema(built.schema);
    ASSERT_EQ(rbfilter::ReadSchemaHeader(schema.data()), 0);
    EXPECT_EQ(schema.data().dateSettingFlags, GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(Bytes, DateSettingTest, testing::ValuesIn(kDateSettingCases),
                         cattest::CaseName());

class CurrencyParamTest : public testing::TestWithParam<uint8_t> {};

TEST_P(CurrencyParamTest, IsByte99AsStored) {
    rbmake::Settings settings;
    settings.currencyParam = GetParam();
    rbmake::BuiltDatabase built = rbmake::Build(ShopWith(settings));
    // The neighbours get values that are not among the tested parameters, so reading one byte off
    // on either side cannot pass by chance.
    PokeSettings(built, sb::kCurrencyParam - 1, {0x33});
    PokeSettings(built, sb::kCurrencyParam + 1, {0x44});
    SchemaStream schema(built.schema);
    ASSERT_EQ(rbfilter::ReadSchemaHeader(schema.data()), 0);
    EXPECT_EQ(schema.data().currencyParam, GetParam());
}

// 0x80 and 0xFF have the top bit set: they would come back negative if the byte were sign-extended
// on its way into the field.
INSTANTIATE_TEST_SUITE_P(Values, CurrencyParamTest, testing::Values(0, 0x7F, 0x80, 0xFF));

// ---- Header block, block reads and failures ----------------------------------------------

TEST(ReadSchemaHeaderTest, ReadsHeaderThenSettingsWithOneSeekBetween) {
    const rbmake::BuiltDatabase built = rbmake::Build(ShopWith({}));
    SchemaStream schema(built.schema);
    ASSERT_EQ(rbfilter::ReadSchemaHeader(schema.data()), 0);
    // ElementsAre matches the whole log, so there is no seek before the header read, which relies
    // on the file standing at its start, and no further read for single fields.
    EXPECT_THAT(schema.Log(), ElementsAre(kFullRead, cattest::SeekEntry(512), kFullRead));
    EXPECT_EQ(schema.data().tableCatalogPos, static_cast<int32_t>(built.layout.tableCatalogPos));
    EXPECT_EQ(schema.data().columnCatalogPos,
              static_cast<int32_t>(built.layout.columnCatalogPos));
    EXPECT_EQ(schema.data().tableCount, 3);
}

// The settings block lies wherever settingsPos says, even off a block boundary.
TEST(ReadSchemaHeaderTest, TakesSettingsPosAsStored) {
    // 777 is 512 + 265, so a reader that rounded the position to a block would seek elsewhere and
    // miss the patched fields.
    constexpr uint16_t kMoved = 777;
    rbmake::Database database = ShopWith({});
    database.header.settingsPos = kMoved;
    database.patches = {
        rbtest::SchemaPatch(kMoved + sb::kDatePicture, {'Y', 'Y', 'Y', 'Y', '-', 'M', 'M'}),
        rbtest::SchemaPatch(kMoved + sb::kTimePicture, {'H', 'H', ':', 'M', 'M'}),
        rbtest::SchemaPatch(kMoved + sb::kCurrencyParam, {0x42}),
    };
    SchemaStream schema(rbmake::Build(database).schema);
    ASSERT_EQ(rbfilter::ReadSchemaHeader(schema.data()), 0);
    EXPECT_THAT(schema.Log(), ElementsAre(kFullRead, cattest::SeekEntry(kMoved), kFullRead));
    // The picture's other 23 bytes are the zero bytes of the block there: width 29.
    EXPECT_EQ(schema.data().dateFormatFlags, kMonth | kLongYear | kDash);
    EXPECT_EQ(schema.data().dateWidth, 29);
    EXPECT_EQ(schema.data().currencyParam, 0x42);
    // "HH:MM" fills 5 of the 19 bytes and the other 14 are zero bytes, which count towards the
    // width.
    EXPECT_EQ(schema.data().timeWidth, 19);
}

TEST(ReadSchemaHeaderTest, CatalogStartsAreStoredPlusOne) {
    struct Case {
        uint16_t tableStart, columnStart, tableCount;
        // Signed and wider than the stored 16 bits: a stored 0 has to become -1, while 65535 has
        // to become 65534 and not a negative number.
        int32_t tablePos, columnPos;
    };
    const Case cases[] = {
        {513, 1537, 7, 512, 1536},
        {1, 2, 1, 0, 1},
        {0, 0, 0, -1, -1},
        {65535, 65534, 65535, 65534, 65533},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tableCatalogStart " << c.tableStart);
        rbmake::Database database = ShopWith({});
        database.header.tableCatalogStart = c.tableStart;
        database.header.columnCatalogStart = c.columnStart;
        database.header.tableCount = c.tableCount;
        SchemaStream schema(rbmake::Build(database).schema);
        // The call succeeds even for the case that gives -1 for both catalogs, so a result of 0
        // does not tell a caller that the positions are usable.
        ASSERT_EQ(rbfilter::ReadSchemaHeader(schema.data()), 0);
        EXPECT_EQ(schema.data().tableCatalogPos, c.tablePos);
        EXPECT_EQ(schema.data().columnCatalogPos, c.columnPos);
        EXPECT_EQ(schema.data().tableCount, c.tableCount);
    }
}

TEST(ReadSchemaHeaderTest, FailedSettingsSeekKeepsOnlyTheCatalogFields) {
    const rbmake::BuiltDatabase built = rbmake::Build(ShopWith({}));
    SchemaStream schema(built.schema);
    // Failing every seek still lets the header through, because its read comes first and needs no
    // seek. The log then has to end at the failed seek, with no settings read after it.
    schema.faults().seeks = rbtest::Failing::Every();
    EXPECT_EQ(rbfilter::ReadSchemaHeader(schema.data()), -1);
    EXPECT_THAT(schema.Log(), ElementsAre(kFullRead, "seek(SHOP1.RBF,512)=1"));
    EXPECT_EQ(schema.data().tableCatalogPos, static_cast<int32_t>(built.layout.tableCatalogPos));
    EXPECT_EQ(schema.data().tableCount, 3);
    // Zero shows that no picture was evaluated: an all-blank block would have given the fallback
    // widths 15 and 12, and a block of zero bytes 29 and 19.
    EXPECT_EQ(schema.data().dateWidth, 0);
    EXPECT_EQ(schema.data().timeWidth, 0);
    EXPECT_EQ(schema.data().dateFormatFlags, 0u);
}

// ---- Reads that end early --------------------------------------------------------------

constexpr int32_t kWhole = -1;

// How the schema file is cut or served: its first `size` bytes (kWhole keeps it whole; sizes
// from the settings count from the settings block), reads of at most `maxReadBytes`, or a
// failing read.
struct ShortReadCase {
    const char *name;
    int32_t size;
    bool sizeFromSettings;
    // 0 sets no limit. A limit applies to both reads, so 99 bytes are enough for the header but
    // one too few for the settings.
    uint32_t maxReadBytes;
    // Counts reads from 1: the header read is 1 and the settings read 2. 0 makes no read fail.
    uint32_t failReadNumber;
    int16_t result;
};

// The header's fields end at byte 52 and the settings' at byte 100 of their block; a read that
// delivers fewer leaves the catalog unreadable, one that delivers them is good however short.
const ShortReadCase kShortReads[] = {
    {"EmptyFile", 0, false, 0, 0, -1},
    {"HeaderCutAt51", 51, false, 0, 0, -1},
    {"SettingsCutAt99", 99, true, 0, 0, -1},
    {"SettingsCutAt100HoldsEverything", 100, true, 0, 0, 0},
    {"ReadsOf51Bytes", kWhole, false, 51, 0, -1},
    {"ReadsOf99BytesCutTheSettings", kWhole, false, 99, 0, -1},
    {"ReadsOf100BytesHoldEverything", kWhole, false, 100, 0, 0},
    {"FailedHeaderRead", kWhole, false, 0, 1, -1},
    {"FailedSettingsRead", kWhole, false, 0, 2, -1},
};

class ShortReadTest : public testing::TestWithParam<ShortReadCase> {};

// Limited reads on a whole file expect -1 when a field is missed, which fixes that each block is
// taken with a single read: a loop fetching the remaining bytes would succeed and break these
// cases.
TEST_P(ShortReadTest, ReadsThatMissAFieldLeaveTheCatalogUnreadable) {
    const ShortReadCase &c = GetParam();
    rbmake::Settings settings;
    // A nonzero value, so that the check after a successful call can tell a byte really read from
    // a field left at zero.
    settings.currencyParam = 0x11;
    const rbmake::BuiltDatabase built = rbmake::Build(ShopWith(settings));
    std::vector<uint8_t> bytes = built.schema;
    // Sizes from the settings are added to the block's position: with the block at 512, a size of
    // 99 keeps 611 bytes, so the header stays whole and only the settings read comes up short.
    if (c.size != kWhole)
        bytes.resize(static_cast<size_t>(c.size) + (c.sizeFromSettings ? built.layout.settingsPos : 0));
    SchemaStream schema(bytes);
    schema.faults().maxReadBytes = c.maxReadBytes;
    schema.faults().reads = rbtest::Failing::Call(c.failReadNumber);
    EXPECT_EQ(rbfilter::ReadSchemaHeader(schema.data()), c.result);
    if (c.result == 0) {
        EXPECT_EQ(schema.data().tableCount, 3);
        EXPECT_EQ(schema.data().currencyParam, 0x11);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, ShortReadTest, testing::ValuesIn(kShortReads), cattest::CaseName());

// An empty schema file stops at its first read.
TEST(ReadSchemaHeaderTest, EmptySchemaFileStopsAtTheHeaderRead) {
    SchemaStream schema(std::vector<uint8_t>{});
    EXPECT_EQ(rbfilter::ReadSchemaHeader(schema.data()), -1);
    // The read itself reports success (0) with 0 bytes delivered, so the failure has to come from
    // checking the byte count. Nothing may follow it in the log, not even the seek to the
    // settings.
    EXPECT_THAT(schema.Log(), ElementsAre("read(SHOP1.RBF,512)=0:0"));
}

}  // namespace
