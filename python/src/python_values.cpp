// Cells to Python objects. Dates outside years 1 to 9999, which datetime.date cannot hold,
// are refused with a message naming the table, the record and the value.
#include "python_values.h"

#include <datetime.h>

#include <cstring>
#include <functional>

#include "column_arrays.h"
#include "rbhost/value_text.h"

namespace rbpy {

namespace {

constexpr uint32_t kSecondsPerDay = 86400;

// The length returned bounds the text, so no terminator is relied on.
std::string DateText(int32_t julianDay) {
    char text[rbhost::kValueTextMax];
    const size_t length = rbhost::FormatDate(julianDay, rbhost::DateStyle::kIso, {}, text);
    return std::string(text, length);
}

}  // namespace

// The caches live on the heap and start with empty slots. Each slot keeps the last object made for
// the keys that fall on it.
ValueMaker::ValueMaker(const ReadOptions &options, PyObject *decimalType, PyObject *errorType)
    : dates_(std::make_unique<std::array<Cached<int32_t>, kDateCacheSlots>>()),
      amounts_(std::make_unique<std::array<Cached<int64_t>, kAmountCacheSlots>>()),
      texts_(std::make_unique<std::array<Cached<uint64_t>, kTextCacheSlots>>()),
      options_(options),
      decimalType_(decimalType),
      errorType_(errorType) {
    // The datetime macros used below go through this pointer, which is static to each source file,
    // so it must be loaded here before the first date or time is made.
    if (PyDateTimeAPI == nullptr) PyDateTime_IMPORT;
}

// Each filled slot owns one reference, released here, so the GIL must be held. Slots never filled
// are null, hence the X forms.
ValueMaker::~ValueMaker() {
    for (Cached<int32_t> &slot : *dates_) Py_XDECREF(slot.object);
    for (Cached<int64_t> &slot : *amounts_) Py_XDECREF(slot.object);
    for (Cached<uint64_t> &slot : *texts_) Py_XDECREF(slot.object);
}

// Returns a new reference, or null with a Python error set. It does not look at the null mask: the
// caller tests IsNull first, as AppendColumn does.
PyObject *ValueMaker::Make(const rbhost::RowBatch &batch, size_t column, size_t row,
                           const CellPlace &place) {
    const rbhost::ColumnValues &values = batch.columns[column];
    switch (values.type) {
        case rbhost::ColumnType::Integer: return PyLong_FromLong(values.integers[row]);
        case rbhost::ColumnType::Real: return PyFloat_FromDouble(RealAsDouble(values.reals[row]));
        case rbhost::ColumnType::Double: return PyFloat_FromDouble(values.doubles[row]);
        case rbhost::ColumnType::Date: return MakeDate(values.integers[row], column, row, place);
        case rbhost::ColumnType::Time: return MakeTime(values.seconds[row]);
        case rbhost::ColumnType::Currency:
            return MakeCurrency(values.currency[row]);
        case rbhost::ColumnType::Text:
        case rbhost::ColumnType::Note:
        case rbhost::ColumnType::Other: return MakeText(values.Text(row));
    }
    Py_RETURN_NONE;
}

PyObject *ValueMaker::MakeDate(int32_t julianDay, size_t column, size_t row,
                               const CellPlace &place) {
    if (options_.rawDates) return PyLong_FromLong(julianDay);
    Cached<int32_t> &slot = (*dates_)[DateSlot(julianDay)];
    // Both tests are needed: many days can fall on one slot, and an empty slot's key could equal a
    // real day.
    if (slot.object != nullptr && slot.key == julianDay) return Py_NewRef(slot.object);
    const rbhost::CivilDate date = rbhost::CivilFromJulianDay(julianDay);
    if (date.year >= 1 && date.year <= 9999) {
        PyObject *made = PyDate_FromDate(static_cast<int>(date.year), date.month, date.day);
        if (made == nullptr) return nullptr;
        // Two references exist now, one for the slot and one for the caller. The object that held
        // the slot before loses the slot's reference but lives on wherever rows still use it.
        Py_XSETREF(slot.object, Py_NewRef(made));
        slot.key = julianDay;
        return made;
    }
    // Records count from 1 over the whole table: row 4 of a batch with 1000 rows before it is
    // record 1005. The column index is the batch's, so place.table must list the same columns in
    // the same order.
    const std::string message =
        "table " + rbhost::Printable(place.table->name) + ", record " +
        std::to_string(place.rowsBefore + row + 1) + ", column " +
        rbhost::Printable(place.table->columns[column].name) + ": the date " +
        DateText(julianDay) + " (Julian day " + std::to_string(julianDay) +
        ") lies outside years 1 to 9999, which datetime.date holds; open the database with "
        "dates=\"raw\" to read day numbers";
    PyErr_SetString(errorType_, message.c_str());
    return nullptr;
}

PyObject *ValueMaker::MakeTime(uint32_t seconds) {
    // datetime.time ends before 24 hours, so longer values become a timedelta: 90061 seconds give
    // 1 day and 3661 seconds, while 3661 alone gives 01:01:01.
    if (seconds >= kSecondsPerDay)
        return PyDelta_FromDSU(static_cast<int>(seconds / kSecondsPerDay),
                               static_cast<int>(seconds % kSecondsPerDay), 0);
    return PyTime_FromTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                           static_cast<int>(seconds % 60), 0);
}

