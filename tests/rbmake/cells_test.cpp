// Cell encodings: each type's stored bytes and null marker, currency groups of negative
// amounts, Julian Day Numbers, text width rounding and padding, and the values refused.
#include <gtest/gtest.h>

#include <limits>

#include "fixture.h"

namespace {

using rbmake::Column;
using rbmake::ColumnType;
using rbmake::Value;
using rbmake_test::HexAt;

// The bytes of the one cell `value` makes in `column`.
std::string CellHex(const Column &column, const Value &value, size_t size) {
    // With one column and one record, the cell begins where the record's data does, so recordPos
    // is its offset in the data file. Only `size` bytes are compared, and whatever follows them
    // goes unchecked.
    const auto built =
        rbmake::Build(rbtest::OneTable({column}, {rbmake::Record::Live({value})}));
    return HexAt(built.data, built.layout.tables[0].records[0].recordPos, size);
}

// `size` is the stored size, which for text can exceed the column's width, and `hex` lists the
// bytes in file order.
struct CellCase {
    const char *label;
    Column column;
    Value value;
    size_t size;
    const char *hex;
};

class CellEncoding : public testing::TestWithParam<CellCase> {};

TEST_P(CellEncoding, WritesStoredBytes) {
    const CellCase &c = GetParam();
    EXPECT_EQ(CellHex(c.column, c.value, c.size), c.hex) << c.label;
}

// Four bytes, low byte first: 86400 is 0x15180, stored as 80 51 01 00. Null is 0x7FFFFFFF, which
// leaves 2147483646 as the largest value a cell can hold.
const Column kInteger{"I", ColumnType::Integer};
// Null has the same four bytes as in an integer cell, and as a float they are a NaN too. A NaN
// value must therefore come out as 0x7FC00000 to stay distinct from null.
const Column kReal{"R", ColumnType::Real};
// The null marker fills the first four bytes and zeros the other four.
const Column kDouble{"D", ColumnType::Double};
// Stored as the Julian Day Number: 2000-01-01 is 2451545, or 0x256859.
const Column kDate{"DT", ColumnType::Date};
// Stored as seconds since midnight: 13:45:00 is 49500, or 0xC15C. 24:00:00 is accepted as 86400.
const Column kTime{"TM", ColumnType::Time};
// Four 16-bit groups of four decimal digits, lowest group first. 123.45 with two decimals is 12345
// units, split into 2345 (29 09) and 1 (01 00). The sign goes on each group: -300 is -30000 units,
// so 0 and -3.
const Column kCurrency{"C", ColumnType::Currency};

// Text takes its width rounded up to an even number, and at least 4 bytes, padded with spaces:
// width 11 takes 12, width 2 takes 4. Null text is FF FF followed by that padding. Raw bytes go in
// as they are, without the encoding of the column's type.
INSTANTIATE_TEST_SUITE_P(
    Types, CellEncoding,
    testing::Values(
        CellCase{"integer", kInteger, int64_t{86400}, 4, "80 51 01 00"},
        CellCase{"negative integer", kInteger, int64_t{-1}, 4, "FF FF FF FF"},
        CellCase{"largest integer", kInteger, int64_t{2147483646}, 4, "FE FF FF 7F"},
        CellCase{"null integer", kInteger, rbmake::Null{}, 4, "FF FF FF 7F"},
        CellCase{"real", kReal, 1.5, 4, "00 00 C0 3F"},
        CellCase{"real from integer", kReal, int64_t{-2}, 4, "00 00 00 C0"},
        CellCase{"real nan", kReal, std::numeric_limits<double>::quiet_NaN(), 4, "00 00 C0 7F"},
        CellCase{"null real", kReal, rbmake::Null{}, 4, "FF FF FF 7F"},
        CellCase{"double", kDouble, 1.0, 8, "00 00 00 00 00 00 F0 3F"},
        CellCase{"double infinity", kDouble, -std::numeric_limits<double>::infinity(), 8,
                 "00 00 00 00 00 00 F0 FF"},
        CellCase{"null double", kDouble, rbmake::Null{}, 8, "FF FF FF 7F 00 00 00 00"},
        CellCase{"date 2000-01-01", kDate, rbmake::Date::FromIso("2000-01-01"), 4, "59 68 25 00"},
        CellCase{"date 1970-01-01", kDate, rbmake::Date::FromIso("1970-01-01"), 4, "8C 3D 25 00"},
        CellCase{"leap day 2024-02-29", kDate, rbmake::Date::FromCivil(2024, 2, 29), 4,
                 "D2 8A 25 00"},
        CellCase{"null date", kDate, rbmake::Null{}, 4, "FF FF FF 7F"},
        CellCase{"time", kTime, rbmake::Time::FromIso("13:45:00"), 4, "5C C1 00 00"},
        CellCase{"end of day", kTime, rbmake::Time::FromIso("24:00:00"), 4, "80 51 01 00"},
        CellCase{"null time", kTime, rbmake::Null{}, 4, "FF FF FF 7F"},
        CellCase{"currency", kCurrency, rbmake::Money::FromDecimal("123.45", 2), 8,
                 "29 09 01 00 00 00 00 00"},
        CellCase{"negative currency negates every group", kCurrency,
                 rbmake::Money::FromDecimal("-123.45", 2), 8, "D7 F6 FF FF 00 00 00 00"},
        CellCase{"negative currency with a zero group", kCurrency,
                 rbmake::Money::FromDecimal("-300", 2), 8, "00 00 FD FF 00 00 00 00"},
        CellCase{"sixteen digits", kCurrency, rbmake::Money::FromDecimal("99999999999999.99", 2), 8,
                 "0F 27 0F 27 0F 27 0F 27"},
        CellCase{"currency with four decimals", kCurrency, rbmake::Money::FromDecimal("1.5", 4), 8,
                 "88 13 01 00 00 00 00 00"},
        CellCase{"null currency", kCurrency, rbmake::Null{}, 8, "FF FF FF 7F 00 00 00 00"},
        CellCase{"text in CP437, odd length rounded up", Column{"X", ColumnType::Text, 11},
                 std::string("Müller"), 12, "4D 81 6C 6C 65 72 20 20 20 20 20 20"},
        CellCase{"text below 4 takes 4 bytes", Column{"X", ColumnType::Text, 2}, std::string("ab"),
                 4, "61 62 20 20"},
        CellCase{"null text", Column{"X", ColumnType::Text, 5}, rbmake::Null{}, 6,
                 "FF FF 20 20 20 20"},
        CellCase{"raw bytes replace the cell", kInteger, rbmake::Raw{{0xFE, 0xFF, 0xFF, 0x7F}}, 4,
                 "FE FF FF 7F"}),
    rbmake_test::ByLabel());

TEST(CellEncoding, NextCellFollowsTextWidth) {
    const auto built = rbmake::Build(
        rbtest::OneTable({Column{"X", ColumnType::Text, 3}, kInteger},
                              {rbmake::Record::Live({std::string("abc"), int64_t{7}})}));
    // Text of width 3 takes 4 bytes, so the integer starts at offset 4, after the padding space,
    // and not at 3.
    EXPECT_EQ(HexAt(built.data, built.layout.tables[0].records[0].recordPos, 8),
              "61 62 63 20 07 00 00 00");
}

TEST(CellEncoding, EncodingSettingChangesTextBytes) {
    auto database = rbtest::OneTable({Column{"X", ColumnType::Text, 4}},
                                          {rbmake::Record::Live({std::string("Ø")})});
    // Ø is 9D in CP850 but has no place in CP437, so the byte shows that the setting reached the
    // encoder.
    database.settings.encoding = "CP850";
    const auto built = rbmake::Build(database);
    EXPECT_EQ(HexAt(built.data, built.layout.tables[0].records[0].recordPos, 4), "9D 20 20 20");
}

struct RefusedCase {
    const char *label;
    Column column;
    Value value;
    // A fragment to be found in the error's text, not the whole message.
    const char *message;
};

class RefusedValue : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedValue, NamesTheCell) {
    const RefusedCase &c = GetParam();
    try {
        rbmake::Build(rbtest::OneTable({c.column}, {rbmake::Record::Live({c.value})}));
        // Reached only if Build accepts the value. An exception of another type is not caught
        // below and fails the test as well.
        FAIL() << c.label << ": built";
    } catch (const rbmake::Error &error) {
        EXPECT_EQ(error.path(), "tables[0].records[0].cells[0]") << c.label;
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
            << c.label << ": " << error.what();
    }
}

