// Integer, real and double cells: each null marker and its neighbours, negative type codes,
// and cells cut off by the end of the data file.
#include <gtest/gtest.h>

#include <tuple>

#include "cell_fixture.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;

// Feeds stored bytes of integer, real and double cells through the decoder and compares the events
// the host gets. Integers are reported in decimal, reals and doubles as their stored bytes in hex,
// so NaN patterns compare exactly. Bytes are little-endian: FF FF FF 7E is 0x7EFFFFFF, or
// 2130706431, one byte away from the null marker. A double is null by its first four bytes alone,
// so the marker in its last four stays a value. A last field other than 0 replaces the catalog's
// type code.
const FixedCellCase kNumericCases[] = {
    {"integer null", ColumnType::Integer, "FF FF FF 7F", "cell null"},
    {"integer 0x7FFFFFFE", ColumnType::Integer, "FE FF FF 7F", "int 2147483646"},
    {"integer 0x7EFFFFFF", ColumnType::Integer, "FF FF FF 7E", "int 2130706431"},
    {"integer -1", ColumnType::Integer, "FF FF FF FF", "int -1"},
    {"integer minimum", ColumnType::Integer, "00 00 00 80", "int -2147483648"},
    {"integer 86400", ColumnType::Integer, "80 51 01 00", "int 86400"},
    {"integer 0", ColumnType::Integer, "00 00 00 00", "int 0"},
    {"integer -1 type code", ColumnType::Integer, "FF FF FF 7F", "cell null", -1},
    {"integer -1 type code value", ColumnType::Integer, "2A 00 00 00", "int 42", -1},
    {"real null", ColumnType::Real, "FF FF FF 7F", "cell null"},
    {"real FE FF FF 7F", ColumnType::Real, "FE FF FF 7F", "real feffff7f"},
    {"real FF FF FE 7F", ColumnType::Real, "FF FF FE 7F", "real fffffe7f"},
    {"real FF FF FF 7E", ColumnType::Real, "FF FF FF 7E", "real ffffff7e"},
    {"real FF FF FF FF", ColumnType::Real, "FF FF FF FF", "real ffffffff"},
    {"real 1.0", ColumnType::Real, "00 00 80 3F", "real 0000803f"},
    {"real -2 type code", ColumnType::Real, "00 00 80 3F", "real 0000803f", -2},
    {"double null", ColumnType::Double, "FF FF FF 7F 01 02 03 04", "cell null"},
    {"double null, marker tail", ColumnType::Double, "FF FF FF 7F FF FF FF FF", "cell null"},
    {"double marker in the last four", ColumnType::Double, "01 02 03 04 FF FF FF 7F",
     "double 01020304ffffff7f"},
    {"double FE FF FF 7F", ColumnType::Double, "FE FF FF 7F 00 00 00 00",
     "double feffff7f00000000"},
    {"double all FF", ColumnType::Double, "FF FF FF FF FF FF FF FF", "double ffffffffffffffff"},
    {"double -7 type code", ColumnType::Double, "00 00 00 00 00 00 F0 3F",
     "double 000000000000f03f", -7},
    {"double -7 type code null", ColumnType::Double, "FF FF FF 7F 00 00 00 00", "cell null", -7},
};

class NumericCell : public ::testing::TestWithParam<std::tuple<FixedCellCase, uint32_t>> {};

// A null double must still use up all eight bytes, or the sentinel after it would be read from the
// wrong place and the second expected event would not match.
TEST_P(NumericCell, NullMarkersAndNeighbours) {
    ExpectFixedCell(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

// Combine pairs each row with each reader capacity, so a new row must give the same event at all
// of them.
INSTANTIATE_TEST_SUITE_P(Markers, NumericCell,
                         ::testing::Combine(::testing::ValuesIn(kNumericCases),
                                            ::testing::ValuesIn(kReaderCapacities)));

// Past the end an integer byte counts as -1 in its place, a real or double byte as FF.
const CutOffCase kNumericCutOffs[] = {
    {"integer after two bytes", ColumnType::Integer, "05 00 00 00", 2, "int -16842747"},
    {"integer after three bytes", ColumnType::Integer, "10 00 00 00", 3, "int -16777200"},
    {"integer wholly past the end", ColumnType::Integer, "05 00 00 00", 0, "int -16843009"},
    {"real after two bytes", ColumnType::Real, "01 02 03 04", 2, "real 0102ffff"},
    {"real null marker cut", ColumnType::Real, "FF FF FF 7F", 3, "real ffffffff"},
    {"real wholly past the end", ColumnType::Real, "01 02 03 04", 0, "real ffffffff"},
    {"double cut in its first four", ColumnType::Double, "FF FF FF 7F 00 00 00 00", 3,
     "double ffffffffffffffff"},
    {"double marker kept, tail cut", ColumnType::Double, "FF FF FF 7F 00 00 00 00", 4,
     "cell null"},
    {"double after six bytes", ColumnType::Double, "01 02 03 04 05 06 07 08", 6,
     "double 010203040506ffff"},
};

// With 05 00 kept, an integer is 5 + 0 - 65536 - 16777216 = -16842747; filling with FF would give
// -65531 instead. A real marker cut after three bytes becomes FF FF FF FF and is no longer null,
// while a double that keeps its first four bytes still is.
class NumericCutOff : public ::testing::TestWithParam<CutOffCase> {};

// No sentinel can follow here because the data ends inside the cell, so exactly one event is
// expected.
TEST_P(NumericCutOff, BytesPastTheEnd) { ExpectCutOffCell(GetParam(), 0); }

INSTANTIATE_TEST_SUITE_P(EndOfData, NumericCutOff, ::testing::ValuesIn(kNumericCutOffs));

}  // namespace
}  // namespace rbtest
