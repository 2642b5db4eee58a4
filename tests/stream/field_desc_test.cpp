// Field descriptions: the FieldDescRecord each column type gets through VwStreamSection, with
// the clamp of text widths and the database's date and currency settings. Columns come from
// the catalog, or from a section block the host put back when the catalog cannot hold them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "database_files.h"
#include "filter.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;

// DD.MMM.YYYY: a day, three months, four years, '.' between them.
constexpr uint32_t kDateFlags =
    RB_DATE_DAY | RB_DATE_MONTH_NAME | RB_DATE_LONG_YEAR | RB_DATE_SEPARATOR_DOT;
// Date setting bytes 1, 2, 3: 0x40 + 0x10 + 0x600.
constexpr uint32_t kDateSettingFlags = 0x650;
// Above 127, so that a sign extension of the byte would show.
constexpr uint8_t kCurrencyParam = 0xC8;

// One date column with one record. The three date setting bytes differ from each other, so
// swapping two of them changes the expected parameter. No column here is a currency; the currency
// parameter shows only through columns that a test puts back.
rbmake::Database SettingsDatabase() {
    rbmake::Database database = OneTable({Col("DAY", ColumnType::Date)},
                                         {rbmake::Record::Live({rbmake::Date{2451545}})});
    database.settings.datePicture = "DD.MMM.YYYY";
    database.settings.dateSettings = {1, 2, 3};
    database.settings.currencyParam = kCurrencyParam;
    return database;
}

// The defined fields of a description; unset optionals are fields the type leaves open.
struct FieldCase {
    // The label names the case in failure output; typeCode and width are the input given to the
    // column, and the members after them are what the description must hold.
    const char *label;
    int16_t typeCode;
    int16_t width;
    int32_t displayWidth;
    uint32_t valueKind;
    std::optional<uint32_t> valueSubKind;
    std::optional<uint32_t> formatFlags;
    std::optional<uint32_t> formatParam;
    uint32_t fieldClass;
};

// Converts to an empty optional in the rows below, which makes ExpectDescribes skip that field.
constexpr std::nullopt_t kOpen = std::nullopt;

// Kept apart from the table because the catalog test expects the same description for its DAY
// column. The width 11 is the length of DD.MMM.YYYY.
const FieldCase kDateCase = {"date", 4, 11, 11, 0, 6, kDateFlags, kDateSettingFlags, 2};

// Every row becomes one column of a single put-back block, so row i is column Fi. Only codes 3 and
// -3 clamp the width, to 8 through 40: 7 gives 8, 41 gives 40, and a negative width gives 8. Codes
// 8 and -8 share their value kind but keep 60 and 3 as they are. The code -32768 has no positive
// counterpart in 16 bits and must still come out as an ordinary unlisted code.
const FieldCase kFieldCases[] = {
    {"integer", 1, 10, 10, 0, 0, 0, 0, 2},
    {"integer -1", -1, 10, 10, 0, 0, 0, 0, 2},
    {"real", 2, 8, 8, 2, 0, 0, kOpen, 2},
    {"real -2", -2, 8, 8, 2, 0, 0, kOpen, 2},
    {"text 2 clamps to 8", 3, 2, 8, 12, kOpen, kOpen, kOpen, 1},
    {"text 5 clamps to 8", 3, 5, 8, 12, kOpen, kOpen, kOpen, 1},
    {"text 7 clamps to 8", 3, 7, 8, 12, kOpen, kOpen, kOpen, 1},
    {"text 8 stays", 3, 8, 8, 12, kOpen, kOpen, kOpen, 1},
    {"text 20 stays", 3, 20, 20, 12, kOpen, kOpen, kOpen, 1},
    {"text 40 stays", 3, 40, 40, 12, kOpen, kOpen, kOpen, 1},
    {"text 41 clamps to 40", 3, 41, 40, 12, kOpen, kOpen, kOpen, 1},
    {"text 60 clamps to 40", 3, 60, 40, 12, kOpen, kOpen, kOpen, 1},
    {"text -3 of 60 clamps to 40", -3, 60, 40, 12, kOpen, kOpen, kOpen, 1},
    {"text width -3 clamps to 8", 3, -3, 8, 12, kOpen, kOpen, kOpen, 1},
    {"text width 32767 clamps to 40", 3, 32767, 40, 12, kOpen, kOpen, kOpen, 1},
    {"text width -32768 clamps to 8", 3, -32768, 8, 12, kOpen, kOpen, kOpen, 1},
    kDateCase,
    {"date -4", -4, 11, 11, 0, 6, kDateFlags, kDateSettingFlags, 2},
    {"time", 5, 8, 8, 1, 7, RB_TIME_FORMAT_FLAGS, RB_TIME_FORMAT_PARAM, 2},
    {"time -5", -5, 12, 12, 1, 7, RB_TIME_FORMAT_FLAGS, RB_TIME_FORMAT_PARAM, 2},
    {"currency", 6, 15, 15, 8, 1, RB_CURRENCY_FORMAT_FLAGS, kCurrencyParam, 2},
    {"currency -6", -6, 15, 15, 8, 1, RB_CURRENCY_FORMAT_FLAGS, kCurrencyParam, 2},
    {"double", 7, 15, 15, 4, 0, 0, kOpen, 2},
    {"double -7", -7, 15, 15, 4, 0, 0, kOpen, 2},
    {"note 25", 8, 25, 25, 12, kOpen, kOpen, kOpen, 1},
    {"note 60 is not clamped", 8, 60, 60, 12, kOpen, kOpen, kOpen, 1},
    {"note 3 is not clamped", -8, 3, 3, 12, kOpen, kOpen, kOpen, 1},
    {"other 0", 0, 15, 15, 10, kOpen, kOpen, kOpen, 2},
    {"other 9 is not clamped", 9, 60, 60, 10, kOpen, kOpen, kOpen, 2},
    {"other 100", 100, 3, 3, 10, kOpen, kOpen, kOpen, 2},
    {"other -9", -9, 20, 20, 10, kOpen, kOpen, kOpen, 2},
    {"other -32768", -32768, 20, 20, 10, kOpen, kOpen, kOpen, 2},
};

