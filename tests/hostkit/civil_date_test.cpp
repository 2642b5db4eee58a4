// The kit's calendar: Julian day numbers to proleptic Gregorian dates, across the epoch,
// leap days, century rules and years outside 1 to 9999 that front ends must refuse or show.
#include <gtest/gtest.h>

#include <cstdint>

#include "rbhost/value_text.h"

namespace {

struct DayCase {
    int64_t julianDay;
    int64_t year;
    int month;
    int day;
};

// Each day number checked against a published calendar conversion.
constexpr DayCase kDays[] = {
    {2451545, 2000, 1, 1},      // the day rbmake's ISO dates are counted from
    {2451604, 2000, 2, 29},     // 2000 is a leap year (divisible by 400)
    {2415079, 1900, 2, 28},     // 1900 is not
    {2415080, 1900, 3, 1},
    {1721426, 1, 1, 1},         // the first day of year 1
    {1721425, 0, 12, 31},       // the day before it: year 0
    {5373484, 9999, 12, 31},    // the last day of year 9999
    {5373485, 10000, 1, 1},
    {0, -4713, 11, 24},         // day 0 of the Julian period, proleptic Gregorian
    {-1, -4713, 11, 23},        // negative days still have a date
};

TEST(CivilFromJulianDay, GivesTheCalendarDateOfEachDay) {
    for (const DayCase &c : kDays) {
        const rbhost::CivilDate date = rbhost::CivilFromJulianDay(c.julianDay);
        EXPECT_EQ(date.year, c.year) << c.julianDay;
        EXPECT_EQ(date.month, c.month) << c.julianDay;
        EXPECT_EQ(date.day, c.day) << c.julianDay;
    }
}

}  // namespace
