// Currency cells: the whole number and flags the kit makes of each packed form the filter
// hands it, and the one text form of such a number.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "cell_values.h"
#include "rbhost/table.h"
#include "rbhost/value_text.h"

namespace {

using rbhost::ColumnType;
using rbhost::ColumnValues;

// One packed cell and what must be stored for it. An undecodable cell is expected as null with
// amount 0 and a flag, so a reader can tell it from an empty one.
struct PackedCase {
    const char *what;
    // One head byte and seven digit bytes, hence room for 14 digits at most. Initializers that
    // give fewer bytes are filled up with zeros. Head 60 means 60 - 54 = 6 digits, read from three
    // bytes as 123456; head 69 announces 15, so the 14 stored digits are multiplied by 10 to keep
    // the magnitude.
    std::array<uint8_t, 8> packed;
    bool null;
    // The digits as one whole number, with no decimal point applied; placing the point is left to
    // the text form.
    int64_t amount;
    uint8_t flags;
};

// Head 54+n or 182+n for n digits, then two digits a byte.
const PackedCase kPackedCases[] = {
    {"positive", {60, 0x12, 0x34, 0x56}, false, 123456, 0},
    {"negative, odd count: the last low nibble is not a digit of it",
     {185, 0x12, 0x3F},
     false,
     -123,
     0},
    {"zero", {54}, false, 0, 0},
    {"negative zero", {182}, false, 0, 0},
    {"digits past the count are not read", {56, 0x05, 0xFF, 0xFF}, false, 5, 0},
    {"14 digits", {68, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34}, false, 12345678901234, 0},
    {"-14 nines", {196, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}, false, -99999999999999, 0},
    {"15 digits lose the last",
     {69, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34},
     false,
     123456789012340,
     rbhost::kCurrencyLostDigits},
    {"-16 digits lose the last two",
     {198, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99},
     false,
     -9999999999999900,
     rbhost::kCurrencyLostDigits},
    {"a head below any count", {53, 0x12}, true, 0, rbhost::kCurrencyInvalid},
    {"a head past 16 digits", {71, 0x12}, true, 0, rbhost::kCurrencyInvalid},
    {"a negative head past 16 digits", {199}, true, 0, rbhost::kCurrencyInvalid},
    {"a head between the two ranges", {120}, true, 0, rbhost::kCurrencyInvalid},
    {"a low nibble that is no digit", {58, 0x12, 0x3A}, true, 0, rbhost::kCurrencyInvalid},
    {"a high nibble that is no digit", {55, 0xB0}, true, 0, rbhost::kCurrencyInvalid},
};

// The row under test is overwritten twice before it gets its case, so a value, null mark or flag
// left behind by an earlier write shows up. The indexes 9 and 8 refer to positions in
// kPackedCases: the table must keep an undecodable head at 9 and a cell with lost digits at 8.
TEST(CurrencyCells, EveryPackedFormGivesItsWholeNumberAndFlags) {
    ColumnValues column;
    rbhost::ResetColumn(column, ColumnType::Currency);
    rbhost::SizeColumn(column, 2);
    for (const PackedCase &c : kPackedCases) {
        // Row 1 held a flagged null or an amount before, which the new cell replaces whole.
        rbhost::WriteCurrency(column, 1, kPackedCases[9].packed.data());
        // Turns the null row back into an amount, -9999999999999900 with kCurrencyLostDigits. The
        // null cases that follow must therefore reset the amount to 0, and the plain ones must
        // clear the flag.
        rbhost::WriteCurrency(column, 1, kPackedCases[8].packed.data());
        rbhost::WriteCurrency(column, 1, c.packed.data());
        EXPECT_EQ(column.IsNull(1), c.null) << c.what;
        EXPECT_EQ(column.currency[1], c.amount) << c.what;
        EXPECT_EQ(column.currencyFlags[1], c.flags) << c.what;
    }
}

TEST(CurrencyCells, ANullCellCarriesNoFlags) {
    ColumnValues column;
    rbhost::ResetColumn(column, ColumnType::Currency);
    rbhost::SizeColumn(column, 1);
    // Leaves the row null with kCurrencyInvalid set, so the check below fails if writing a null
    // leaves the flags alone.
    rbhost::WriteCurrency(column, 0, kPackedCases[9].packed.data());
    rbhost::WriteValue(column, 0, nullptr);
    EXPECT_TRUE(column.IsNull(0));
    EXPECT_EQ(column.currencyFlags[0], 0);
}

struct TextCase {
    int64_t amount;
    int decimals;
    const char *text;
};

// Amounts shorter than the decimals are padded with zeros up to one digit before the point: -5
// with 2 decimals gives -0.05, and 1999 with 4 gives 0.1999. With 0 decimals there is no point at
// all.
TEST(CurrencyText, TheDecimalsOnlyPlaceThePoint) {
    const TextCase cases[] = {
        {1999, 2, "19.99"},
        {1999, 4, "0.1999"},
        {1999, 0, "1999"},
        {0, 2, "0.00"},
        {0, 0, "0"},
        {-5, 2, "-0.05"},
        {-750, 2, "-7.50"},
        {1000000, 2, "10000.00"},
        {-2, 18, "-0.000000000000000002"},
        {9999999999999999, 0, "9999999999999999"},
        {-9999999999999999, 18, "-0.009999999999999999"},
        {1234567890123400, 2, "12345678901234.00"},
    };
    for (const TextCase &c : cases) {
        char text[rbhost::kValueTextMax];
        const size_t length = rbhost::FormatCurrency(c.amount, c.decimals, text);
        // The string is built from the returned length, so the test does not depend on a
        // terminating zero.
        EXPECT_EQ(std::string(text, length), c.text) << c.amount << " with " << c.decimals;
    }
}

}  // namespace
