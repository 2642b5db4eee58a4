// Value formatting. Dates use the proleptic Gregorian calendar with floor division, so any
// 32-bit day number has a date; currency never passes through floating point.
#include "rbhost/value_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "rbfilter/filter.h"

namespace rbhost {

namespace {

struct SeparatorFlag {
    uint32_t flag;
    char separator;
};
// DatePictureFromFlags takes the first entry whose flag is set, so this order decides if several
// are: blank, dash, dot, then slash.
constexpr SeparatorFlag kSeparators[] = {{RB_DATE_SEPARATOR_BLANK, ' '},
                                         {RB_DATE_SEPARATOR_DASH, '-'},
                                         {RB_DATE_SEPARATOR_DOT, '.'},
                                         {RB_DATE_SEPARATOR_SLASH, '/'}};

constexpr const char *kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};


// Day 0 of the era arithmetic in CivilFromJulianDay: 0000-03-01 has Julian day number 1721120.
constexpr int64_t kJulianDayOfMarchFirstYear0 = 1721120;
constexpr int64_t kDaysPerEra = 146097;  // 400 Gregorian years

// "00" to "99": two digits in one copy.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The value must be 0 to 99, since it indexes the table unchecked; 7 gives "07".
char *PutPair(char *out, int64_t value) {
    std::memcpy(out, &kDigitPairs[static_cast<size_t>(2 * value)], 2);
    return out + 2;
}

// C++ division truncates toward zero, so a negative inexact quotient is lowered by one: -1 /
// 146097 is 0, but the floor is -1. That keeps the day within an era from going negative for dates
// before the epoch.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Width is a minimum, not a limit: 12345 at width 4 comes out whole. The value must not be
// negative; PutYear takes the sign off first.
char *PutDigits(char *out, int64_t value, int width) {
    if (width == 2 && value < 100) return PutPair(out, value);
    if (width == 4 && value < 10000) return PutPair(PutPair(out, value / 100), value % 100);
    char digits[24];
    int count = 0;
    // The digits come out last first and are reversed on the way out; testing after the first pass
    // lets 0 yield one digit.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = count; i < width; ++i) *out++ = '0';
    while (count > 0) *out++ = digits[--count];
    return out;
}

// The sign is not counted in the width: year -5 at width 4 is "-0005".
char *PutYear(char *out, int64_t year, int width) {
    if (year < 0) {
        *out++ = '-';
        year = -year;
    }
    return PutDigits(out, year, width);
}

// The order of the three date parts from the date setting flags: three 2-bit fields, each
// month, day or year. Anything but a permutation of the three keeps month, day, year.
void OrderFromSettings(uint32_t settingFlags, DatePicture &picture) {
    const uint32_t places[3] = {
        (settingFlags >> RB_DATE_SETTING_FIRST_SHIFT) & RB_DATE_SETTING_PART_MASK,
        (settingFlags >> RB_DATE_SETTING_SECOND_SHIFT) & RB_DATE_SETTING_PART_MASK,
        (settingFlags >> RB_DATE_SETTING_THIRD_SHIFT) & RB_DATE_SETTING_PART_MASK};
    // Parts 1, 2 and 3 set bits 1 to 3, so only a permutation gives 0b1110. A field left 0 sets
    // bit 0, and a repeated part leaves a bit clear: 1, 1, 3 gives 0b1010.
    unsigned seen = 0;
    for (uint32_t place : places) seen |= 1u << place;
    if (seen != 0b1110) return;
    for (int i = 0; i < 3; ++i) picture.order[i] = static_cast<DatePicture::Part>(places[i]);
}

bool Shows(DatePicture::Part part, uint32_t flags) {
    switch (part) {
        case DatePicture::kMonth: return (flags & (RB_DATE_MONTH_NUMBER | RB_DATE_MONTH_NAME)) != 0;
        case DatePicture::kDay: return (flags & RB_DATE_DAY) != 0;
        case DatePicture::kYear: return (flags & (RB_DATE_SHORT_YEAR | RB_DATE_LONG_YEAR)) != 0;
    }
    return false;
}

// ValueFormatter::FormatPostgresDate reads the year back from this text up to the first dash after
// the first character, so the year must stay in front with a dash behind it.
size_t FormatIso(int32_t julianDay, char *out) {
    const CivilDate date = CivilFromJulianDay(julianDay);
    char *p = PutYear(out, date.year, 4);
    *p++ = '-';
    p = PutDigits(p, date.month, 2);
    *p++ = '-';
    p = PutDigits(p, date.day, 2);
    return static_cast<size_t>(p - out);
}

size_t FormatPicture(int32_t julianDay, const DatePicture &picture, char *out) {
    const CivilDate date = CivilFromJulianDay(julianDay);
    char *p = out;
    for (int i = 0; i < picture.parts; ++i) {
        // A zero separator means none, and the parts then run together.
        if (i > 0 && picture.separator != '\0') *p++ = picture.separator;
        switch (picture.order[i]) {
            case DatePicture::kMonth:
                if (picture.monthName) {
                    std::memcpy(p, kMonthNames[date.month - 1], 3);
                    p += 3;
                } else {
                    p = PutDigits(p, date.month, 2);
                }
                break;
            case DatePicture::kDay: p = PutDigits(p, date.day, 2); break;
            case DatePicture::kYear:
                // The remainder of a negative year is negative, so it is shifted into 0 to 99
                // before PutDigits: 1987 gives 87 and -5 gives 95.
                p = picture.longYear ? PutYear(p, date.year, 4)
                                     : PutDigits(p, (date.year % 100 + 100) % 100, 2);
                break;
        }
    }
    return static_cast<size_t>(p - out);
}

// The text gets no terminating zero; callers go by the length. WithDecimalPoint in the value
// formatter relies on the 'n' in each of these spellings to add no ".0".
size_t FormatNonFinite(double value, char *out) {
    const char *text = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    const size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return length;
}

}  // namespace

