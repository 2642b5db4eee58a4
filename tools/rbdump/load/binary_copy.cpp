// Tuples of PostgreSQL's binary COPY format.
#include "binary_copy.h"

#include <cstring>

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

// The base-10000 digits of an amount with `scale` digits after the point, grouped from the
// point outwards: the magnitude is widened to a whole number of groups after the point
// (16 digits and 3 more fit in 64 bits), then split from its last group on.
struct NumericDigits {
    int16_t digits[5] = {};  // the first `count`, most significant first
    int16_t count = 0;
    int16_t weight = 0;  // the power of 10000 of the first digit
};

NumericDigits GroupDigits(uint64_t magnitude, int scale) {
    const int pad = static_cast<int>((kNumericGroup - scale % kNumericGroup) % kNumericGroup);
    for (int i = 0; i < pad; ++i) magnitude *= 10;
    const int fractionGroups = (scale + pad) / static_cast<int>(kNumericGroup);
    int16_t reversed[5];
    int groups = 0;
    for (; magnitude > 0; magnitude /= 10000)
        reversed[groups++] = static_cast<int16_t>(magnitude % 10000);
    int skipped = 0;  // zero groups at the end, which numeric leaves out
    while (skipped < groups && reversed[skipped] == 0) ++skipped;
    NumericDigits grouped;
    for (int at = groups - 1; at >= skipped; --at) grouped.digits[grouped.count++] = reversed[at];
    grouped.weight = groups == 0 ? 0 : static_cast<int16_t>(groups - 1 - fractionGroups);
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
        case ColumnType::Date:
            Int32(4);
            return Int32(values.integers[row] - kPostgresEpochDay);
        case ColumnType::Time:
            Int32(8);
            return Int64(static_cast<int64_t>(values.seconds[row]) * kMicroseconds);
        case ColumnType::Currency:
            return Numeric(values.currency[row]);
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other: return Text(column, values.Text(row));
    }
}

void BinaryCopyWriter::Text(size_t column, std::string_view text) {
    if (std::memchr(text.data(), '\0', text.size()) == nullptr) {
        Int32(static_cast<int32_t>(text.size()));
        buffer_.append(text);
        return;
    }
    values_.CountNulReplaced(column);
    const size_t lengthAt = buffer_.size();
    Int32(0);
    for (char c : text) {
        if (c == '\0')
            buffer_.append(kReplacementCharacter, 3);
        else
            buffer_.push_back(c);
    }
    const auto length = static_cast<uint32_t>(buffer_.size() - lengthAt - 4);
    for (size_t i = 0; i < 4; ++i)
        buffer_[lengthAt + i] = static_cast<char>(length >> (8 * (3 - i)));
}

// numeric's binary form: digit count, weight, sign, display scale, then base-10000 digits;
// the display scale is the run's currency decimals, as in the text forms.
void BinaryCopyWriter::Numeric(int64_t amount) {
    const int scale = values_.options().currencyDecimals;
    const uint64_t magnitude =
        amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    const NumericDigits grouped = GroupDigits(magnitude, scale);
    Int32(8 + 2 * grouped.count);
    Int16(grouped.count);
    Int16(grouped.weight);
    Int16(amount < 0 ? kNumericNegative : kNumericPositive);
    Int16(static_cast<int16_t>(scale));
    for (int16_t at = 0; at < grouped.count; ++at) Int16(grouped.digits[at]);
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
