// PostgreSQL's binary COPY format, written straight from the kit's typed batches: integers,
// reals and doubles as their bits, dates as days since 2000-01-01, times as microseconds,
// currency as numeric from its whole number and the run's decimals, texts as their UTF-8.
// Nothing passes through a text form.
//
// Values PostgreSQL cannot hold are changed as the SQL export changes them: a NUL in a text
// becomes U+FFFD, counted in the value formatter. The batches come from a stream that holds
// dates to kPostgresDates (StreamOptions::dates), so a date outside PostgreSQL's range is a
// null already, as is a currency value that is not a valid amount; the stream counts both.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rbhost/batch.h"
#include "../table_sink.h"

namespace rbdump {

class BinaryCopyWriter {
public:
    explicit BinaryCopyWriter(ValueFormatter &values) : values_(values) {}

    // The header that starts the data of one COPY.
    void Header();
    // One tuple per row of `batch`.
    void Rows(const rbhost::RowBatch &batch);
    // The trailer that ends the data.
    void Trailer();

    std::string_view data() const { return buffer_; }
    void clear() { buffer_.clear(); }

private:
    void Field(size_t column, const rbhost::ColumnValues &values, size_t row);
    void Text(size_t column, std::string_view text);
    void Numeric(int64_t amount);
    void Null();
    void Int16(int16_t value);
    void Int32(int32_t value);
    void Int64(int64_t value);

    ValueFormatter &values_;
    std::string buffer_;
};

}  // namespace rbdump
