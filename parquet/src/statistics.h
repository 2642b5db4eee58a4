// A column chunk's statistics: its null count and the least and greatest value in the
// order of the column's logical type, as the footer's Statistics carries them (min_value,
// max_value, plain-encoded). Readers skip row groups by these bounds, so every bound must
// hold every value of its chunk: a zero minimum is written as -0.0 and a zero maximum as
// +0.0 (either sign may be stored), a long text's bounds are cut only in the direction that
// keeps them bounds, and NaN, which has no place in the order, never enters them. A chunk
// that holds a NaN has no bounds at all: DuckDB sorts NaN above every number, so for
// "x > 1" it would skip a chunk of NaN and 0.5 whose maximum says 0.5.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "format_codes.h"

namespace rbparquet {

struct Statistics {
    int64_t nullCount = 0;
    bool hasBounds = false;  // no value, or only NaNs: neither min nor max
    std::string min;
    std::string max;
    bool minExact = true;
    bool maxExact = true;
};

// The least and greatest number of a chunk: INT32 and INT64 columns as int64_t, in signed
// order; FLOAT and DOUBLE columns as double (a FLOAT converts to it exactly), none once a
// NaN is met.
template <typename T>
class NumberBounds {
public:
    void Add(T value) {
        if constexpr (std::is_floating_point_v<T>) {
            if (std::isnan(value)) {
                nan_ = true;
                return;
            }
        }
        if (!any_ || value < min_) min_ = value;
        if (!any_ || value > max_) max_ = value;
        any_ = true;
    }
    // The bounds as the column's physical type stores them.
    void Encode(PhysicalType type, Statistics &to) const;
    void Reset() { any_ = nan_ = false; }

private:
    bool any_ = false;
    bool nan_ = false;
    T min_ = 0;
    T max_ = 0;
};

using IntegerBounds = NumberBounds<int64_t>;
using RealBounds = NumberBounds<double>;

// BYTE_ARRAY STRING columns, in unsigned byte order (code point order for UTF-8).
class TextBounds {
public:
    void Add(std::string_view value) {
        if (!any_ || value < std::string_view(min_)) min_.assign(value);
        if (!any_ || value > std::string_view(max_)) max_.assign(value);
        any_ = true;
    }
    // Bounds of at most `limit` bytes (the maximum may take a few more when its last
    // character grows by one in UTF-8).
    void Encode(size_t limit, Statistics &to) const;
    void Reset() { any_ = false; }

private:
    bool any_ = false;
    std::string min_;
    std::string max_;
};

// A value no greater than `text`, of at most `limit` bytes: its longest prefix that ends
// where a UTF-8 character ends.
std::string_view LowerBoundText(std::string_view text, size_t limit);
// A value no less than `text`, of about `limit` bytes: that prefix with its last character
// incremented (characters that cannot grow dropped first); none when nothing is left.
std::optional<std::string> UpperBoundText(std::string_view text, size_t limit);

}  // namespace rbparquet
