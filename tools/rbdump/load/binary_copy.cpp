// Tuples of PostgreSQL's binary COPY format.
#include "binary_copy.h"

#include <cstring>
#include <vector>

namespace rbdump {

namespace {

// Encodes typed column batches as COPY tuples in a memory buffer. Each row becomes a column count
// followed by its fields, and Field writes each as a four-byte length and the value, all in
// big-endian order. Header must come first and Trailer last, with Rows between them; the caller
// may take data() and clear the buffer between calls, as no position is kept from one to the next.
// Values that have to be altered are counted in the shared formatter.
constexpr char kSignature[] = "PGCOPY\n\377\r\n";  // 11 bytes with its final zero
constexpr int32_t kPostgresEpochDay = 2451545;     // 2000-01-01 as a Julian day number
constexpr int64_t kMicroseconds = 1000000;
constexpr int16_t kNumericPositive = 0x0000;
constexpr int16_t kNumericNegative = 0x4000;
constexpr size_t kNumericGroup = 4;  // numeric's digits are base 10000
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Shifts take the highest byte first, so the result does not depend on the host's byte order:
// 0x0102 becomes 01 02.
template <typename T>
void PutBigEndian(std::string &out, T value) {
    char bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * (sizeof(T) - 1 - i)));
    out.append(bytes, sizeof(T));
}

// Bits must be as wide as Float; the callers pair float with uint32_t and double with uint64_t.
template <typename Float, typename Bits>
Bits BitsOf(Float value) {
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The base-10000 digits of a decimal's digits, grouped from the decimal point outwards.
struct NumericDigits {
    std::vector<int16_t> digits;
    int16_t weight = 0;  // the power of 10000 of the first digit
};

// Both parts must hold digits only. For 12345.678, three zeros in front and one behind give 0001
// 2345 6780, so the groups are 1, 2345 and 6780 with weight 1.
NumericDigits GroupDigits(std::string_view whole, std::string_view fraction) {
    // The outer remainder turns a pad of four into none when the length is already a multiple of
    // four.
    const size_t lead = (kNumericGroup - whole.size() % kNumericGroup) % kNumericGroup;
    const std::string digits = std::string(lead, '0') + std::string(whole) + std::string(fraction) +
                               std::string((kNumericGroup - fraction.size() % kNumericGroup) %
                                               kNumericGroup,
                                           '0');
    NumericDigits grouped;
    // With no whole digits this comes to -1, the weight of the first group after the point.
    grouped.weight = static_cast<int16_t>((lead + whole.size()) / kNumericGroup - 1);
    for (size_t at = 0; at < digits.size(); at += kNumericGroup) {
        int16_t group = 0;
        for (size_t i = 0; i < kNumericGroup; ++i)
            group = static_cast<int16_t>(group * 10 + (digits[at + i] - '0'));
        grouped.digits.push_back(group);
    }
    // Each leading zero group dropped lowers the weight by one: 0.0005 starts as 0 and 5 with
    // weight 0 and ends as 5 with weight -1.
    while (!grouped.digits.empty() && grouped.digits.front() == 0) {
        grouped.digits.erase(grouped.digits.begin());
        --grouped.weight;
    }
    while (!grouped.digits.empty() && grouped.digits.back() == 0) grouped.digits.pop_back();
    // Zero loses all its groups, and the loop above has lowered its weight on the way.
    if (grouped.digits.empty()) grouped.weight = 0;
    return grouped;
}

}  // namespace

void BinaryCopyWriter::Header() {
    buffer_.append(kSignature, sizeof kSignature);
    Int32(0);  // flags: no OIDs
    Int32(0);  // no header extension
}

void BinaryCopyWriter::Trailer() {
    // Stands where a tuple's column count would be, which is how the reader knows the data has
    // ended.
    Int16(-1);
}

void BinaryCopyWriter::Rows(const rbhost::RowBatch &batch) {
    const size_t columns = batch.columns.size();
    for (size_t row = 0; row < batch.rows; ++row) {
        // Null fields count too, as each still writes a length of -1.
        Int16(static_cast<int16_t>(columns));
        for (size_t column = 0; column < columns; ++column)
            Field(column, batch.columns[column], row);
    }
}

