// Turns cells into their text form under the run's options (--dates, --currency-decimals)
// and remembers the first place where a value could not be shown faithfully, for the
// warnings at the end of a run.
#pragma once

#include <string>

#include "table_sink.h"
#include "rbhost/value_text.h"

namespace rbdump {

struct ValueOptions {
    DateStyle dates = DateStyle::kIso;
    int currencyDecimals = 2;
};

// "TABLE.COLUMN" of the first cell of each kind of trouble; empty when there was none.
struct ValueNotes {
    std::string lostDigits;   // currency of 15 or 16 digits: the last ones are not stored
    std::string badCurrency;  // currency that is not valid packed decimal, written as null
    std::string nonFinite;    // NaN or infinity where the format has no such number
};

class ValueFormatter {
public:
    explicit ValueFormatter(ValueOptions options) : options_(options) {}

    void BeginTable(const TableInfo &table) { table_ = &table; }

    // The text of a cell that is neither null nor text, at `out` (kValueTextMax bytes).
    // Returns 0 when the value has no text form; the writers then write a null.
    size_t Format(size_t column, const CellValue &value, char *out);

    // Notes a NaN or infinity that the output format cannot hold.
    void NoteNonFinite(size_t column) { Note(notes_.nonFinite, column); }

    const ValueOptions &options() const { return options_; }
    const ValueNotes &notes() const { return notes_; }

private:
    void Note(std::string &place, size_t column);

    ValueOptions options_;
    ValueNotes notes_;
    const TableInfo *table_ = nullptr;
};

// True for a real or double cell holding NaN or an infinity.
bool IsNonFinite(const CellValue &value);

}  // namespace rbdump