// Days since 0000-03-01 split into 400-year eras, the year starting in March so that the
// leap day ends it: every step is one division by a constant, none a loop.
CivilDate CivilFromJulianDay(int64_t julianDay) {
    // Traced for day 2451545: z is 730425, era 4, dayOfEra 146037, yearOfEra 399, dayOfYear 306
    // and monthFromMarch 10, which gives 2000-01-01.
    const int64_t z = julianDay - kJulianDayOfMarchFirstYear0;
    const int64_t era = FloorDiv(z, kDaysPerEra);
    const int64_t dayOfEra = z - era * kDaysPerEra;  // 0 to 146096
    // Taking out the leap days leaves years of 365 days. The last term matters only on day 146096,
    // the era's closing leap day, which would otherwise land in year 400 instead of 399.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month lengths from March repeat in runs of five months totalling 153 days, which this
    // formula and its inverse for the day use.
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;  // 0 = March
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February close a year that began the March before, so the calendar year is one
    // higher.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The order is settled first, then hidden parts are squeezed out with the rest keeping their
// sequence: day, month, year without a day flag becomes month, year with parts 2.
DatePicture DatePictureFromFlags(uint32_t formatFlags, uint32_t settingFlags) {
    DatePicture picture;
    OrderFromSettings(settingFlags, picture);
    DatePicture::Part shown[3] = {};
    for (DatePicture::Part part : picture.order)
        if (Shows(part, formatFlags)) shown[picture.parts++] = part;
    std::memcpy(picture.order, shown, sizeof shown);
    for (const SeparatorFlag &entry : kSeparators)
        if ((formatFlags & entry.flag) != 0) {
            picture.separator = entry.separator;
            break;
        }
    // If both month flags are set the name wins over the number, and likewise the long year over
    // the short one.
    picture.monthName = (formatFlags & RB_DATE_MONTH_NAME) != 0;
    picture.longYear = (formatFlags & RB_DATE_LONG_YEAR) != 0;
    return picture;
}

size_t FormatDate(int32_t julianDay, DateStyle style, const DatePicture &picture, char *out) {
    switch (style) {
        case DateStyle::kRaw:
            return static_cast<size_t>(std::to_chars(out, out + kValueTextMax, julianDay).ptr -
                                       out);
        case DateStyle::kPicture:
            // A picture that shows no part would give an empty text, so it falls back to ISO.
            if (picture.parts > 0) return FormatPicture(julianDay, picture, out);
            return FormatIso(julianDay, out);
        case DateStyle::kIso: break;
    }
    return FormatIso(julianDay, out);
}

// Hours are not wrapped at a day: 86400 is "24:00:00", and 3661 is "01:01:01".
size_t FormatTime(uint32_t seconds, char *out) {
    char *p = PutDigits(out, seconds / 3600, 2);
    *p++ = ':';
    p = PutDigits(p, seconds / 60 % 60, 2);
    *p++ = ':';
    p = PutDigits(p, seconds % 60, 2);
    return static_cast<size_t>(p - out);
}

size_t FormatReal(float value, char *out) {
    if (!std::isfinite(value)) return FormatNonFinite(value, out);
    return static_cast<size_t>(std::to_chars(out, out + kValueTextMax, value).ptr - out);
}

// A whole number comes without a point, such as "5"; ValueFormatter::FormatDouble adds the ".0".
size_t FormatDouble(double value, char *out) {
    if (!std::isfinite(value)) return FormatNonFinite(value, out);
    return static_cast<size_t>(std::to_chars(out, out + kValueTextMax, value).ptr - out);
}

// The amount counts units of the last decimal place: -5 with 2 decimals is "-0.05", and with 0
// decimals no point is written. Negating as unsigned keeps the lowest int64_t from overflowing.
// The decimals must be fewer than kValueTextMax, since the zero padding fills the digit buffer
// unchecked.
size_t FormatCurrency(int64_t amount, int decimals, char *out) {
    // The magnitude's digits, last first, at least one more than the decimals so that a
    // whole part shows.
    uint64_t magnitude =
        amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    char digits[kValueTextMax];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    while (count <= decimals) digits[count++] = '0';
    char *p = out;
    if (amount < 0) *p++ = '-';
    for (int at = count - 1; at >= 0; --at) {
        if (at == decimals - 1) *p++ = '.';
        *p++ = digits[at];
    }
    return static_cast<size_t>(p - out);
}

}  // namespace rbhost
