// Python objects of the kit's cells: int, float (a 4-byte real as the double nearest its
// shortest decimal), datetime.date or the Julian day number, datetime.time (24:00:00 as a
// one-day timedelta), decimal.Decimal, str. Every function here needs the GIL.
#pragma once

#include <Python.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

// Whether the texts of one column are looked for among the recent ones: a column's first
// rows tell whether they repeat often enough (a city, a status) to be shared, or are mostly
// new (names, remarks), which the looking would only slow down.
struct TextSharing {
    uint32_t looked = 0;
    uint32_t found = 0;
    bool Worth() const { return looked < kTrial || found >= looked / 8; }
    static constexpr uint32_t kTrial = 4096;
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
    // Appends to `to` a new reference to the value of each row of a batch's column, one
    // column at a time (a new reference to `null` for a null row); false, with the Python
    // error set, when a value cannot be made (`to` keeps those made before it).
    // `sharing` is the column's, kept from batch to batch.
    bool AppendColumn(const rbhost::RowBatch &batch, size_t column, PyObject *null,
                      const CellPlace &place, TextSharing &sharing,
                      std::vector<PyObject *> &to);

private:
    PyObject *MakeDate(int32_t julianDay, size_t column, size_t row, const CellPlace &place);
    PyObject *MakeTime(uint32_t seconds);
    PyObject *MakeCurrency(int64_t amount);
    PyObject *MakeDecimal(int64_t amount);
    static PyObject *MakeText(std::string_view text);
    PyObject *MakeSharedText(std::string_view text, TextSharing &sharing);

    // datetime.date and Decimal objects are immutable: the recent ones are shared, one per
    // slot, since a column's dates repeat (a century has only 36,525 days), as amounts
    // such as prices do.
    template <typename Key>
    struct Cached {
        Key key = 0;
        PyObject *object = nullptr;  // a reference of the cache's own
    };
    static constexpr size_t kDateCacheSlots = 1 << 16;
    static constexpr size_t kAmountCacheSlots = 1 << 12;
    // Texts are shared when short and ASCII, keyed by their hash (its top bits the slot).
    static constexpr size_t kTextCacheSlots = 1 << 12;
    static constexpr size_t kSharedTextMax = 32;
    static size_t DateSlot(int32_t julianDay) {
        return static_cast<uint32_t>(julianDay) % kDateCacheSlots;
    }
    // Fibonacci hashing: amounts that differ in their low digits only go to different slots.
    static size_t AmountSlot(int64_t amount) {
        constexpr uint64_t kGolden = 0x9E3779B97F4A7C15u;
        constexpr int kShift = 64 - std::countr_zero(kAmountCacheSlots);
        return static_cast<size_t>((static_cast<uint64_t>(amount) * kGolden) >> kShift);
    }
    // Appends the values of a column of shared objects, made by `make(key, row)` for the
    // rows not null.
    template <typename Key, size_t Slots, typename SlotOf, typename MakeOne>
    bool AppendShared(const std::array<Cached<Key>, Slots> &cache, const std::vector<Key> &keys,
                      SlotOf slotOf, MakeOne make, const rbhost::ColumnValues &values,
                      size_t rows, PyObject *null, std::vector<PyObject *> &to);
    std::unique_ptr<std::array<Cached<int32_t>, kDateCacheSlots>> dates_;
    std::unique_ptr<std::array<Cached<int64_t>, kAmountCacheSlots>> amounts_;
    std::unique_ptr<std::array<Cached<uint64_t>, kTextCacheSlots>> texts_;

    ReadOptions options_;
    PyObject *decimalType_;
    PyObject *errorType_;
};

}  // namespace rbpy
