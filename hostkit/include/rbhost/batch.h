// Rows of one table as columnar batches of typed values: numbers in arrays, the texts of a
// column in one byte buffer with offsets, a null flag per row. A batch is filled straight
// from the filter's calls (each value is written once, texts converted to UTF-8 as their
// pieces arrive) and handed on between two filter calls. A batch the stream lends is valid
// until the stream is asked for the next one: the kit then clears it and fills it again,
// keeping the arrays' capacity, so streaming allocates nothing once the first batches have
// grown them. A consumer that keeps batches takes them instead of copying: it swaps the
// batch with one of its own (std::swap, or TableStream::Next(RowBatch &)), which then is
// the consumer's, valid and unchanged whatever the stream does; the stream clears the batch
// it got in exchange and fills it next, keeping its arrays' capacity.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rbhost/table.h"

namespace rbhost {

// What a currency cell's flags say about its amount.
enum CurrencyFlag : uint8_t {
    kCurrencyLostDigits = 1,  // 15 or 16 digits: those past the 14 stored read as 0
    kCurrencyInvalid = 2,     // the stored form is not a valid amount: the cell is null
};

// Bytes that grow without clearing what they grow into: a text piece is converted straight
// into Room() and kept with Commit().
class TextBytes {
public:
    TextBytes() = default;
    // Bytes moved from are empty, so that a batch moved from may be filled again.
    TextBytes(TextBytes &&other) noexcept
        : data_(std::move(other.data_)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    TextBytes &operator=(TextBytes &&other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    // Never a null pointer, so that the bytes may go to memcpy even when there are none.
    std::string_view view() const {
        return data_ ? std::string_view(data_.get(), size_) : std::string_view("", 0);
    }
    size_t size() const { return size_; }
    // Room for `count` more bytes at the end, valid until the next call.
    char *Room(size_t count) {
        if (count > capacity_ - size_) Grow(count);
        return data_.get() + size_;
    }
    // Keeps `count` bytes written at Room().
    void Commit(size_t count) { size_ += count; }
    // Drops the bytes from `size` on; a larger `size` changes nothing.
    void Truncate(size_t size) {
        if (size < size_) size_ = size;
    }
    void clear() { size_ = 0; }

private:
    void Grow(size_t count);

    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// One column of a batch. Only the array of the column's type is filled, one entry per row;
// a null row holds a zero entry (an empty text) and `nulls` says it is null.
struct ColumnValues {
    ColumnType type = ColumnType::Text;
    std::vector<uint8_t> nulls;           // every type: 1 = null
    std::vector<int32_t> integers;        // Integer; Date: the Julian day number
    std::vector<uint32_t> seconds;        // Time: seconds since midnight, 0 to 86400
    std::vector<float> reals;             // Real
    std::vector<double> doubles;          // Double
    std::vector<int64_t> currency;        // Currency: the signed whole number as stored,
                                          // up to 16 digits; the scale is the reader's
    std::vector<uint8_t> currencyFlags;   // Currency: CurrencyFlag bits, also of null rows
    TextBytes text;                       // Text, Note: UTF-8 of every row, in row order,
                                          // as stored less the trailing blanks that pad it
    std::vector<uint32_t> offsets;        // Text, Note: rows + 1; row i is offsets[i] to [i + 1]

    bool IsNull(size_t row) const { return nulls[row] != 0; }
    std::string_view Text(size_t row) const {
        return text.view().substr(offsets[row], offsets[row + 1] - offsets[row]);
    }
};

enum class CellKind : uint8_t { kNull, kInteger, kReal, kDouble, kDate, kTime, kCurrency, kText };

// One cell of a batch seen on its own, for consumers that work row by row; it points into
// the batch and is valid while the batch is.
struct CellValue {
    CellKind kind = CellKind::kNull;
    int32_t integer = 0;   // Integer, and the Julian day number of kDate
    uint32_t seconds = 0;  // Time
    float real = 0;
    double dbl = 0;
    int64_t amount = 0;         // Currency: the whole number as stored
    uint8_t currencyFlags = 0;  // Currency: CurrencyFlag bits, set for a null cell too
    std::string_view text;      // Text: UTF-8
};

struct RowBatch {
    size_t rows = 0;
    // One entry per column of the stream's table (every column, or those its options
    // chose, in their order); empty when the stream passes over cells.
    std::vector<ColumnValues> columns;
    // The record position of the batch's last row, as the filter reports it.
    uint32_t lastRecordPosition = 0;

    CellValue Cell(size_t column, size_t row) const;
};

inline CellValue RowBatch::Cell(size_t column, size_t row) const {
    const ColumnValues &values = columns[column];
    CellValue cell;
    if (values.type == ColumnType::Currency) cell.currencyFlags = values.currencyFlags[row];
    if (values.IsNull(row)) return cell;
    switch (values.type) {
        case ColumnType::Integer:
            cell.kind = CellKind::kInteger;
            cell.integer = values.integers[row];
            break;
        case ColumnType::Date:
            cell.kind = CellKind::kDate;
            cell.integer = values.integers[row];
            break;
        case ColumnType::Time:
            cell.kind = CellKind::kTime;
            cell.seconds = values.seconds[row];
            break;
        case ColumnType::Real:
            cell.kind = CellKind::kReal;
            cell.real = values.reals[row];
            break;
        case ColumnType::Double:
            cell.kind = CellKind::kDouble;
            cell.dbl = values.doubles[row];
            break;
        case ColumnType::Currency:
            cell.kind = CellKind::kCurrency;
            cell.amount = values.currency[row];
            break;
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other:
            cell.kind = CellKind::kText;
            cell.text = values.Text(row);
            break;
    }
    return cell;
}

// The dates a consumer's target can hold, as Julian day numbers `first` to `last`; `name`
// says which they are in the notes ("PostgreSQL's range (4714-11-24 BC to 5874897-12-31)").
// The default holds every date.
struct DateRange {
    int32_t first = std::numeric_limits<int32_t>::min();
    int32_t last = std::numeric_limits<int32_t>::max();
    const char *name = "";

    bool Holds(int32_t julianDay) const { return julianDay >= first && julianDay <= last; }
    bool HoldsAll() const {
        return first == std::numeric_limits<int32_t>::min() &&
               last == std::numeric_limits<int32_t>::max();
    }
};

// Per column of a stream, the cells it could not deliver as stored.
struct ValueCounts {
    uint64_t lostDigits = 0;       // currency of 15 or 16 digits: those past 14 read as 0
    uint64_t invalidAmounts = 0;   // currency not a valid amount: null, kCurrencyInvalid
    uint64_t datesOutOfRange = 0;  // dates outside StreamOptions::dates: null

    bool any() const { return lostDigits + invalidAmounts + datesOutOfRange > 0; }
    bool operator==(const ValueCounts &) const = default;
};

// What a table's stream came to.
struct TableResult {
    uint64_t records = 0;  // records delivered
    bool damaged = false;  // the filter reported a record chain it could not follow (SoAbort);
                           // every record delivered is whole, those behind the damage are lost
    bool tablesLost = false;  // the tables after this one could not be read from the schema
                              // file (it ends or fails inside their catalog); this table is whole
    // One entry per column of the stream's table (those its options chose), counted over
    // the records delivered; none when the stream passes over cells.
    std::vector<ValueCounts> values;
    DateRange dates;  // the range the dates were held to (StreamOptions::dates)
};

// The warnings for the values of a table's stream that `result` counts, one line per
// column and kind, naming the data file and "TABLE.COLUMN" of `table` (the stream's table,
// or the same columns as the front end names them): currency amounts that lost digits,
// amounts that are not valid and dates outside the range. `givenAs` says what the front
// end made of the null ones ("written as null"). Every front end words them so.
std::vector<std::string> DescribeValueChanges(const std::string &dataFile,
                                              const TableInfo &table,
                                              const TableResult &result, const char *givenAs);

// Receives one table: BeginTable once, Rows for each batch (never an empty one), EndTable
// once. Rows may read the batch, valid until it returns, or take it by swapping it with a
// batch of its own (of any past table, or empty): the stream fills that one next. A
// consumer may throw: the stream stops and the exception comes out of Read.
class BatchConsumer {
public:
    virtual ~BatchConsumer() = default;
    // `table` carries the columns as the section describes them (with date pictures).
    virtual void BeginTable(const TableInfo &table) = 0;
    virtual void Rows(RowBatch &batch) = 0;
    virtual void EndTable(const TableResult &result) = 0;
};

}  // namespace rbhost
