// Stored forms of the eight cell types. Values that would read back as something else
// (a null marker spelled out as a value, text longer than its column) are refused, never
// cut or rounded.
#include "cells.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace rbmake {

namespace {

// Appends one cell at a time to the end of a record's bytes, in the form its column's type asks
// for. CellEncoder::Append picks the encoder: raw bytes are copied as given, text and notes go to
// methods that handle their own nulls, and the other types share one null form before a function
// per type checks and stores the value. A note's cell holds only its length, and its body goes to
// `notes` with the cell's offset in `out`. A refused value throws an Error that carries the path
// of the cell.
constexpr uint32_t kNullMarker = 0x7FFFFFFF;  // the bytes FF FF FF 7F
constexpr int kCurrencyGroups = 4;
// Sixteen nines: the most that four groups of four digits can hold, with 9999 in each.
constexpr int64_t kMaxMoneyUnits = 9'999'999'999'999'999;
// A null note is stored as a 4-byte body starting with FF, which reads as an empty note.
constexpr std::string_view kNullNoteBody = "\xFF\xFF\xFF\xFF";

const char *ValueKindName(const Value &value) {
    // Indexed by the alternative that `value` holds, so the names must stay in the order of
    // Value's alternatives.
    constexpr const char *kNames[] = {"null",   "an integer", "a number",  "a string",
                                      "a date", "a time",     "an amount", "raw bytes"};
    return kNames[value.index()];
}

// Never returns, which is why callers can dereference the result of get_if right after the check
// that leads here.
[[noreturn]] void Refuse(const CellWhere &where, const Column &column, const Value &value) {
    throw Error(where.Path(), std::string("a ") + ColumnTypeName(column.type) +
                                  " column does not take " + ValueKindName(value));
}

[[noreturn]] void Fail(const CellWhere &where, const std::string &problem) {
    throw Error(where.Path(), problem);
}

// The marker fills the first four bytes and zeros the rest, so an 8-byte null is FF FF FF 7F 00 00
// 00 00. `cellSize` must be at least 4, or the unsigned subtraction wraps.
void AppendNullMarker(Bytes &out, size_t cellSize) {
    Append32(out, kNullMarker);
    AppendLE(out, 0, cellSize - 4);
}

// A real or double column's number: a double, or an integer taken as a number.
bool NumberOf(const Value &value, double &number) {
    if (const auto *d = std::get_if<double>(&value)) {
        number = *d;
        return true;
    }
    if (const auto *i = std::get_if<int64_t>(&value)) {
        number = static_cast<double>(*i);
        return true;
    }
    return false;
}

void AppendInteger(const Column &column, const Value &value, Bytes &out, const CellWhere &where) {
    const auto *integer = std::get_if<int64_t>(&value);
    if (!integer) Refuse(where, column, value);
    // The upper bound is exclusive: 2147483646 is the largest integer stored, as the next one has
    // the marker's bytes.
    if (*integer < std::numeric_limits<int32_t>::min() || *integer >= kNullMarker)
        Fail(where, std::to_string(*integer) +
                        " is not an integer below 2147483647 (the null "
                        "marker) and at least -2147483648");
    // The cast keeps the two's complement bits, so -1 is stored as FF FF FF FF.
    Append32(out, static_cast<uint32_t>(*integer));
}

void AppendReal(const Column &column, const Value &value, Bytes &out, const CellWhere &where) {
    double number = 0;
    if (!NumberOf(value, number)) Refuse(where, column, value);
    Append32(out, std::bit_cast<uint32_t>(static_cast<float>(number)));
}

void AppendDouble(const Column &column, const Value &value, Bytes &out, const CellWhere &where) {
    double number = 0;
    if (!NumberOf(value, number)) Refuse(where, column, value);
    const uint64_t bits = std::bit_cast<uint64_t>(number);
    // The low half of the bits is stored first, where a null cell has its marker; the number is
    // refused whatever its high half holds.
    if (static_cast<uint32_t>(bits) == kNullMarker)
        Fail(where, "the number's first four bytes are the null marker FF FF FF 7F");
    AppendLE(out, bits, 8);
}

void AppendDate(const Column &column, const Value &value, Bytes &out, const CellWhere &where) {
    const auto *date = std::get_if<Date>(&value);
    if (!date) Refuse(where, column, value);
    if (static_cast<uint32_t>(date->julianDay) == kNullMarker)
        Fail(where, "day 2147483647 is the null marker");
    Append32(out, static_cast<uint32_t>(date->julianDay));
}

void AppendTime(const Column &column, const Value &value, Bytes &out, const CellWhere &where) {
    const auto *time = std::get_if<Time>(&value);
    if (!time) Refuse(where, column, value);
    Append32(out, time->seconds);
}

// The amount of -1 in the smallest unit written with `decimals` places: "-0.01" for two.
std::string MinusOneUnit(int decimals) {
    // With three decimals, two zeros go between the point and the 1, giving "-0.001"; with none
    // there is no point at all.
    if (decimals <= 0) return "-1";
    return "-0." + std::string(static_cast<size_t>(decimals - 1), '0') + "1";
}

// Four 16-bit groups of four digits, lowest first; a negative amount negates every group.
// -1 unit is stored as FF FF and zeros, which readers take for a null marker written in the
// lowest group alone, so it cannot be written as an amount.
void AppendCurrency(const Column &column, const Value &value, int decimals, Bytes &out,
                    const CellWhere &where) {
    const auto *money = std::get_if<Money>(&value);
    if (!money) Refuse(where, column, value);
    // Checked before the sign is taken off below, so negating the units cannot overflow.
    if (money->units > kMaxMoneyUnits || money->units < -kMaxMoneyUnits)
        Fail(where, std::to_string(money->units) + " units do not fit in 16 digits");
    if (money->units == -1)
        Fail(where,
             MinusOneUnit(decimals) + " is stored as the null marker and reads back as null");
    const bool negative = money->units < 0;
    uint64_t rest = static_cast<uint64_t>(negative ? -money->units : money->units);
    // For -123456789 units the groups are 6789, 2345, 1 and 0, stored as -6789, -2345, -1 and 0.
    // All four are written even when the upper ones are zero.
    for (int group = 0; group < kCurrencyGroups; ++group) {
        const auto digits = static_cast<int16_t>(rest % 10000);
        rest /= 10000;
        Append16(out, static_cast<uint16_t>(negative ? -digits : digits));
    }
}

}  // namespace