// The limit for text is the declared width, not the stored size: "abcd" would fit the 4 bytes of a
// width 3 column and is still refused. Currency ends at 9999999999999999 units, as
// 10000000000000000 would need a fifth group. A date has to arrive as a Date, since a string is
// not parsed for it.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedValue,
    testing::Values(RefusedCase{"integer null marker", kInteger, int64_t{2147483647},
                                "null marker"},
                    RefusedCase{"integer too large", kInteger, int64_t{1} << 40, "not an integer"},
                    RefusedCase{"text too long", Column{"X", ColumnType::Text, 3},
                                std::string("abcd"), "longer than the column's 3"},
                    RefusedCase{"not in the code page", Column{"X", ColumnType::Text, 8},
                                std::string("5 €"), "cannot be written in CP437"},
                    RefusedCase{"note not in the code page", Column{"N", ColumnType::Note},
                                std::string("→"), "cannot be written in CP437"},
                    RefusedCase{"wrong kind", kDate, std::string("2000-01-01"),
                                "a date column does not take a string"},
                    RefusedCase{"currency beyond 16 digits", kCurrency,
                                rbmake::Money{10'000'000'000'000'000}, "16 digits"},
                    RefusedCase{"currency of -1 unit", kCurrency, rbmake::Money{-1},
                                "-0.01 is stored as the null marker"}),
    rbmake_test::ByLabel());

TEST(Values, ConversionsRefuseWhatDoesNotExist) {
    // 2023 is no leap year; the encoding cases accept the same day in 2024.
    EXPECT_THROW(rbmake::Date::FromIso("2023-02-29"), rbmake::Error);
    EXPECT_THROW(rbmake::Date::FromIso("2023-1-05"), rbmake::Error);
    EXPECT_THROW(rbmake::Time::FromIso("24:00:01"), rbmake::Error);
    EXPECT_THROW(rbmake::Time::FromIso("12:60:00"), rbmake::Error);
    // A digit beyond the scale is refused, not rounded away.
    EXPECT_THROW(rbmake::Money::FromDecimal("1.234", 2), rbmake::Error);
    EXPECT_THROW(rbmake::Money::FromDecimal("1,00", 2), rbmake::Error);
    EXPECT_THROW(rbmake::Money::FromDecimal("12.", 2), rbmake::Error);
    // Missing decimals are filled with zeros: -1234.5 at scale 2 becomes -1234.50, or -123450
    // units.
    EXPECT_EQ(rbmake::Money::FromDecimal("-1234.5", 2).units, -123450);
    // Day 0 of the Modified Julian Date, a known fixed point for checking the calendar arithmetic.
    EXPECT_EQ(rbmake::Date::FromCivil(1858, 11, 17).julianDay, 2400001);
    // Blanks between bytes are optional and both letter cases count, but a lone digit makes no
    // byte.
    EXPECT_EQ(rbmake::ParseHex("ff FF7f"), (std::vector<uint8_t>{0xFF, 0xFF, 0x7F}));
    EXPECT_THROW(rbmake::ParseHex("F"), rbmake::Error);
}

}  // namespace
