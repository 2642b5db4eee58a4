// Currency cells: the listed examples as one table, the two null markers and their
// neighbours (negative amounts ending in ...0001 share group 0 with the first marker),
// groups that do not split into four digits (the amount is computed exactly from the four
// signed groups), and cells cut off by the end of the data file.
#include <gtest/gtest.h>

#include <tuple>

#include "cell_fixture.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;

constexpr ColumnType kMoney = ColumnType::Currency;

const FixedCellCase kCurrencyCases[] = {
    // The listed examples.
    {"12345", kMoney, "29 09 01 00 00 00 00 00", "currency 3b12345000000000"},
    {"-12345", kMoney, "D7 F6 FF FF 00 00 00 00", "currency bb12345000000000"},
    {"zero", kMoney, "00 00 00 00 00 00 00 00", "currency 3600000000000000"},
    {"5", kMoney, "05 00 00 00 00 00 00 00", "currency 3750000000000000"},
    {"-5", kMoney, "FB FF 00 00 00 00 00 00", "currency b750000000000000"},
    {"1200 keeps its trailing zeros", kMoney, "B0 04 00 00 00 00 00 00", "currency 3a12000000000000"},
    {"-30000 from group 1", kMoney, "00 00 FD FF 00 00 00 00", "currency bb30000000000000"},
    {"thirteen digits", kMoney, "01 00 02 00 03 00 04 00", "currency 4340003000200010"},
    {"fourteen nines", kMoney, "0F 27 0F 27 0F 27 63 00", "currency 4499999999999999"},
    {"sixteen nines keep fourteen", kMoney, "0F 27 0F 27 0F 27 0F 27", "currency 4699999999999999"},
    {"minus sixteen nines", kMoney, "F1 D8 F1 D8 F1 D8 F1 D8", "currency c699999999999999"},
    // Null markers and their neighbours.
    {"group 0 FFFF", kMoney, "FF FF 00 00 00 00 00 00", "cell null"},
    {"group 0 FFFF, higher groups not negated digits", kMoney, "FF FF 12 34 56 78 9A BC",
     "cell null"},
    {"group 0 FFFF, one higher group positive", kMoney, "FF FF FA FF 01 00 00 00", "cell null"},
    {"group 0 FFFF, one higher group below -9999", kMoney, "FF FF F0 D8 00 00 00 00",
     "cell null"},
    {"eight bytes FF", kMoney, "FF FF FF FF FF FF FF FF", "cell null"},
    {"group 1 7FFF", kMoney, "12 34 FF 7F 00 00 00 00", "cell null"},
    {"group 1 7FFF, any rest", kMoney, "12 34 FF 7F AB CD EF 01", "cell null"},
    {"FF FF FF 7F", kMoney, "FF FF FF 7F 01 02 03 04", "cell null"},
    // A negative amount whose lowest group is 1 also has group 0 FFFF.
    {"-60001", kMoney, "FF FF FA FF 00 00 00 00", "currency bb60001000000000"},
    {"-100000001", kMoney, "FF FF 00 00 FF FF 00 00", "currency bf10000000100000"},
    {"-9999 9999 9999 0001 keeps fourteen", kMoney, "FF FF F1 D8 F1 D8 F1 D8",
     "currency c699999999999900"},
    {"group 0 FFFE is -2", kMoney, "FE FF 00 00 00 00 00 00", "currency b720000000000000"},
    {"group 0 FEFF is -257", kMoney, "FF FE 00 00 00 00 00 00", "currency b925700000000000"},
    {"group 1 7FFE", kMoney, "00 00 FE 7F 00 00 00 00", "currency 3f32766000000000"},
    {"group 1 7EFF", kMoney, "00 00 FF 7E 00 00 00 00", "currency 3f32511000000000"},
    {"-6 type code", kMoney, "29 09 01 00 00 00 00 00", "currency 3b12345000000000", -6},
    // Groups outside 0..9999 after the sign: the exact amount of the four signed groups.
    {"negative multiple of 10^8", kMoney, "00 00 00 00 FB FF 00 00", "currency bf50000000000000"},
    {"mixed signs 1 - 10^4", kMoney, "01 00 FF FF 00 00 00 00", "currency ba99990000000000"},
    {"group 0 of 10000", kMoney, "10 27 00 00 00 00 00 00", "currency 3b10000000000000"},
    {"group 0 of -10000", kMoney, "F0 D8 00 00 00 00 00 00", "currency bb10000000000000"},
    {"-9999 and 10^4: mixed signs", kMoney, "F1 D8 01 00 00 00 00 00", "currency 3710000000000000"},
    {"-10^4 and 10^8: mixed signs", kMoney, "00 00 FF FF 01 00 00 00", "currency 3e99990000000000"},
    {"group 0 of -32768", kMoney, "00 80 00 00 00 00 00 00", "currency bb32768000000000"},
    {"group 3 of 128: fifteen digits", kMoney, "00 00 00 00 00 00 80 00", "currency 4512800000000000"},
    {"largest groups: seventeen digits", kMoney, "FF 7F FE 7F FF 7F FF 7F",
     "currency 4732770277027692"},
    {"smallest groups: seventeen digits", kMoney, "00 80 00 80 00 80 00 80",
     "currency c732771277127712"},
};

class CurrencyCell : public ::testing::TestWithParam<std::tuple<FixedCellCase, uint32_t>> {};

TEST_P(CurrencyCell, PackedDecimalOfTheStoredAmount) {
    ExpectFixedCell(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Amounts, CurrencyCell,
                         ::testing::Combine(::testing::ValuesIn(kCurrencyCases),
                                            ::testing::ValuesIn(kReaderCapacities)));

// A byte past the end enters its group as -1: a group wholly past the end is -257.
const CutOffCase kCurrencyCutOffs[] = {
    {"wholly past the end", kMoney, "00 00 00 00 00 00 00 00", 0, "currency c525702570257025"},
    {"after group 0", kMoney, "05 00 00 00 00 00 00 00", 2, "currency c525702570256999"},
    {"after group 2", kMoney, "05 00 00 00 00 00 00 00", 6, "currency c525699999999999"},
    {"after one byte of group 0", kMoney, "FF 00 00 00 00 00 00 00", 1,
     "currency c525702570257000"},
};

class CurrencyCutOff : public ::testing::TestWithParam<CutOffCase> {};

TEST_P(CurrencyCutOff, BytesPastTheEnd) { ExpectCutOffCell(GetParam(), 0); }

INSTANTIATE_TEST_SUITE_P(EndOfData, CurrencyCutOff, ::testing::ValuesIn(kCurrencyCutOffs));

}  // namespace
}  // namespace rbtest