std::string CellWhere::Path() const {
    return std::string(table) + ".records[" + std::to_string(record) + "].cells[" +
           std::to_string(column) + "]";
}

// An odd length is rounded up to even and the result is at least 4: 5 gives 6, 1 gives 4, and so
// does 0.
int TextCellWidth(int16_t length) {
    const auto even = static_cast<int16_t>(length + (length & 1));
    return even < 4 ? 4 : even;
}

// Append asks this only for nulls of the types other than text and note; the width of a text cell
// comes from TextCellWidth.
int16_t FixedCellSize(ColumnType type) {
    switch (type) {
    case ColumnType::Double:
    case ColumnType::Currency:
        return 8;
    default:
        return 4;
    }
}

void CellEncoder::Append(const Column &column, const Value &value, Bytes &out,
                         std::vector<PendingNote> &notes, const CellWhere &where) {
    // Raw bytes go first, so they skip every check of type, range and marker, and their count is
    // not compared with the cell's size.
    if (const auto *raw = std::get_if<Raw>(&value)) return AppendBytes(out, raw->bytes);
    if (column.type == ColumnType::Text) return AppendText(column, value, out, where);
    if (column.type == ColumnType::Note) return AppendNote(column, value, out, notes, where);
    // Must stay below the text and note branches, whose nulls look different, and above the
    // switch, whose functions refuse a null.
    if (std::holds_alternative<Null>(value))
        return AppendNullMarker(out, static_cast<size_t>(FixedCellSize(column.type)));
    switch (column.type) {
    case ColumnType::Integer:
        return AppendInteger(column, value, out, where);
    case ColumnType::Real:
        return AppendReal(column, value, out, where);
    case ColumnType::Date:
        return AppendDate(column, value, out, where);
    case ColumnType::Time:
        return AppendTime(column, value, out, where);
    case ColumnType::Currency:
        return AppendCurrency(column, value, currencyDecimals_, out, where);
    default:
        return AppendDouble(column, value, out, where);
    }
}

// Text fills the stored width, blank-padded; null is FF FF and blanks.
void CellEncoder::AppendText(const Column &column, const Value &value, Bytes &out,
                             const CellWhere &where) {
    const size_t width = static_cast<size_t>(TextCellWidth(column.length));
    const size_t start = out.size();
    out.resize(start + width);
    if (std::holds_alternative<Null>(value)) {
        PutPadded(out, start, "\xFF\xFF", width);
        return;
    }
    const auto *text = std::get_if<std::string>(&value);
    if (!text) Refuse(where, column, value);
    codec_.ConvertOrThrow(*text, converted_, where.Path());
    // The limit is the declared length, not the rounded width: a column of length 5 has a cell of
    // 6 bytes but takes 5. It applies to the converted text, whose size can differ from that of
    // the text given.
    const size_t limit = column.length > 0 ? std::min(width, size_t(column.length)) : width;
    if (converted_.size() > limit)
        Fail(where, "\"" + *text + "\" is longer than the column's " + std::to_string(limit) +
                        " characters");
    // Such a text would start like the null written above. A single FF at the start is accepted.
    if (converted_.size() >= 2 && converted_.compare(0, 2, "\xFF\xFF") == 0)
        Fail(where, "\"" + *text + "\" begins with FF FF, the null marker");
    PutPadded(out, start, converted_, width);
}

void CellEncoder::AppendNote(const Column &column, const Value &value, Bytes &out,
                             std::vector<PendingNote> &notes, const CellWhere &where) {
    // The offset is taken before anything is appended, so it points at the first byte of this
    // note's cell.
    PendingNote note{out.size(), {}};
    if (std::holds_alternative<Null>(value)) {
        note.body = kNullNoteBody;
    } else if (const auto *text = std::get_if<std::string>(&value)) {
        codec_.ConvertOrThrow(*text, note.body, where.Path());
    } else {
        Refuse(where, column, value);
    }
    // The cell has 16 bits for the length, and the limit keeps it positive when read as a signed
    // number.
    if (note.body.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
        Fail(where, "a note holds at most 32767 bytes");
    // The cell is two 16-bit numbers, zero and then the body's length: a body of 300 bytes gives
    // 00 00 2C 01. Nothing is added to `out` or `notes` until all checks have passed.
    Append16(out, 0);
    Append16(out, static_cast<uint16_t>(note.body.size()));
    notes.push_back(std::move(note));
}

}  // namespace rbmake
