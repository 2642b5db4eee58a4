// The Parquet writer's memory stays bounded by its row group's bytes whatever the table
// holds: a wide table whose columns take turns at holding long texts, one column per row
// group, must not leave every column with the buffers of its large turn. The program counts
// the bytes live on the heap through its own operator new and delete.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "rbparquet/writer.h"

namespace {

std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

// Each block carries its size in front of it, so that delete knows what it frees.
constexpr size_t kHeader = alignof(std::max_align_t);

void *Allocate(size_t size) {
    auto *block = static_cast<char *>(std::malloc(size + kHeader));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    const size_t live = liveBytes += size;
    size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return block + kHeader;
}

void Free(void *pointer) {
    if (pointer == nullptr) return;
    char *block = static_cast<char *>(pointer) - kHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    liveBytes -= size;
    std::free(block);
}

}  // namespace

void *operator new(size_t size) { return Allocate(size); }
void *operator new[](size_t size) { return Allocate(size); }
void operator delete(void *pointer) noexcept { Free(pointer); }
void operator delete[](void *pointer) noexcept { Free(pointer); }
void operator delete(void *pointer, size_t) noexcept { Free(pointer); }
void operator delete[](void *pointer, size_t) noexcept { Free(pointer); }

namespace {

class Discard final : public rbparquet::Output {
public:
    void Write(std::string_view bytes) override { written += bytes.size(); }
    size_t written = 0;
};

constexpr size_t kColumns = 40;
constexpr size_t kRows = 1024;
constexpr size_t kRowGroupBytes = size_t{1} << 20;

// A batch of text columns: column `large` holds 600 bytes a row, all distinct, the others "x"
// (every column with kColumns).
void FillBatch(rbhost::RowBatch &batch, size_t large, uint64_t &serial) {
    batch.rows = kRows;
    batch.columns.resize(kColumns);
    for (size_t c = 0; c < kColumns; ++c) {
        rbhost::ColumnValues &column = batch.columns[c];
        column.type = rbhost::ColumnType::Text;
        column.nulls.assign(kRows, 0);
        column.offsets.assign(kRows + 1, 0);
        column.text.clear();
        for (size_t row = 0; row < kRows; ++row) {
            const bool isLarge = c == large || large == kColumns;
            std::string text = "x";
            if (isLarge) {  // always 600 bytes, so that the batch's own buffers stop growing
                text = std::to_string(++serial);
                text.resize(600, 'y');
            }
            std::memcpy(column.text.Room(text.size()), text.data(), text.size());
            column.text.Commit(text.size());
            column.offsets[row + 1] = static_cast<uint32_t>(column.text.size());
        }
    }
}

TEST(WriterMemory, ColumnsTakingTurnsAtBeingLargeKeepOnlyTheirShare) {
    rbhost::TableInfo table;
    table.name = "TURNS";
    for (size_t c = 0; c < kColumns; ++c)
        table.columns.push_back({"C" + std::to_string(c), rbhost::ColumnType::Text, 600, {}});
    rbparquet::WriterOptions options;
    options.rowGroupBytes = kRowGroupBytes;
    options.compression = rbparquet::Compression::kNone;  // pages as large as their values
    Discard out;
    // The batch's own buffers grown first, as a stream's are once each column was large.
    rbhost::RowBatch batch;
    uint64_t serial = 0;
    FillBatch(batch, kColumns, serial);
    size_t before = 0;
    {
        rbparquet::TableWriter writer(out, table, options);
        before = liveBytes.load();
        peakBytes = before;
        // Two batches of one large column at a time fill a row group past its bound.
        for (size_t turn = 0; turn < kColumns; ++turn)
            for (int repeat = 0; repeat < 2; ++repeat) {
                FillBatch(batch, turn, serial);
                writer.Rows(batch);
            }
        writer.Finish({}, "TURNS2.RBF");
    }
    const size_t batchBytes = kColumns * kRows * 8 + kRows * 600;
    const size_t peak = peakBytes.load() - before;
    // The row group's bound, what a batch adds past it, the columns' least kept buffers
    // (64 KiB each) and the page and compression buffers: without the share every column
    // would keep a large turn's megabyte.
    const size_t bound = 2 * kRowGroupBytes + 2 * batchBytes + kColumns * (size_t{64} << 10) +
                         (size_t{4} << 20);
    EXPECT_LT(peak, bound) << "peak " << peak << " bytes";
    EXPECT_GT(out.written, kColumns * 2 * kRows * 590) << "every large text was written";
}

}  // namespace
