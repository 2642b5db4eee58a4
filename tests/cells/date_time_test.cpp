// Date and time cells: the date's null pattern and the time's null range above 86400, their
// neighbours, negative type codes, and cells cut off by the end of the data file.
#include <gtest/gtest.h>

#include <tuple>

#include "cell_fixture.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;

const FixedCellCase kDateTimeCases[] = {
    {"date null", ColumnType::Date, "FF FF FF 7F", "cell null"},
    {"date FE FF FF 7F", ColumnType::Date, "FE FF FF 7F", "date feffff7f"},
    {"date FF FF FE 7F", ColumnType::Date, "FF FF FE 7F", "date fffffe7f"},
    {"date FF FF FF 7E", ColumnType::Date, "FF FF FF 7E", "date ffffff7e"},
    {"date FF FF FF FF", ColumnType::Date, "FF FF FF FF", "date ffffffff"},
    {"date 2000-01-01", ColumnType::Date, "59 68 25 00", "date 59682500"},
    {"date -4 type code", ColumnType::Date, "FF FF FF 7F", "cell null", -4},
    {"date -4 type code value", ColumnType::Date, "59 68 25 00", "date 59682500", -4},
    {"time 0", ColumnType::Time, "00 00 00 00", "time 0"},
    {"time 86399", ColumnType::Time, "7F 51 01 00", "time 86399"},
    {"time 86400", ColumnType::Time, "80 51 01 00", "time 86400"},
    {"time 86401", ColumnType::Time, "81 51 01 00", "cell null"},
    {"time 0x7FFFFFFF", ColumnType::Time, "FF FF FF 7F", "cell null"},
    {"time 0xFFFFFFFF", ColumnType::Time, "FF FF FF FF", "cell null"},
    {"time 0x80000000", ColumnType::Time, "00 00 00 80", "cell null"},
    {"time -5 type code", ColumnType::Time, "80 51 01 00", "time 86400", -5},
    {"time -5 type code null", ColumnType::Time, "81 51 01 00", "cell null", -5},
};

class DateTimeCell : public ::testing::TestWithParam<std::tuple<FixedCellCase, uint32_t>> {};

TEST_P(DateTimeCell, NullMarkersAndNeighbours) {
    ExpectFixedCell(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Markers, DateTimeCell,
                         ::testing::Combine(::testing::ValuesIn(kDateTimeCases),
                                            ::testing::ValuesIn(kReaderCapacities)));

// A date byte past the end reads FF, so a cut date is never null; a time byte past the end
// counts as -1 in its place, so a cut time is always null.
const CutOffCase kDateTimeCutOffs[] = {
    {"date null marker cut", ColumnType::Date, "FF FF FF 7F", 3, "date ffffffff"},
    {"date after one byte", ColumnType::Date, "59 68 25 00", 1, "date 59ffffff"},
    {"date wholly past the end", ColumnType::Date, "59 68 25 00", 0, "date ffffffff"},
    {"time after three bytes", ColumnType::Time, "10 00 00 00", 3, "cell null"},
    {"time after two bytes", ColumnType::Time, "00 00 00 00", 2, "cell null"},
    {"time wholly past the end", ColumnType::Time, "00 00 00 00", 0, "cell null"},
};

class DateTimeCutOff : public ::testing::TestWithParam<CutOffCase> {};

TEST_P(DateTimeCutOff, BytesPastTheEnd) { ExpectCutOffCell(GetParam(), 0); }

INSTANTIATE_TEST_SUITE_P(EndOfData, DateTimeCutOff, ::testing::ValuesIn(kDateTimeCutOffs));

}  // namespace
}  // namespace rbtest
