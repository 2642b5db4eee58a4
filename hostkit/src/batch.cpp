// The growth of a batch's text bytes, and the notes on the values a stream changed.
#include "rbhost/batch.h"

#include <algorithm>
#include <cstring>

namespace rbhost {

namespace {

// `one` is a complete phrase without a number, while `many` is appended straight to the digits and
// so must start with a space: 3 gives "3 currency values are not valid amounts".
std::string Counted(uint64_t count, const char *one, const char *many) {
    return (count == 1 ? std::string(one) : std::to_string(count) + many);
}

}  // namespace

// Makes room for `count` bytes beyond size_ by doubling from at least 256: with 250 bytes held and
// 300 more wanted, 550 are needed and the capacity goes 256, 512, 1024.
void TextBytes::Grow(size_t count) {
    const size_t wanted = size_ + count;
    size_t capacity = capacity_ < 256 ? 256 : capacity_;
    while (capacity < wanted) capacity *= 2;
    // Not cleared: only bytes kept with Commit are ever read.
    std::unique_ptr<char[]> grown(new char[capacity]);
    // Skipped when nothing is held, since memcpy needs valid pointers even for a length of 0.
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

// Gives up to three lines per column, in column order, and an empty list when no value changed.
// `givenAs` ends the lines on invalid amounts and dates; the one on lost digits has its own
// ending.
std::vector<std::string> DescribeValueChanges(const std::string &dataFile,
                                              const TableInfo &table,
                                              const TableResult &result, const char *givenAs) {
    std::vector<std::string> notes;
    // Counts and columns are paired by index, so `table` must list its columns in the order of
    // result.values.
    const size_t columns = std::min(result.values.size(), table.columns.size());
    for (size_t column = 0; column < columns; ++column) {
        const ValueCounts &counts = result.values[column];
        if (!counts.any()) continue;
        const std::string where =
            dataFile + ": warning: " + Escaped(table.name + "." + table.columns[column].name) +
            ": ";
        if (counts.lostDigits > 0)
            notes.push_back(where + std::to_string(counts.lostDigits) +
                            (counts.lostDigits == 1
                                 ? " currency amount of 15 or 16 digits keeps only its first 14"
                                 : " currency amounts of 15 or 16 digits keep only their "
                                   "first 14") +
                            "; the lost digits read as 0");
        if (counts.invalidAmounts > 0)
            notes.push_back(where +
                            Counted(counts.invalidAmounts,
                                    "a currency value is not a valid amount",
                                    " currency values are not valid amounts") +
                            "; " + givenAs);
        // The range's own name goes into the line, so result.dates must be the range that the
        // counts were taken against.
        if (counts.datesOutOfRange > 0)
            notes.push_back(where + std::to_string(counts.datesOutOfRange) +
                            (counts.datesOutOfRange == 1 ? " date lies" : " dates lie") +
                            " outside " + result.dates.name + "; " + givenAs);
    }
    return notes;
}

}  // namespace rbhost
