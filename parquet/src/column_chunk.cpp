// Filling a column chunk from batch columns, page by page. Dates are shifted to days since
// 1970-01-01 (or kept as Julian day numbers), times become milliseconds, reals keep their
// four bytes. A text column's pages are dictionary-encoded until the dictionary reaches
// options.dictionaryBytes; the page that reaches it ends there, and the rest of the chunk
// is PLAIN.
#include "column_chunk.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "hybrid_encoding.h"
#include "release.h"

namespace rbparquet {

namespace {

constexpr int32_t kUnixEpochJulianDay = 2440588;  // 1970-01-01
constexpr uint32_t kMillisecondsPerSecond = 1000;
constexpr int kLevelBitWidth = 1;

void AppendLittleEndian32(uint32_t value, std::string &out) {
    // The value's bytes are copied straight from memory, which gives little-endian output only on
    // a little-endian machine.
    static_assert(std::endian::native == std::endian::little);
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// Replaces four bytes already in `out`, so `at` plus 4 must not pass its end.
void Overwrite32(size_t at, uint32_t value, std::string &out) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

// The range test comes before the subtraction so that the result fits: the lowest date of
// kParquetDates, -2145043058, gives -2147483646, still within 32 bits. Julian day 2440589 gives 1.
int32_t DaysSinceEpoch(int32_t julianDay) {
    if (!kParquetDates.Holds(julianDay))
        throw std::invalid_argument(
            "a date outside Parquet's range reached the writer: the stream must hold its dates "
            "to kParquetDates");
    return julianDay - kUnixEpochJulianDay;
}

}  // namespace

ColumnChunk::ColumnChunk(const rbhost::Column &column, const WriterOptions &options,
                         size_t keptBytes)
    : type_(column.type),
      physical_(PhysicalTypeOf(column.type)),
      options_(options),
      keptBytes_(keptBytes) {
    Reset();
}

// Brings the chunk back to empty for the constructor and at the end of Write. A text chunk that
// had gone over to PLAIN starts again with an empty dictionary.
void ColumnChunk::Reset() {
    usingDictionary_ = physical_ == PhysicalType::kByteArray && options_.dictionaryBytes > 0;
    dictionary_.Clear(keptBytes_);
    pages_.clear();
    dictionaryPage_.reset();
    pageBytes_ = 0;
    ClearKeeping(values_, keptBytes_);
    ClearKeeping(levels_, keptBytes_);
    ClearKeeping(indices_, keptBytes_);
    dictionaryPages_ = plainPages_ = 0;
    rows_ = nulls_ = 0;
    integers_.Reset();
    reals_.Reset();
    texts_.Reset();
}

// The statistics take the value as it is stored, so for a converted date or time they hold days or
// milliseconds, not the batch's own number.
template <typename T>
void ColumnChunk::PutInteger(T value) {
    values_.append(reinterpret_cast<const char *>(&value), sizeof value);
    integers_.Add(value);
}

template <typename T>
void ColumnChunk::PutReal(T value) {
    values_.append(reinterpret_cast<const char *>(&value), sizeof value);
    reals_.Add(value);
}

// A PLAIN text is its 4-byte length and then its bytes; a dictionary text puts only its index on
// the page. Repeats skip the statistics, since a text seen before in this chunk cannot move the
// minimum or maximum.
void ColumnChunk::PutText(std::string_view text) {
    if (!usingDictionary_) {
        AppendLittleEndian32(static_cast<uint32_t>(text.size()), values_);
        values_.append(text);
        texts_.Add(text);
        return;
    }
    bool added = false;
    indices_.push_back(dictionary_.Index(text, added));
    if (!added) return;
    texts_.Add(text);
    if (dictionary_.plain().size() >= options_.dictionaryBytes) {
        // EndPage reads usingDictionary_ to choose the encoding, so the flag changes only
        // afterwards. The other way round, the page would be written as PLAIN from the empty
        // values_ and its indices lost.
        EndPage();  // with this row, whose level is in already
        usingDictionary_ = false;
    }
}

// The size is tested after the row is in, so a page can pass kPageBytes by its last value. Indices
// count 4 bytes each: 20,000 of them make 80,000 bytes, so a dictionary page reaches the row limit
// first. If PutText has just ended the page, the buffers are empty and nothing happens here.
void ColumnChunk::EndRow() {
    if (levels_.size() >= kPageRows ||
        values_.size() + indices_.size() * sizeof(uint32_t) >= kPageBytes)
        EndPage();
}

// One row at a time, with the type's way of putting a value chosen once per call.
template <typename PutValue>
void ColumnChunk::AppendRows(const rbhost::ColumnValues &column, size_t from, size_t to,
                             PutValue put) {
    for (size_t row = from; row < to; ++row) {
        const bool null = column.IsNull(row);
        // The level goes in before the value because putting a text can end the page; pushed
        // later, this row's level would fall on the next page, apart from its index.
        levels_.push_back(null ? 0 : 1);
        if (null) {
            ++nulls_;
        } else {
            put(row);
        }
        EndRow();
    }
    // Nulls are counted too; Write reports this total as the chunk's number of values.
    rows_ += static_cast<int64_t>(to - from);
}

void ColumnChunk::Append(const rbhost::ColumnValues &column, size_t from, size_t to) {
    switch (type_) {
        case rbhost::ColumnType::Integer:
            return AppendRows(column, from, to,
                              [&](size_t row) { PutInteger<int32_t>(column.integers[row]); });
        case rbhost::ColumnType::Date:
            if (options_.dates == DateForm::kJulianDay)
                return AppendRows(column, from, to,
                                  [&](size_t row) { PutInteger<int32_t>(column.integers[row]); });
            return AppendRows(column, from, to, [&](size_t row) {
                PutInteger<int32_t>(DaysSinceEpoch(column.integers[row]));
            });
        case rbhost::ColumnType::Time:
            return AppendRows(column, from, to, [&](size_t row) {
                // The largest time, 24:00:00, is 86,400 seconds and becomes 86,400,000, well
                // inside 32 bits.
                PutInteger<int32_t>(static_cast<int32_t>(column.seconds[row] * kMillisecondsPerSecond));
            });
        case rbhost::ColumnType::Currency:
            return AppendRows(column, from, to,
                              [&](size_t row) { PutInteger<int64_t>(column.currency[row]); });
        case rbhost::ColumnType::Real:
            return AppendRows(column, from, to, [&](size_t row) { PutReal(column.reals[row]); });
        case rbhost::ColumnType::Double:
            return AppendRows(column, from, to, [&](size_t row) { PutReal(column.doubles[row]); });
        case rbhost::ColumnType::Text:
        case rbhost::ColumnType::Note:
        case rbhost::ColumnType::Other:
            return AppendRows(column, from, to, [&](size_t row) { PutText(column.Text(row)); });
    }
}

// Definition levels with their 4-byte length, then the values: PLAIN, or the indices'
// bit width and the indices in the hybrid encoding. The page is compressed here, or by a
// helper when the writer has them.
void ColumnChunk::EndPage() {
    // Seal calls this whether or not rows are waiting, and the last row may just have ended a
    // page; without the test an empty page would be added.
    if (levels_.empty()) return;
    // A page of nulls alone before the dictionary has an entry is PLAIN: it has no values.
    const bool fromDictionary = usingDictionary_ && dictionary_.size() > 0;
    auto page = std::make_shared<PendingPage>(
        options_.compression, fromDictionary ? Encoding::kRleDictionary : Encoding::kPlain,
        static_cast<int32_t>(levels_.size()));
    std::string &bytes = page->plain;
    bytes.reserve(sizeof(uint32_t) + levels_.size() / 8 + 16 +
                  (fromDictionary ? indices_.size() * sizeof(uint32_t) : values_.size()));
    // The length of the levels is known only once they are encoded, so four zero bytes hold its
    // place and are overwritten below. The length does not count its own four bytes.
    AppendLittleEndian32(0, bytes);
    AppendHybrid(levels_.data(), levels_.size(), kLevelBitWidth, bytes);
    Overwrite32(0, static_cast<uint32_t>(bytes.size() - sizeof(uint32_t)), bytes);
    if (fromDictionary) {
        // The width follows the dictionary as it stands now: with 5 entries the largest index is
        // 4, which takes 3 bits. Later pages may need more, so each page carries its own width
        // byte. The subtraction relies on fromDictionary being false for an empty dictionary.
        const int bitWidth = BitWidthFor(static_cast<uint32_t>(dictionary_.size() - 1));
        bytes.push_back(static_cast<char>(bitWidth));
        AppendHybrid(indices_.data(), indices_.size(), bitWidth, bytes);
        ++dictionaryPages_;
    } else {
        bytes.append(values_);
        ++plainPages_;
    }
    page->plainBytes = bytes.size();
    pageBytes_ += page->plainBytes;
    HandOver(page);
    pages_.push_back(std::move(page));
    levels_.clear();
    values_.clear();
    indices_.clear();
}

// Finished pages count at their size before compression, so the answer does not depend on the
// codec or on how far the helpers have got.
size_t ColumnChunk::bytesHeld() const {
    return pageBytes_ + values_.size() + indices_.size() * sizeof(uint32_t) + levels_.size() +
           dictionary_.bytesHeld();
}

// With helpers the page may be compressed on another thread from here on, so its contents and
// sizes must be complete before this call.
void ColumnChunk::HandOver(const std::shared_ptr<PendingPage> &page) {
    if (options_.helpers != nullptr) {
        options_.helpers->queue().Post(page);
    } else {
        CompressPage(*page);
    }
}

const std::string &ColumnChunk::Compressed(PendingPage &page) {
    if (options_.helpers != nullptr) options_.helpers->queue().Complete(page);
    return page.compressed;
}

// Must run before Write, which puts out finished pages only: rows still in the buffers would be
// counted in the metadata but dropped by its Reset. The dictionary page is made after the last
// data page because that page's texts belong in it too. Without a dictionary-encoded page, none is
// made.
void ColumnChunk::Seal() {
    EndPage();
    if (dictionaryPages_ == 0) return;
    dictionaryPage_ = std::make_shared<PendingPage>(options_.compression, Encoding::kPlain,
                                                    static_cast<int32_t>(dictionary_.size()));
    dictionaryPage_->plain = dictionary_.plain();
    dictionaryPage_->plainBytes = dictionaryPage_->plain.size();
    HandOver(dictionaryPage_);
}

// Puts out the dictionary page, if there is one, and then the data pages in row order. `offset` is
// where the chunk begins in the file: at offset 4, with a dictionary page of 20 header bytes and
// 300 compressed bytes, startOffset stays 4 and dataPageOffset becomes 324.
ChunkMeta ColumnChunk::Write(Output &output, int64_t offset) {
    ChunkMeta meta;
    meta.type = physical_;
    meta.values = rows_;
    meta.startOffset = offset;
    meta.dataPageOffset = offset;
    std::string header;
    if (dictionaryPage_) {
        const std::string &compressed = Compressed(*dictionaryPage_);
        AppendDictionaryPageHeader({dictionaryPage_->values,
                                    static_cast<int32_t>(dictionaryPage_->plainBytes),
                                    static_cast<int32_t>(compressed.size())},
                                   header);
        output.Write(header);
        output.Write(compressed);
        const auto pageBytes = static_cast<int64_t>(header.size() + compressed.size());
        meta.hasDictionary = true;
        meta.dataPageOffset += pageBytes;
        meta.uncompressedBytes =
            static_cast<int64_t>(header.size() + dictionaryPage_->plainBytes);
        meta.compressedBytes = pageBytes;
    }
    for (const std::shared_ptr<PendingPage> &page : pages_) {
        // The page header states the compressed size, so compression has to be finished before the
        // header is built.
        const std::string &compressed = Compressed(*page);
        header.clear();
        AppendDataPageHeader({page->values, static_cast<int32_t>(page->plainBytes),
                              static_cast<int32_t>(compressed.size())},
                             page->encoding, header);
        output.Write(header);
        output.Write(compressed);
        meta.uncompressedBytes += static_cast<int64_t>(header.size() + page->plainBytes);
        meta.compressedBytes += static_cast<int64_t>(header.size() + compressed.size());
    }
    meta.dictionaryDataPages = dictionaryPages_;
    meta.plainDataPages = plainPages_;
    // PLAIN is listed even when each data page is dictionary-encoded, because the dictionary page
    // itself is PLAIN. RLE stands for the definition levels.
    if (dictionaryPages_ + plainPages_ > 0) meta.encodings.push_back(Encoding::kPlain);
    meta.encodings.push_back(Encoding::kRle);
    if (dictionaryPages_ > 0) meta.encodings.push_back(Encoding::kRleDictionary);
    meta.statistics.nullCount = nulls_;
    if (physical_ == PhysicalType::kByteArray) {
        texts_.Encode(kStatisticsTextBytes, meta.statistics);
    } else if (physical_ == PhysicalType::kFloat || physical_ == PhysicalType::kDouble) {
        reals_.Encode(physical_, meta.statistics);
    } else {
        integers_.Encode(physical_, meta.statistics);
    }
    // Comes last, since it clears the counts and statistics that `meta` has just taken; the chunk
    // can then be filled for the next row group.
    Reset();
    return meta;
}

}  // namespace rbparquet