void ExpectDescribes(const FieldDescRecord &field, const FieldCase &expected,
                     const std::string &name) {
    // All cases share the checks below, so the label is what tells a failure's row.
    SCOPED_TRACE(expected.label);
    EXPECT_EQ(field.size, 68u);
    EXPECT_EQ(field.displayWidth, expected.displayWidth);
    // strnlen stops at the array's end, so a name that fills it without a terminator is still read
    // within bounds.
    EXPECT_EQ(std::string(field.name, strnlen(field.name, sizeof field.name)), name);
    EXPECT_EQ(field.valueKind, expected.valueKind);
    // A field the case leaves open is not compared, whatever value it holds.
    if (expected.valueSubKind) {
        EXPECT_EQ(field.valueSubKind, *expected.valueSubKind);
    }
    if (expected.formatFlags) {
        EXPECT_EQ(field.formatFlags, *expected.formatFlags);
    }
    if (expected.formatParam) {
        EXPECT_EQ(field.formatParam, *expected.formatParam);
    }
    EXPECT_EQ(field.fieldClass, expected.fieldClass);
}

class FieldDescTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a stream that did not open.
    void SetUp() override { ASSERT_EQ(stream_.Open(), VW_OPEN_OK); }

    // Puts back a section block of the current table holding these columns, named F0, F1, ...
    void PutBackColumns(const std::vector<FieldCase> &cases) {
        // Starts from the stream's current section data, so what is not overwritten below goes
        // back as it came. This needs an open stream and has to happen before Section(), which
        // produces the descriptions.
        VwSectionData block{};
        VwGetSectionData(&block, stream_.instance());
        block.columnCount = static_cast<int16_t>(cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            RbColumn &column = block.columns[i];
            // Clears what the catalog left in the entry. It also supplies the name's terminator,
            // since std::string::copy writes none and at most size - 1 characters are copied.
            column = RbColumn{};
            const std::string name = "F" + std::to_string(i);
            name.copy(column.name, sizeof column.name - 1);
            column.typeCode = cases[i].typeCode;
            column.width = cases[i].width;
        }
        VwSetSectionData(&block, stream_.instance());
    }

    // Declared before stream_, which is built from its files: members are constructed in this
    // order and destroyed in reverse.
    DatabaseFiles database_{SettingsDatabase()};
    Stream stream_{database_.files(), kDataPath};
};

TEST_F(FieldDescTest, EachTypeGetsItsCodesWidthAndSettings) {
    const std::vector<FieldCase> cases(std::begin(kFieldCases), std::end(kFieldCases));
    PutBackColumns(cases);
    stream_.Section();
    const std::vector<FieldDescRecord> &fields = stream_.host().Fields();
    // Fatal, because the loop indexes fields by the number of cases.
    ASSERT_EQ(fields.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        ExpectDescribes(fields[i], cases[i], "F" + std::to_string(i));
}

TEST_F(FieldDescTest, CatalogColumnsCarryTheDatabaseSettings) {
    stream_.Section();
    ASSERT_EQ(stream_.host().Fields().size(), 1u);
    // A name from the catalog arrives padded with blanks to eight characters, unlike the put-back
    // names F0, F1 and so on, which come back unpadded.
    ExpectDescribes(stream_.host().Fields()[0], kDateCase, "DAY     ");
}

// A negative type code is described exactly like its positive counterpart.
TEST(FieldDescCatalog, NegativeTypeCodeIsDescribedLikeThePositiveOne) {
    rbmake::Column negative = Col("NEG", ColumnType::Date);
    // Only the code is changed, so both columns otherwise start from the same Col result and any
    // difference in their descriptions comes from the sign.
    negative.typeCode = -4;
    rbmake::Database description = OneTable(
        {Col("POS", ColumnType::Date), negative},
        {rbmake::Record::Live({rbmake::Date{1}, rbmake::Date{2}})});
    // Ten characters long, hence w=10 below, where the fixture's picture gives 11.
    description.settings.datePicture = "YYYY-MM-DD";
    // Each byte is scaled on its own: 3 * 0x40 + 0 + 2 * 0x200 = 0x4C0, the p=1216 expected below.
    // The zero shows that a middle byte of 0 adds nothing.
    description.settings.dateSettings = {3, 0, 2};
    DatabaseFiles database(description);
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    const std::vector<std::string> fields = stream.host().EventsStartingWith("field ");
    ASSERT_EQ(fields.size(), 2u);
    // The two expected lines differ in the name alone; the blanks after it are the padding to
    // eight characters and one separator.
    EXPECT_EQ(fields[0], "field POS      w=10 k=0 s=6 f=2146816 p=1216 c=2");
    EXPECT_EQ(fields[1], "field NEG      w=10 k=0 s=6 f=2146816 p=1216 c=2");
}

}  // namespace
}  // namespace rbtest