void BinaryCopyWriter::Field(size_t column, const rbhost::ColumnValues &values, size_t row) {
    if (values.IsNull(row)) return Null();
    switch (values.type) {
        case ColumnType::Integer:
            Int32(4);
            return Int32(values.integers[row]);
        case ColumnType::Real:
            Int32(4);
            return PutBigEndian(buffer_, BitsOf<float, uint32_t>(values.reals[row]));
        case ColumnType::Double:
            Int32(8);
            return PutBigEndian(buffer_, BitsOf<double, uint64_t>(values.doubles[row]));
        case ColumnType::Date: {
            const int32_t day = values.integers[row];
            // Checked before any length is written, since Null writes its own and a second would
            // shift the rest of the tuple.
            if (!InPostgresDateRange(day)) {
                values_.Count(Change::kDateOutOfRange, column);
                return Null();
            }
            Int32(4);
            // Day 2451546 gives 1, which is 2000-01-02; earlier dates are negative.
            return Int32(day - kPostgresEpochDay);
        }
        case ColumnType::Time:
            Int32(8);
            // Widened before multiplying, because 86399 seconds is 86399000000 microseconds,
            // beyond 32 bits.
            return Int64(static_cast<int64_t>(values.seconds[row]) * kMicroseconds);
        case ColumnType::Currency: {
            CellValue cell;
            cell.kind = CellKind::kCurrency;
            cell.packed = values.currency[row].data();
            char decimal[kValueTextMax];
            const size_t length = values_.Format(column, cell, decimal);
            if (length == 0) return Null();
            return Numeric(std::string_view(decimal, length));
        }
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other: return Text(column, values.Text(row));
    }
}

void BinaryCopyWriter::Text(size_t column, std::string_view text) {
    // Text without a NUL, whose length is known at once, is appended whole.
    if (std::memchr(text.data(), '\0', text.size()) == nullptr) {
        Int32(static_cast<int32_t>(text.size()));
        buffer_.append(text);
        return;
    }
    values_.Count(Change::kNulReplaced, column);
    // An index rather than a pointer, because appending may move the buffer. The zero length is a
    // placeholder: each NUL grows by two bytes, so the final size is known only after the loop.
    const size_t lengthAt = buffer_.size();
    Int32(0);
    for (char c : text) {
        if (c == '\0')
            buffer_.append(kReplacementCharacter, 3);
        else
            buffer_.push_back(c);
    }
    // The 4 leaves out the length field itself.
    const auto length = static_cast<uint32_t>(buffer_.size() - lengthAt - 4);
    for (size_t i = 0; i < 4; ++i)
        buffer_[lengthAt + i] = static_cast<char>(length >> (8 * (3 - i)));
}

// numeric's binary form: digit count, weight, sign, display scale, then base-10000 digits.
void BinaryCopyWriter::Numeric(std::string_view decimal) {
    const bool negative = !decimal.empty() && decimal.front() == '-';
    if (negative) decimal.remove_prefix(1);
    const size_t point = decimal.find('.');
    const std::string_view whole = decimal.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : decimal.substr(point + 1);
    // For -12.50 the parts are 12 and 50, grouped as 12 and 5000 with weight 0.
    const NumericDigits grouped = GroupDigits(whole, fraction);
    const auto count = static_cast<int16_t>(grouped.digits.size());
    // Four two-byte header fields, then two bytes per group: two groups make 12.
    Int32(8 + 2 * count);
    Int16(count);
    Int16(grouped.weight);
    // A value without groups is zero, and gets the positive sign even if its text had a minus.
    Int16(negative && count > 0 ? kNumericNegative : kNumericPositive);
    // The scale keeps the decimals as written, so 12.50 still shows two although zero groups are
    // trimmed.
    Int16(static_cast<int16_t>(fraction.size()));
    for (int16_t digit : grouped.digits) Int16(digit);
}

void BinaryCopyWriter::Null() {
    Int32(-1);
}

void BinaryCopyWriter::Int16(int16_t value) {
    PutBigEndian(buffer_, static_cast<uint16_t>(value));
}

void BinaryCopyWriter::Int32(int32_t value) {
    PutBigEndian(buffer_, static_cast<uint32_t>(value));
}

void BinaryCopyWriter::Int64(int64_t value) {
    PutBigEndian(buffer_, static_cast<uint64_t>(value));
}

}  // namespace rbdump
