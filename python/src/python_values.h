// Python objects of the kit's cells: int, float (a 4-byte real as the double nearest its
// shortest decimal), datetime.date or the Julian day number, datetime.time (24:00:00 as a
// one-day timedelta), decimal.Decimal, str. Every function here needs the GIL.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rbhost/batch.h"
#include "rbhost/table.h"

namespace rbpy {

struct ReadOptions {
    bool rawDates = false;  // Julian day numbers instead of datetime.date
    int currencyDecimals = 2;
};

// Where the cells of one table come from, for messages.
struct CellPlace {
    const rbhost::TableInfo *table = nullptr;
    uint64_t rowsBefore = 0;  // rows of the table in batches before this one
};

class ValueMaker {
public:
    ValueMaker(const ReadOptions &options, PyObject *decimalType, PyObject *errorType);
    ~ValueMaker();
    ValueMaker(const ValueMaker &) = delete;
    ValueMaker &operator=(const ValueMaker &) = delete;

    // A new reference to the value of a cell that is not null.
    PyObject *Make(const rbhost::RowBatch &batch, size_t column, size_t row,
                   const CellPlace &place);

    // The double a 4-byte real reads as: the one nearest its shortest decimal form.
    static double RealAsDouble(float value);
    // Nanoseconds of a stored time, for timedelta64 columns.
    static int64_t TimeNanoseconds(uint32_t seconds) {
        return static_cast<int64_t>(seconds) * 1000000000;
    }

    const ReadOptions &options() const { return options_; }

private:
    PyObject *MakeDate(int32_t julianDay, size_t column, size_t row, const CellPlace &place);
    PyObject *MakeTime(uint32_t seconds);
    PyObject *MakeCurrency(int64_t amount);

    // datetime.date objects are immutable: the recent ones are shared, one per day number
    // slot, since a column's dates repeat (a century has only 36,525 days).
    struct CachedDate {
        int32_t julianDay = 0;
        PyObject *date = nullptr;  // a reference of the cache's own
    };
    static constexpr size_t kDateCacheSlots = 1 << 16;
    std::unique_ptr<std::array<CachedDate, kDateCacheSlots>> dates_;

    ReadOptions options_;
    PyObject *decimalType_;
    PyObject *errorType_;
};

}  // namespace rbpy
