// Cells to Python objects. Dates outside years 1 to 9999, which datetime.date cannot hold,
// are refused with a message naming the table, the record and the value.
#include "python_values.h"

#include <datetime.h>

#include <charconv>
#include <cmath>

#include "rbhost/value_text.h"

namespace rbpy {

namespace {

constexpr uint32_t kSecondsPerDay = 86400;

std::string DateText(int32_t julianDay) {
    char text[rbhost::kValueTextMax];
    const size_t length = rbhost::FormatDate(julianDay, rbhost::DateStyle::kIso, {}, text);
    return std::string(text, length);
}

}  // namespace

ValueMaker::ValueMaker(const ReadOptions &options, PyObject *decimalType, PyObject *errorType)
    : dates_(std::make_unique<std::array<CachedDate, kDateCacheSlots>>()),
      options_(options),
      decimalType_(decimalType),
      errorType_(errorType) {
    if (PyDateTimeAPI == nullptr) PyDateTime_IMPORT;
}

ValueMaker::~ValueMaker() {
    for (CachedDate &slot : *dates_) Py_XDECREF(slot.date);
}

double ValueMaker::RealAsDouble(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    char text[rbhost::kValueTextMax];
    const size_t length = rbhost::FormatReal(value, text);
    double shortest = 0;
    std::from_chars(text, text + length, shortest);
    return shortest;
}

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
        case rbhost::ColumnType::Other: {
            const std::string_view text = values.Text(row);
            return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                        "strict");
        }
    }
    Py_RETURN_NONE;
}

PyObject *ValueMaker::MakeDate(int32_t julianDay, size_t column, size_t row,
                               const CellPlace &place) {
    if (options_.rawDates) return PyLong_FromLong(julianDay);
    CachedDate &slot = (*dates_)[static_cast<uint32_t>(julianDay) % kDateCacheSlots];
    if (slot.date != nullptr && slot.julianDay == julianDay) return Py_NewRef(slot.date);
    const rbhost::CivilDate date = rbhost::CivilFromJulianDay(julianDay);
    if (date.year >= 1 && date.year <= 9999) {
        PyObject *made = PyDate_FromDate(static_cast<int>(date.year), date.month, date.day);
        if (made == nullptr) return nullptr;
        Py_XSETREF(slot.date, Py_NewRef(made));
        slot.julianDay = julianDay;
        return made;
    }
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
    if (seconds >= kSecondsPerDay)
        return PyDelta_FromDSU(static_cast<int>(seconds / kSecondsPerDay),
                               static_cast<int>(seconds % kSecondsPerDay), 0);
    return PyTime_FromTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                           static_cast<int>(seconds % 60), 0);
}

// Decimal of the amount's exact decimal (the whole number with the point placed), so that
// it keeps the scale: 0 with 2 decimals is Decimal('0.00'). One call, where building it
// from an int and scaling it would take three.
PyObject *ValueMaker::MakeCurrency(int64_t amount) {
    char text[rbhost::kValueTextMax];
    const size_t length = rbhost::FormatCurrency(amount, options_.currencyDecimals, text);
    PyObject *digits = PyUnicode_FromStringAndSize(text, static_cast<Py_ssize_t>(length));
    if (digits == nullptr) return nullptr;
    PyObject *decimal = PyObject_CallOneArg(decimalType_, digits);
    Py_DECREF(digits);
    return decimal;
}

}  // namespace rbpy
