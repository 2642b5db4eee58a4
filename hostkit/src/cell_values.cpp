// Sizing a batch column's arrays.
#include "cell_values.h"

namespace rbhost {

// Keeps the parallel arrays of one batch column in step: a null flag for each row, and a slot for
// it in the array that the column's type selects. A column is first emptied and given its type,
// then sized, then written row by row. The writers index without a bounds check, so the row must
// already lie within the sized arrays. Emptying clears the arrays of every type, because the
// column may have held another type before.
void ResetColumn(ColumnValues &column, ColumnType type) {
    column.type = type;
    column.nulls.clear();
    column.integers.clear();
    column.seconds.clear();
    column.reals.clear();
    column.doubles.clear();
    column.currency.clear();
    column.currencyFlags.clear();
    column.text.clear();
    column.offsets.clear();
}

void WriteNull(ColumnValues &column, size_t row) {
    column.nulls[row] = 1;
    switch (column.type) {
        case ColumnType::Integer:
        case ColumnType::Date: column.integers[row] = 0; break;
        case ColumnType::Time: column.seconds[row] = 0; break;
        case ColumnType::Real: column.reals[row] = 0; break;
        case ColumnType::Double: column.doubles[row] = 0; break;
        case ColumnType::Currency:
            column.currency[row] = 0;
            column.currencyFlags[row] = 0;
            break;
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other:
            // With 12 bytes of text held, a row that began at 12 also ends at 12 and so is empty.
            column.offsets[row + 1] = static_cast<uint32_t>(column.text.size());
            break;
    }
}

// Head 54+n (positive) or 182+n (negative) for n digits, then two digits a byte; only 14
// digits fit, so those of a 15- or 16-digit amount past them are read as 0.
void WriteCurrency(ColumnValues &column, size_t row, const uint8_t *packed) {
    constexpr int kPackedDigits = 14;
    constexpr int kMaxDigits = 16;
    constexpr int kHeadPositive = 54;
    constexpr int kHeadNegative = 182;
    const int head = packed[0];
    const bool negative = head >= kHeadNegative;
    const int count = head - (negative ? kHeadNegative : kHeadPositive);
    // Heads outside both ranges fail here before a digit is read: 40 gives -14 and 100 gives 46. A
    // head of 54 or 182 has no digits and is a valid 0.
    bool valid = count >= 0 && count <= kMaxDigits;
    int64_t magnitude = 0;
    for (int at = 0; valid && at < count; ++at) {
        int digit = 0;
        // Digit 14 would come from packed[8], one past the 8 bytes of the cell.
        if (at < kPackedDigits) {
            const uint8_t pair = packed[1 + at / 2];
            digit = at % 2 == 0 ? pair >> 4 : pair & 0x0F;
            valid = digit <= 9;
        }
        // Head 57 with bytes 0x12 0x30 gives 1, 12, then 123; the last low nibble is not looked
        // at.
        magnitude = magnitude * 10 + digit;
    }
    if (!valid) {
        WriteNull(column, row);
        // Set after WriteNull, which zeroes the flags of a currency row.
        column.currencyFlags[row] = kCurrencyInvalid;
        return;
    }
    column.currency[row] = negative ? -magnitude : magnitude;
    column.currencyFlags[row] = count > kPackedDigits ? kCurrencyLostDigits : 0;
    column.nulls[row] = 0;
}

void SizeColumn(ColumnValues &column, size_t rows) {
    column.nulls.resize(rows);
    switch (column.type) {
        case ColumnType::Integer:
        case ColumnType::Date: column.integers.resize(rows); break;
        case ColumnType::Time: column.seconds.resize(rows); break;
        case ColumnType::Real: column.reals.resize(rows); break;
        case ColumnType::Double: column.doubles.resize(rows); break;
        case ColumnType::Currency:
            column.currency.resize(rows);
            column.currencyFlags.resize(rows);
            break;
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other:
            // offsets[0] is 0 from the first sizing on: no row is ever written there.
            column.offsets.resize(rows + 1);
            break;
    }
}

}  // namespace rbhost
