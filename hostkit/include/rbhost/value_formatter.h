// Turns cells into their text form under a front end's value options (rbdump's --dates and
// --currency-decimals) and remembers where a value could not be shown faithfully, for the
// warnings at the end of a run.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rbhost/batch.h"
#include "rbhost/table.h"
#include "rbhost/value_text.h"

namespace rbhost {

// How many values of one column ("TABLE.COLUMN") an output had to change.
struct ColumnCount {
    std::string place;
    uint64_t count = 0;
};

// A table whose stream changed values (TableResult::values), named as the output names it.
struct ChangedTable {
    TableInfo table;
    TableResult result;
};

// What an output could not show as stored: per kind, "TABLE.COLUMN" of its first cell
// (empty when there was none), or every column it met, with its count, in the order of the
// tables and their columns.
struct ValueNotes {
    std::vector<ChangedTable> changed;  // lost digits, invalid amounts, dates out of range
    std::string nonFinite;  // NaN or infinity where the format has no such number
    std::vector<ColumnCount> nulsReplaced;  // texts whose NULs became U+FFFD (PostgreSQL)
};

// The dates PostgreSQL's date holds: 4714-11-24 BC (Julian day 0) to 5874897-12-31.
inline constexpr DateRange kPostgresDates{
    0, 2147483493, "PostgreSQL's range (4714-11-24 BC to 5874897-12-31)"};

class ValueFormatter {
public:
    explicit ValueFormatter(ValueOptions options) : options_(options) {}

    void BeginTable(const TableInfo &table);
    // Keeps the table's changed values in the notes: those its stream counted in `result`
    // and those the output changed.
    void EndTable(const TableResult &result);

    // The text of a value of a batch's arrays by its type, at `out` (kValueTextMax bytes).
    // Reals and doubles always carry a decimal point or an exponent ("1.0", "-0.0",
    // "1e+30"), so that readers take them for floating-point numbers. Returns 0 when the
    // value has no text form; the writers then write a null.
    static size_t FormatInteger(int32_t value, char *out) {
        return static_cast<size_t>(std::to_chars(out, out + kValueTextMax, value).ptr - out);
    }
    size_t FormatReal(float value, char *out) const;
    size_t FormatDouble(double value, char *out) const;
    size_t FormatDate(size_t column, int32_t julianDay, char *out) const;
    size_t FormatCurrency(int64_t amount, char *out) const {
        return rbhost::FormatCurrency(amount, options_.currencyDecimals, out);
    }

    // A date as PostgreSQL reads it: years up to 0 as years BC ("0001-01-01 BC" is year
    // 0). Returns 0 for a date outside kPostgresDates, to which a stream feeding
    // PostgreSQL holds its dates (StreamOptions::dates).
    static size_t FormatPostgresDate(int32_t julianDay, char *out);

    // Notes a NaN or infinity that the output format cannot hold.
    void NoteNonFinite(size_t column) { Note(notes_.nonFinite, column); }
    // Counts a text of `column` whose zero characters the output replaced.
    void CountNulReplaced(size_t column);

    const ValueOptions &options() const { return options_; }
    const ValueNotes &notes() const { return notes_; }

private:
    void Note(std::string &place, size_t column);
    std::string Place(size_t column) const;

    ValueOptions options_;
    ValueNotes notes_;
    const TableInfo *table_ = nullptr;
    std::vector<uint64_t> nulsReplaced_;  // per column of the table
};

// A 4-byte real as the double of its shortest decimal form: 0.1f is 0.1, not
// 0.100000001490116. Every output shows a real as that decimal.
double RealAsShownDecimal(float value);

}  // namespace rbhost