// A new Decimal of the amount's exact decimal (the whole number with the point placed), so that
// it keeps the scale: 0 with 2 decimals is Decimal('0.00'). One call, where building it
// from an int and scaling it would take three.
PyObject *ValueMaker::MakeCurrency(int64_t amount) {
    // The amount alone can be the key because this object formats its amounts with one
    // currencyDecimals. Sharing is possible because a Decimal cannot be changed.
    Cached<int64_t> &slot = (*amounts_)[AmountSlot(amount)];
    if (slot.object != nullptr && slot.key == amount) return Py_NewRef(slot.object);
    PyObject *made = MakeDecimal(amount);
    if (made == nullptr) return nullptr;
    Py_XSETREF(slot.object, Py_NewRef(made));
    slot.key = amount;
    return made;
}

PyObject *ValueMaker::MakeDecimal(int64_t amount) {
    char text[rbhost::kValueTextMax];
    const size_t length = rbhost::FormatCurrency(amount, options_.currencyDecimals, text);
    PyObject *digits = PyUnicode_FromStringAndSize(text, static_cast<Py_ssize_t>(length));
    if (digits == nullptr) return nullptr;
    PyObject *decimal = PyObject_CallOneArg(decimalType_, digits);
    // Released whether or not the call succeeded; a null `decimal` goes back with its error set.
    Py_DECREF(digits);
    return decimal;
}

// Bytes that are not valid UTF-8 raise UnicodeDecodeError and give null, rather than being
// replaced.
PyObject *ValueMaker::MakeText(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
}

// A slot holds an ASCII text only, whose characters are its bytes: equal length and bytes
// are an equal text.
PyObject *ValueMaker::MakeSharedText(std::string_view text, TextSharing &sharing) {
    const uint64_t hash = std::hash<std::string_view>{}(text);
    // The top bits of the hash choose the slot. With 4096 slots, for example, the shift would be
    // 64 - 12 = 52, leaving an index from 0 to 4095. This needs a slot count that is a power of
    // two above 1.
    constexpr int kShift = 64 - std::countr_zero(kTextCacheSlots);
    Cached<uint64_t> &slot = (*texts_)[static_cast<size_t>(hash >> kShift)];
    ++sharing.looked;
    // The order matters: the object must exist before its length is read, and the length must
    // match before the bytes are compared. The bytes decide in the end, since two texts may share
    // a hash.
    if (slot.object != nullptr && slot.key == hash &&
        static_cast<size_t>(PyUnicode_GET_LENGTH(slot.object)) == text.size() &&
        std::memcmp(PyUnicode_DATA(slot.object), text.data(), text.size()) == 0) {
        ++sharing.found;
        return Py_NewRef(slot.object);
    }
    PyObject *made = MakeText(text);
    // A text such as "é" has one character but two UTF-8 bytes, so the length and byte tests could
    // not be relied on for it. It is returned uncached and the slot keeps what it had.
    if (made != nullptr && PyUnicode_IS_ASCII(made)) {
        Py_XSETREF(slot.object, Py_NewRef(made));
        slot.key = hash;
    }
    return made;
}

