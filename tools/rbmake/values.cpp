// Values as people write them, turned into what the cells store: civil dates into Julian Day
// Numbers, clock times into seconds, decimal amounts into whole units, hex into bytes.
#include <cctype>

#include "rbmake.h"

namespace rbmake {

namespace {

// Turns text and calendar parts into stored values, and refuses input that does not fit exactly
// instead of rounding or clamping it. The FromIso functions cut out fixed-width fields, check the
// separators and pass the numbers to FromCivil or FromHms, which check the ranges. Failures are
// thrown as Error with an empty path, as these functions do not know where in a description the
// value stood.
constexpr int64_t kMaxMoneyUnits = 9'999'999'999'999'999;  // 16 digits: four groups of four

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, as it indexes the table; FromCivil tests it first.
int DaysInMonth(int year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads exactly `digits` decimal digits at `pos` of `text`; -1 when they are not there.
int FixedDigits(std::string_view text, size_t pos, size_t digits) {
    int value = 0;
    // Checking the length here lets the FromIso functions call this on text of any size before
    // they test it themselves.
    if (pos + digits > text.size()) return -1;
    for (size_t i = pos; i < pos + digits; ++i) {
        // The cast matters because isdigit is undefined for negative char values, which bytes
        // above 127 can be.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The base class is initialized before path_, so the message is built while path still holds its
// text; the move comes after.
Error::Error(std::string path, const std::string &problem)
    : std::runtime_error(path.empty() ? problem : path + ": " + problem), path_(std::move(path)) {}

Date Date::FromCivil(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        throw Error("", "no such date " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                            std::to_string(day));
    // Julian Day Number of a proleptic Gregorian date (Fliegel and Van Flandern).
    const int a = (14 - month) / 12;
    // Counting the year from March puts the leap day last. For 2000-01-01, a is 1, y is 6799 and m
    // is 10, and the sum below gives 2451545.
    const int y = year + 4800 - a;
    const int m = month + 12 * a - 3;
    return Date{day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045};
}

Date Date::FromIso(std::string_view text) {
    const int year = FixedDigits(text, 0, 4);
    const int month = FixedDigits(text, 5, 2);
    const int day = FixedDigits(text, 8, 2);
    // The size test comes first so that text[4] and text[7] exist when they are read.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || year < 0 || month < 0 || day < 0)
        throw Error("", "\"" + std::string(text) + "\" is not a date YYYY-MM-DD");
    return FromCivil(year, month, day);
}

Time Time::FromHms(int hours, int minutes, int seconds) {
    const int total = hours * 3600 + minutes * 60 + seconds;
    // The bound on the total admits 24:00:00 (86400) but not 24:00:01, which separate limits on
    // each part would not do.
    if (hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 || total > 86400)
        throw Error("", "no such time " + std::to_string(hours) + ":" + std::to_string(minutes) +
                            ":" + std::to_string(seconds));
    return Time{static_cast<uint32_t>(total)};
}

Time Time::FromIso(std::string_view text) {
    const int hours = FixedDigits(text, 0, 2);
    const int minutes = FixedDigits(text, 3, 2);
    const int seconds = FixedDigits(text, 6, 2);
    if (text.size() != 8 || text[2] != ':' || text[5] != ':' || hours < 0 || minutes < 0 ||
        seconds < 0)
        throw Error("", "\"" + std::string(text) + "\" is not a time HH:MM:SS");
    return FromHms(hours, minutes, seconds);
}

Money Money::FromDecimal(std::string_view text, int decimals) {
    const auto invalid = [&](const std::string &why) {
        return Error("", "\"" + std::string(text) + "\" " + why);
    };
    const bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text.substr(negative ? 1 : 0);
    const size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);
    // Refuses an empty string, a lone minus sign, ".50" and "12."; digits are needed on both sides
    // of a point.
    if (whole.empty() || (point != std::string_view::npos && fraction.empty()))
        throw invalid("is not a decimal amount such as -1234.56");
    // Must precede the zero padding below, where the unsigned subtraction would otherwise wrap.
    if (fraction.size() > static_cast<size_t>(decimals))
        throw invalid("has more than " + std::to_string(decimals) + " decimals");
    int64_t units = 0;
    // Joins the digits without the point and pads to the full number of decimals: with 2 decimals
    // "1234.5" becomes "123450" and "7" becomes "700". A second point ends up in here and fails
    // the digit test.
    const std::string all = std::string(whole) + std::string(fraction) +
                            std::string(static_cast<size_t>(decimals) - fraction.size(), '0');
    for (char c : all) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            throw invalid("is not a decimal amount such as -1234.56");
        units = units * 10 + (c - '0');
        // Testing after each digit keeps units far below the int64_t limit. Padded decimals count
        // too, so 2 decimals leave 14 digits before the point; leading zeros do not count.
        if (units > kMaxMoneyUnits) throw invalid("has more than 16 digits");
    }
    return Money{negative ? -units : units};
}

std::vector<uint8_t> ParseHex(std::string_view hex) {
    std::vector<uint8_t> bytes;
    // Holds the first digit of a pair, or -1 between bytes. A blank is skipped only in the second
    // state, so "FF 7F" gives 255 and 127 while "F F" is refused.
    int high = -1;
    for (char c : hex) {
        if (c == ' ' && high < 0) continue;
        const int digit = HexDigit(c);
        if (digit < 0) throw Error("", "\"" + std::string(hex) + "\" is not hex bytes");
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) throw Error("", "\"" + std::string(hex) + "\" has an odd number of hex digits");
    return bytes;
}

Record Record::Live(std::vector<Value> cells) {
    Record record;
    record.cells = std::move(cells);
    return record;
}

Record Record::Dead(int16_t length) {
    Record record;
    record.dead = true;
    // Sets the override even for 0, so the stored length is the one given here.
    record.length = length;
    return record;
}

}  // namespace rbmake
