// Text forms of the filter's cell values: ISO and picture dates from Julian day numbers,
// HH:MM:SS times, exact decimal currency from whole numbers, shortest round-trip reals.
// Each writes into a caller's fixed buffer and returns the length; nothing allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rbfilter/filter.h"

namespace rbhost {

enum class DateStyle { kIso, kRaw, kPicture };

// How a front end shows values (rbdump's --dates and --currency-decimals); the SQL types of
// date and currency columns follow them.
struct ValueOptions {
    DateStyle dates = DateStyle::kIso;
    int currencyDecimals = 2;
};

// A date picture derived from a date column's format flags and date setting flags.
struct DatePicture {
    enum Part : uint8_t {
        kMonth = RB_DATE_PART_MONTH,
        kDay = RB_DATE_PART_DAY,
        kYear = RB_DATE_PART_YEAR
    };
    Part order[3] = {kMonth, kDay, kYear};
    uint8_t parts = 0;       // how many of `order` are shown; 0 = no picture, ISO is used
    char separator = '\0';   // '\0' = none
    bool monthName = false;  // MMM
    bool longYear = false;   // YYYY
};

DatePicture DatePictureFromFlags(uint32_t formatFlags, uint32_t settingFlags);

// A day of the proleptic Gregorian calendar; years before 1 are 0, -1, ... (astronomical).
struct CivilDate {
    int64_t year;
    int month;
    int day;
};

// The calendar date of any Julian day number (2451545 is 2000-01-01), with floor division,
// so that days before the epoch and far past year 9999 have dates too.
CivilDate CivilFromJulianDay(int64_t julianDay);

constexpr size_t kValueTextMax = 64;  // room for any value below

size_t FormatDate(int32_t julianDay, DateStyle style, const DatePicture &picture, char *out);
// Seconds since midnight, 0 to 86400 (24:00:00); larger values still print as hours.
size_t FormatTime(uint32_t seconds, char *out);
size_t FormatReal(float value, char *out);
size_t FormatDouble(double value, char *out);

// A currency amount, the signed whole number a batch holds, as a decimal with `decimals`
// (0 to 18) digits after the point: 1999 is "19.99" with 2, "0.1999" with 4, 0 is "0.00"
// with 2, -5 is "-0.05". The decimals only place the point; every digit stored is shown.
size_t FormatCurrency(int64_t amount, int decimals, char *out);

}  // namespace rbhost
