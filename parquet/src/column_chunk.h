// One column's chunk of the row group being filled: the page being filled (definition
// levels, then plain values or dictionary indices), the pages already complete (compressed,
// or on their way through the helpers' queue), the dictionary of a text column and the
// chunk's statistics. Write puts the chunk in the file (its dictionary page first) and
// starts the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compressor.h"
#include "file_metadata.h"
#include "page_queue.h"
#include "rbparquet/writer.h"
#include "statistics.h"
#include "text_dictionary.h"

namespace rbparquet {

// What every column's dictionary pages are compressed with.
struct PageWork {
    explicit PageWork(Compression compression) : compressor(compression) {}
    Compressor compressor;
};

class ColumnChunk {
public:
    // `keptBytes` is what the chunk's buffers may keep of their capacity from one row group
    // to the next: more is let go of when the chunk is written, so that columns that take
    // turns at being large do not each keep their largest.
    ColumnChunk(const rbhost::Column &column, const WriterOptions &options, PageWork &work,
                size_t keptBytes);

    // Rows `from` to `to` of a batch column of this column's type.
    void Append(const rbhost::ColumnValues &values, size_t from, size_t to);
    // The bytes the chunk holds in memory.
    size_t bytesHeld() const;
    // Writes the chunk, which starts at `offset` of the file, and begins an empty one.
    ChunkMeta Write(Output &output, int64_t offset);

private:
    // A value, PLAIN, and into the bounds.
    template <typename T>
    void PutInteger(T value);
    template <typename T>
    void PutReal(T value);
    template <typename PutValue>
    void AppendRows(const rbhost::ColumnValues &column, size_t from, size_t to, PutValue put);
    void PutText(std::string_view text);
    void EndRow();
    void EndPage();
    void Reset();

    rbhost::ColumnType type_;
    PhysicalType physical_;
    const WriterOptions &options_;
    PageWork &work_;
    size_t keptBytes_;

    // The page being filled.
    std::vector<uint8_t> levels_;    // 1 = a value, 0 = null
    std::string values_;             // PLAIN values
    std::vector<uint32_t> indices_;  // dictionary indices of a dictionary-encoded page
    // The chunk.
    std::vector<std::shared_ptr<PendingPage>> pages_;  // the data pages, in order
    size_t pageBytes_ = 0;  // theirs before compression
    TextDictionary dictionary_;
    bool usingDictionary_ = false;  // the page being filled is dictionary-encoded
    int32_t dictionaryPages_ = 0;  // data pages of each encoding
    int32_t plainPages_ = 0;
    int64_t rows_ = 0;
    int64_t nulls_ = 0;
    IntegerBounds integers_;
    RealBounds reals_;
    TextBounds texts_;
};

}  // namespace rbparquet
