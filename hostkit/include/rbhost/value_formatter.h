// Turns cells into their text form under a front end's value options (rbdump's --dates and
// --currency-decimals) and remembers where a value could not be shown faithfully, for the
// warnings at the end of a run.
#pragma once

#include <array>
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

// Per kind of trouble, "TABLE.COLUMN" of its first cell (empty when there was none), or
// every column it met, with its count, in the order of the tables and their columns.
struct ValueNotes {
    std::vector<ColumnCount> lostDigits;  // currency of 15 or 16 digits: the last ones are lost
    std::string badCurrency;  // currency that is not valid packed decimal, written as null
    std::string nonFinite;    // NaN or infinity where the format has no such number
    std::vector<ColumnCount> nulsReplaced;     // texts whose NULs became U+FFFD (PostgreSQL)
    std::vector<ColumnCount> datesOutOfRange;  // dates PostgreSQL cannot hold, written as null
};

// Where a change to a value is counted.
enum class Change { kNulReplaced, kDateOutOfRange, kLostDigits };
constexpr size_t kChangeKinds = 3;

class ValueFormatter {
public:
    explicit ValueFormatter(ValueOptions options) : options_(options) {}

    void BeginTable(const TableInfo &table);
    // Keeps the counts of the table's changed values in the notes.
    void EndTable();

    // The text of a cell that is neither null nor text, at `out` (kValueTextMax bytes).
    // Reals and doubles always carry a decimal point or an exponent ("1.0", "-0.0",
    // "1e+30"), so that readers take them for floating-point numbers. Returns 0 when the
    // value has no text form; the writers then write a null.
    size_t Format(size_t column, const CellValue &value, char *out);
    // The same by the cell's type, for writers that read a batch's arrays.
    static size_t FormatInteger(int32_t value, char *out) {
        return static_cast<size_t>(std::to_chars(out, out + kValueTextMax, value).ptr - out);
    }
    size_t FormatReal(float value, char *out) const;
    size_t FormatDouble(double value, char *out) const;
    size_t FormatDate(size_t column, int32_t julianDay, char *out) const;
    // A currency amount with its cell's CurrencyFlag bits; lost digits are counted.
    size_t FormatCurrency(size_t column, int64_t amount, uint8_t flags, char *out);
    // Notes the first currency cell of the batch, row by row, that is not a valid amount
    // (the batch holds it as a null).
    void NoteInvalidAmounts(const RowBatch &batch);

    // A date as PostgreSQL reads it: years up to 0 as years BC ("0001-01-01 BC" is year
    // 0). Returns 0 for a date outside PostgreSQL's range, counted as changed.
    size_t FormatPostgresDate(size_t column, int32_t julianDay, char *out);

    // Notes a NaN or infinity that the output format cannot hold.
    void NoteNonFinite(size_t column) { Note(notes_.nonFinite, column); }
    // Counts a value of `column` that the output had to change.
    void Count(Change change, size_t column);

    const ValueOptions &options() const { return options_; }
    const ValueNotes &notes() const { return notes_; }

private:
    void Note(std::string &place, size_t column);
    std::string Place(size_t column) const;
    std::vector<ColumnCount> &NotesOf(Change change);

    ValueOptions options_;
    ValueNotes notes_;
    const TableInfo *table_ = nullptr;
    std::array<std::vector<uint64_t>, kChangeKinds> counts_;  // per change, per column
};

// True for a Julian day number PostgreSQL's date holds: 4714-11-24 BC to 5874897-12-31.
bool InPostgresDateRange(int32_t julianDay);

// True for a real or double cell holding NaN or an infinity.
bool IsNonFinite(const CellValue &value);

// A 4-byte real as the double of its shortest decimal form: 0.1f is 0.1, not
// 0.100000001490116. Every output shows a real as that decimal.
double RealAsShownDecimal(float value);

}  // namespace rbhost