// Appends one owned reference per row, in row order. On false a Python error is set and `to` keeps
// the values of the rows before the failure, which still have to be released.
bool ValueMaker::AppendColumn(const rbhost::RowBatch &batch, size_t column, PyObject *null,
                              const CellPlace &place, TextSharing &sharing,
                              std::vector<PyObject *> &to) {
    const rbhost::ColumnValues &values = batch.columns[column];
    // Asked once per batch, so the choice holds for all its rows; the counts MakeSharedText raises
    // can change it for the next batch.
    if (values.type == rbhost::ColumnType::Text && sharing.Worth()) {
        for (size_t row = 0; row < batch.rows; ++row) {
            const std::string_view text = values.Text(row);
            PyObject *value = values.IsNull(row)              ? Py_NewRef(null)
                              : text.size() <= kSharedTextMax ? MakeSharedText(text, sharing)
                                                              : MakeText(text);
            if (value == nullptr) return false;
            to.push_back(value);
        }
        return true;
    }
    // Raw dates are plain ints that MakeDate does not cache, so they take the general loop below.
    if (values.type == rbhost::ColumnType::Date && !options_.rawDates) {
        return AppendShared(
            *dates_, values.integers, DateSlot,
            [&](int32_t day, size_t row) { return MakeDate(day, column, row, place); }, values,
            batch.rows, null, to);
    }
    if (values.type == rbhost::ColumnType::Currency) {
        return AppendShared(
            *amounts_, values.currency, AmountSlot,
            [&](int64_t amount, size_t) { return MakeCurrency(amount); }, values, batch.rows,
            null, to);
    }
    for (size_t row = 0; row < batch.rows; ++row) {
        // A currency that is no valid amount comes as null too, as in rbdump.
        PyObject *value = values.IsNull(row) ? Py_NewRef(null) : Make(batch, column, row, place);
        if (value == nullptr) return false;
        to.push_back(value);
    }
    return true;
}

// Dates and amounts are shared objects found through a cache: a load of the slot, then of
// the object, whose count is raised (or, when another takes its slot, lowered), at places
// spread over megabytes. Both are fetched some rows ahead, so that the loop does not wait on
// memory for each row.
template <typename Key, size_t Slots, typename SlotOf, typename MakeOne>
bool ValueMaker::AppendShared(const std::array<Cached<Key>, Slots> &cache,
                              const std::vector<Key> &keys, SlotOf slotOf, MakeOne make,
                              const rbhost::ColumnValues &values, size_t rows, PyObject *null,
                              std::vector<PyObject *> &to) {
    // A row's slot is fetched 16 rows early and its object 8 rows early, so the slot should have
    // arrived when the object's address is read from it. At row 0 these are the slot of row 16 and
    // the object of row 8.
    constexpr size_t kSlotsAhead = 16;
    constexpr size_t kObjectsAhead = 8;
    for (size_t row = 0; row < rows; ++row) {
        // The bound keeps the look ahead inside `keys`. Keys of null rows are looked up too, so
        // slotOf must accept whatever they hold.
        if (row + kSlotsAhead < rows) __builtin_prefetch(&cache[slotOf(keys[row + kSlotsAhead])]);
        if (row + kObjectsAhead < rows) {
            const Cached<Key> &ahead = cache[slotOf(keys[row + kObjectsAhead])];
            // Only a hint: another key may take the slot before that row is reached, and `make`
            // checks the slot again. The 1 asks for the memory for writing, as the object's count
            // will change.
            if (ahead.object != nullptr) __builtin_prefetch(ahead.object, 1);
        }
        PyObject *value = values.IsNull(row) ? Py_NewRef(null) : make(keys[row], row);
        if (value == nullptr) return false;
        to.push_back(value);
    }
    return true;
}

}  // namespace rbpy
