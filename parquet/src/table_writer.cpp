// The file: the magic, one row group after another as each is complete, then the footer,
// its length and the magic again. A row group ends after options.rowGroupRows rows (a batch
// that crosses the count is split) or once its chunks hold options.rowGroupBytes.
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "column_chunk.h"
#include "compressor.h"
#include "file_metadata.h"
#include "rbparquet/writer.h"

namespace rbparquet {

namespace {

constexpr std::string_view kMagic = "PAR1";
constexpr int kMaxCurrencyDecimals = 18;
constexpr size_t kLeastKeptBytes = size_t{64} << 10;

// Counts the bytes written, for the offsets the footer gives.
class CountingOutput final : public Output {
public:
    // Keeps a reference, so `to` must outlive this object.
    explicit CountingOutput(Output &to) : to_(to) {}
    void Write(std::string_view bytes) override {
        to_.Write(bytes);
        // Added after the write returns, so a write that throws is not counted.
        written_ += static_cast<int64_t>(bytes.size());
    }
    int64_t written() const { return written_; }

private:
    Output &to_;
    int64_t written_ = 0;
};

// Runs before State is built and before the first byte is written, so refused options leave the
// output untouched. Two later steps rely on it: State's constructor divides by the number of
// columns, and the loop in Rows would never advance with rowGroupRows at 0.
void CheckOptions(const rbhost::TableInfo &table, const WriterOptions &options) {
    if (!CanWrite(table))
        throw std::invalid_argument("table " + rbhost::Escaped(table.name) +
                                    " has no columns, which Parquet cannot hold");
    if (options.rowGroupRows == 0)
        throw std::invalid_argument("a row group holds at least 1 row");
    if (options.currencyDecimals < 0 || options.currencyDecimals > kMaxCurrencyDecimals)
        throw std::invalid_argument("currency decimals must lie between 0 and 18");
}

}  // namespace

struct TableWriter::State {
    State(Output &to, const rbhost::TableInfo &info, const WriterOptions &writerOptions)
        : output(to), table(info), options(writerOptions) {
        // Each column keeps its share of a row group, and at least a little.
        const size_t kept = std::max(kLeastKeptBytes, options.rowGroupBytes / table.columns.size());
        columns.reserve(table.columns.size());
        for (const rbhost::Column &column : table.columns)
            columns.emplace_back(column, options, kept);
    }

    // Summed afresh on each call, because the chunks' sizes change with each Append.
    size_t BytesHeld() const {
        size_t bytes = 0;
        for (const ColumnChunk &column : columns) bytes += column.bytesHeld();
        return bytes;
    }

    // Every chunk's last pages are handed over before the first chunk is written, so that
    // helpers compress them side by side.
    void EndRowGroup() {
        // A table without rows gets no row group, and Finish adds no empty one when the last batch
        // ended exactly at a group's end.
        if (groupRows == 0) return;
        for (ColumnChunk &column : columns) column.Seal();
        RowGroupMeta group;
        group.rows = static_cast<int64_t>(groupRows);
        // The chunks go out one after another in column order. written() is read before each
        // Write, so it is the offset at which that chunk begins; for the first chunk of the file
        // it is 4, just past the magic.
        for (ColumnChunk &column : columns)
            group.columns.push_back(column.Write(output, output.written()));
        rowGroups.push_back(std::move(group));
        groupRows = 0;
    }

    CountingOutput output;
    // A reference to the caller's TableInfo, which Finish still reads, so it must live as long as
    // the writer; the options are copied.
    const rbhost::TableInfo &table;
    WriterOptions options;
    std::vector<ColumnChunk> columns;
    std::vector<RowGroupMeta> rowGroups;
    size_t groupRows = 0;
};

TableWriter::TableWriter(Output &output, const rbhost::TableInfo &table,
                         const WriterOptions &options) {
    CheckOptions(table, options);
    state_ = std::make_unique<State>(output, table, options);
    // Written through the counting output so that the magic's 4 bytes are part of every offset.
    state_->output.Write(kMagic);
}

TableWriter::~TableWriter() = default;

void TableWriter::Rows(const rbhost::RowBatch &batch) {
    State &state = *state_;
    // Columns are matched by position alone, so the counts must agree. Checked before anything is
    // appended, so a refused batch changes nothing.
    if (batch.columns.size() != state.columns.size())
        throw std::invalid_argument("a batch of " + std::to_string(batch.columns.size()) +
                                    " columns for a table of " +
                                    std::to_string(state.columns.size()));
    // With rowGroupRows 1000 and 900 rows already in the group, a batch of 250 is split: rows 0 to
    // 100 fill the group and end it, then rows 100 to 250 start the next. A full group is ended at
    // once, so there is room for at least one row at the top of each round.
    for (size_t from = 0; from < batch.rows;) {
        const size_t to =
            from + std::min(batch.rows - from, state.options.rowGroupRows - state.groupRows);
        for (size_t column = 0; column < state.columns.size(); ++column)
            state.columns[column].Append(batch.columns[column], from, to);
        state.groupRows += to - from;
        from = to;
        // The bytes are looked at only after a whole slice is appended, so a group can pass
        // rowGroupBytes by as much as that slice adds. A rowGroupBytes of 0 ends the group after
        // every slice.
        if (state.groupRows == state.options.rowGroupRows || state.BytesHeld() >= state.options.rowGroupBytes)
            state.EndRowGroup();
    }
}

void TableWriter::Finish(const rbhost::TableResult &result, const std::string &dataFile) {
    State &state = *state_;
    // The rows still held must be written first, since the footer lists the row groups and their
    // chunks.
    state.EndRowGroup();
    KeyValues keyValues = {
        {"rbfilter.source", std::filesystem::path(dataFile).filename().string()},
        {"rbfilter.table", state.table.name},
        {"rbfilter.catalog_records", std::to_string(state.table.recordCount)},
    };
    // The rbfilter.damage key is present only when the export met damage.
    if (result.damaged)
        keyValues.emplace_back(
            "rbfilter.damage",
            rbhost::DescribeDamage(dataFile, state.table, result.records, "exported").message);
    const std::string footer = FileFooter(state.table, state.options, CodecOf(state.options.compression),
                                          state.rowGroups, keyValues);
    // Readers start from the file's end: the last 8 bytes are this length and the magic, and the
    // length leads back to the footer's start. It is written as it lies in memory, little-endian
    // as Parquet wants on the machines that statistics.cpp compiles for.
    const auto length = static_cast<uint32_t>(footer.size());
    state.output.Write(footer);
    state.output.Write(std::string_view(reinterpret_cast<const char *>(&length), sizeof length));
    state.output.Write(kMagic);
}

}  // namespace rbparquet
