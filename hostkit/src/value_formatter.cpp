// Cell formatting by kind.
#include "rbhost/value_formatter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace rbhost {

namespace {

// Appends ".0" to a finite number shown without a point or an exponent; "nan" and "inf"
// have an 'n'. One pass over the few bytes, which a search per character would take four.
size_t WithDecimalPoint(char *out, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const char c = out[i];
        if (c == '.' || c == 'e' || c == 'E' || c == 'n') return length;
    }
    std::memcpy(out + length, ".0", 2);
    return length + 2;
}

// A finite number that is not whole is shown with a point or an exponent already: a text
// of digits alone would read back as a whole number. From 2^52 on every double is whole.
bool IsFraction(double value) {
    return std::fabs(value) < 0x1p52 && static_cast<double>(static_cast<int64_t>(value)) != value;
}

}  // namespace

void ValueFormatter::BeginTable(const TableInfo &table) {
    table_ = &table;
    nulsReplaced_.assign(table.columns.size(), 0);
}

void ValueFormatter::EndTable(const TableResult &result) {
    for (const ValueCounts &counts : result.values)
        if (counts.any()) {
            notes_.changed.push_back({*table_, result});
            break;
        }
    for (size_t column = 0; column < nulsReplaced_.size(); ++column)
        if (nulsReplaced_[column] > 0)
            notes_.nulsReplaced.push_back({Place(column), nulsReplaced_[column]});
    nulsReplaced_.clear();
}

size_t ValueFormatter::FormatReal(float value, char *out) const {
    const size_t length = rbhost::FormatReal(value, out);
    return IsFraction(value) ? length : WithDecimalPoint(out, length);
}

size_t ValueFormatter::FormatDouble(double value, char *out) const {
    const size_t length = rbhost::FormatDouble(value, out);
    return IsFraction(value) ? length : WithDecimalPoint(out, length);
}

size_t ValueFormatter::FormatDate(size_t column, int32_t julianDay, char *out) const {
    return rbhost::FormatDate(julianDay, options_.dates, table_->columns[column].picture, out);
}

size_t ValueFormatter::FormatPostgresDate(int32_t julianDay, char *out) {
    if (!kPostgresDates.Holds(julianDay)) return 0;
    const size_t length = rbhost::FormatDate(julianDay, DateStyle::kIso, {}, out);
    // ISO 8601 counts years ..., -1, 0, 1; PostgreSQL ..., 2 BC, 1 BC, 1.
    const size_t dash = std::string_view(out + 1, length - 1).find('-') + 1;
    int64_t year = 0;
    std::from_chars(out, out + dash, year);
    if (year >= 1) return length;
    char monthDay[kValueTextMax];
    const size_t monthDayLength = length - dash;
    std::memcpy(monthDay, out + dash, monthDayLength);
    const int written = std::snprintf(out, kValueTextMax, "%04lld%.*s BC",
                                      static_cast<long long>(1 - year),
                                      static_cast<int>(monthDayLength), monthDay);
    return written > 0 ? static_cast<size_t>(written) : 0;
}

void ValueFormatter::CountNulReplaced(size_t column) {
    if (column < nulsReplaced_.size()) ++nulsReplaced_[column];
}

void ValueFormatter::Note(std::string &place, size_t column) {
    if (place.empty()) place = Place(column);
}

std::string ValueFormatter::Place(size_t column) const {
    if (table_ == nullptr || column >= table_->columns.size()) return {};
    return table_->name + "." + table_->columns[column].name;
}

double RealAsShownDecimal(float value) {
    if (!std::isfinite(value)) return value;
    char text[kValueTextMax];
    const size_t length = FormatReal(value, text);
    double shown = 0;
    std::from_chars(text, text + length, shown);
    return shown;
}

}  // namespace rbhost
