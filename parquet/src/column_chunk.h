// One column's chunk of the row group being filled: the page being filled (definition
// levels, then plain values or dictionary indices), the pages already complete (compressed,
// or on their way through the helpers' queue), the dictionary of a text column and the
// chunk's statistics. Seal ends the last page and makes the dictionary page, Write puts the
// chunk in the file (its dictionary page first) and starts the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_metadata.h"
#include "page_queue.h"
#include "rbparquet/writer.h"
#include "statistics.h"
#include "text_dictionary.h"

namespace rbparquet {

class ColumnChunk {
public:
    // `keptBytes` is what the chunk's buffers may keep of their capacity from one row group
    // to the next: more is let go of when the chunk is written, so that columns that take
    // turns at being large do not each keep their largest.
    ColumnChunk(const rbhost::Column &column, const WriterOptions &options, size_t keptBytes);

    // Rows `from` to `to` of a batch column of this column's type.
    void Append(const rbhost::ColumnValues &values, size_t from, size_t to);
    // The bytes the chunk holds in memory.
    size_t bytesHeld() const;
    // Ends the page being filled and makes the dictionary page, both handed over to be
    // compressed; Write follows.
    void Seal();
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
    // Compresses `page` now, or posts it to the helpers when the writer has them.
    void HandOver(const std::shared_ptr<PendingPage> &page);
    // The compressed bytes of `page`, handed over; rethrows a helper's failure.
    const std::string &Compressed(PendingPage &page);
    void Reset();

    rbhost::ColumnType type_;
    PhysicalType physical_;
    const WriterOptions &options_;
    size_t keptBytes_;

    // The page being filled.
    std::vector<uint8_t> levels_;    // 1 = a value, 0 = null
    std::string values_;             // PLAIN values
    std::vector<uint32_t> indices_;  // dictionary indices of a dictionary-encoded page
    // The chunk.
    std::vector<std::shared_ptr<PendingPage>> pages_;  // the data pages, in order
    std::shared_ptr<PendingPage> dictionaryPage_;      // once sealed, when there are any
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
