// The Parquet writer on the host kit: one table's batches into one Parquet file, typed
// exactly, for every front end that exports Parquet (rbdump, the Python package). The file
// has a flat schema of OPTIONAL columns (a null is a definition level of 0), data pages of
// format version 1, dictionary pages for texts, statistics per column chunk, and a footer
// whose key-value metadata names the source. The types:
//
//   integer   INT32
//   real      FLOAT, the 4 bytes as they are
//   double    DOUBLE
//   date      INT32 DATE (days since 1970-01-01), or INT32 Julian day numbers
//             (WriterOptions::dates = DateForm::kJulianDay)
//   time      INT32 TIME(MILLIS, not adjusted to UTC); 24:00:00 is 86,400,000
//   currency  INT64 DECIMAL(18, WriterOptions::currencyDecimals): the unscaled whole number
//   text,note BYTE_ARRAY STRING (UTF-8)
//
// Memory stays bounded whatever the table holds: a row group ends after rowGroupRows rows
// or once its buffered pages reach rowGroupBytes, whichever comes first, and only one row
// group is held at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <rbhost/batch.h>
#include <rbhost/table.h>

namespace rbparquet {

enum class Compression { kNone, kSnappy, kZstd };

// "none", "snappy", "zstd"; false for another name.
bool ParseCompression(std::string_view name, Compression &compression);
const char *CompressionName(Compression compression);

enum class DateForm {
    kDate,       // DATE: days since 1970-01-01, held to kParquetDates
    kJulianDay,  // INT32 without a logical type: the Julian day number as stored
};

// The bounds the writer keeps to.
inline constexpr size_t kDefaultRowGroupRows = 1'000'000;
// A row group also ends once its column chunks hold this many bytes (pages counted as they
// are before compression, with the pages being filled and the dictionaries).
inline constexpr size_t kRowGroupBytes = size_t{16} << 20;
// A data page ends at this many bytes of values or kPageRows values, whichever comes first.
inline constexpr size_t kPageBytes = size_t{1} << 20;
inline constexpr size_t kPageRows = 20'000;
// A text column chunk is dictionary-encoded until its dictionary reaches this many bytes;
// the rest of the chunk is written as PLAIN pages.
inline constexpr size_t kDictionaryBytes = size_t{1} << 20;
// A text's minimum and maximum in the statistics keep at most this many bytes: a longer
// minimum is cut (a prefix sorts first), a longer maximum is cut and its last character
// incremented, so that the bounds hold every value.
inline constexpr size_t kStatisticsTextBytes = 64;

// The dates a DATE column holds: days since 1970-01-01 within INT32 less the two that
// readers take for infinity (+-2,147,483,647), as Julian day numbers for the kit's stream
// (StreamOptions::dates); a date outside is written as null and counted.
inline constexpr rbhost::DateRange kParquetDates{
    -2145043058, 2147483647, "Parquet's DATE range (5877642-06-25 BC to 5881580-07-10)"};

class PageQueue;

// Threads that compress the pages of writers running on other threads: writers given one
// in WriterOptions::helpers hand it each data page once complete, and a thread that calls
// Help compresses the pages as they come until Release. A writer compresses the pages no
// helper has taken itself before it writes its row group, with the same codec and level,
// so that a file's bytes are the same with helpers or without.
class CompressionHelpers {
public:
    CompressionHelpers();
    ~CompressionHelpers();
    CompressionHelpers(const CompressionHelpers &) = delete;
    CompressionHelpers &operator=(const CompressionHelpers &) = delete;

    void Help();
    // Help returns, on every thread, once the page it is compressing is done.
    void Release();
    PageQueue &queue() { return *queue_; }

private:
    std::unique_ptr<PageQueue> queue_;
};

struct WriterOptions {
    Compression compression = Compression::kZstd;
    size_t rowGroupRows = kDefaultRowGroupRows;  // at least 1
    size_t rowGroupBytes = kRowGroupBytes;
    size_t dictionaryBytes = kDictionaryBytes;  // 0: texts PLAIN only
    int currencyDecimals = 2;  // the DECIMAL's scale, 0 to 18
    DateForm dates = DateForm::kDate;
    CompressionHelpers *helpers = nullptr;  // none: the writer compresses every page itself
};

// A failure to write the file: `systemError` is the errno, `path` the file written.
class WriteError : public std::runtime_error {
public:
    WriteError(int systemError, std::string path, const std::string &message)
        : std::runtime_error(message), systemError_(systemError), path_(std::move(path)) {}
    int systemError() const { return systemError_; }
    const std::string &path() const { return path_; }

private:
    int systemError_;
    std::string path_;
};

// Where the file's bytes go, in order. Write throws (WriteError) when they cannot go.
class Output {
public:
    virtual ~Output() = default;
    virtual void Write(std::string_view bytes) = 0;
};

// Writes to an open descriptor, which stays the caller's; messages name `name`.
class DescriptorOutput final : public Output {
public:
    DescriptorOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    void Write(std::string_view bytes) override;

private:
    int fd_;
    std::string name_;
};

// A file written under a temporary name in its folder and renamed to `path` by Commit;
// destroyed without a commit, it leaves nothing behind.
class FileOutput final : public Output {
public:
    explicit FileOutput(std::string path);  // fails with WriteError
    ~FileOutput() override;
    FileOutput(const FileOutput &) = delete;
    FileOutput &operator=(const FileOutput &) = delete;

    void Write(std::string_view bytes) override;
    void Commit();  // fails with WriteError

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

// Whether a table can be written: Parquet holds no table without columns.
inline bool CanWrite(const rbhost::TableInfo &table) { return !table.columns.empty(); }

// Writes one table: the constructor writes the file's magic, Rows takes each batch (whose
// columns are those of `table`, the stream's table), Finish writes what is buffered and the
// footer. A row group is written as soon as it is complete. `table` must outlive the
// writer. The DATE columns' batches must come from a stream held to kParquetDates.
class TableWriter {
public:
    // Fails with std::invalid_argument for a table without columns or options out of range.
    TableWriter(Output &output, const rbhost::TableInfo &table, const WriterOptions &options);
    ~TableWriter();
    TableWriter(const TableWriter &) = delete;
    TableWriter &operator=(const TableWriter &) = delete;

    void Rows(const rbhost::RowBatch &batch);
    // The footer's key-value metadata: "rbfilter.source" (the file name of `dataFile`),
    // "rbfilter.table", "rbfilter.catalog_records" and, for a damaged table,
    // "rbfilter.damage" with DescribeDamage's words for `dataFile`.
    void Finish(const rbhost::TableResult &result, const std::string &dataFile);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace rbparquet
