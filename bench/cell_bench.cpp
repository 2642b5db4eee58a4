// Each cell decoder alone, in ns per cell: 4096 cells of one column type, with seeded values
// written by rbmake, decoded back to back from a reader whose buffer holds them all (so no
// host call is timed), into a host that does nothing. Notes are read where rbmake put them:
// each cell is reached with an in-buffer seek to its record, as the record loop stands there.
#include <benchmark/benchmark.h>

#include <optional>
#include <random>
#include <string>

#include "bench_counters.h"
#include "cells/decoders.h"
#include "io/reader.h"
#include "bench_host.h"
#include "databases.h"
#include "rbmake.h"

namespace {

using rbmake::ColumnType;

constexpr uint32_t kCells = 4096;

// ASCII words and blanks up to `limit` bytes, some runs of two blanks, as text columns hold.
std::string SomeText(std::mt19937 &random, size_t limit) {
    static constexpr const char *kWords[] = {"ledger", "north", "copper", "harbor", "quarter",
                                             "a", "delivery", "zurich", "meadow", "signal"};
    std::string text;
    const size_t target = random() % (limit + 1);
    while (text.size() < target) {
        if (!text.empty()) text += random() % 8 == 0 ? "  " : " ";
        text += kWords[random() % std::size(kWords)];
    }
    text.resize(target);
    return text;
}

rbmake::Value SomeValue(ColumnType type, int16_t length, std::mt19937 &random) {
    const auto draw = [&random](int64_t low, int64_t high) {
        return low + static_cast<int64_t>(random() % static_cast<uint64_t>(high - low + 1));
    };
    switch (type) {
        case ColumnType::Integer: return draw(-2147483647, 2147483646);
        case ColumnType::Real: return static_cast<double>(draw(-1000000, 1000000)) / 64.0;
        case ColumnType::Double: return static_cast<double>(draw(-1000000000, 1000000000)) / 1024.0;
        case ColumnType::Date: return rbmake::Date{static_cast<int32_t>(draw(2415021, 2488021))};
        case ColumnType::Time: return rbmake::Time{static_cast<uint32_t>(draw(0, 86399))};
        case ColumnType::Currency: return rbmake::Money{draw(-99999999999, 999999999999)};
        case ColumnType::Text:
        case ColumnType::Note: return SomeText(random, static_cast<size_t>(length));
        case ColumnType::Other: break;
    }
    return rbmake::Null{};
}

// A one-column table of kCells records; for a note, `length` bounds the note's size.
rbmake::BuiltDatabase BuildColumn(ColumnType type, int16_t length) {
    const bool text = type == ColumnType::Text;
    std::vector<rbmake::Record> records;
    std::mt19937 random(static_cast<uint32_t>(type) * 1000u + static_cast<uint32_t>(length));
    for (uint32_t i = 0; i < kCells; ++i)
        records.push_back(rbmake::Record::Live({SomeValue(type, length, random)}));
    return rbmake::Build(
        rbtest::OneTable({rbtest::Col("C", type, text ? length : int16_t{0})}, std::move(records)));
}

// The cells' bytes back to back: each record's bytes from its first cell to the next header.
std::vector<uint8_t> CellStrip(const rbmake::BuiltDatabase &built) {
    const auto &records = built.layout.tables.at(0).records;
    std::vector<uint8_t> strip;
    for (size_t i = 0; i < records.size(); ++i) {
        const size_t end = i + 1 < records.size() ? records[i + 1].headerPos : built.data.size();
        strip.insert(strip.end(), built.data.begin() + records[i].recordPos,
                     built.data.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return strip;
}

// An open stream over a one-column database, its columns loaded, whose data reader is
// swapped for one that buffers the whole of `cells`.
class CellFixture {
public:
    CellFixture(const rbmake::BuiltDatabase &built, std::vector<uint8_t> cells)
        : database_(built.schema, built.data, rbtest::kSchemaPath), cells_(std::move(cells)) {
        instance_ = VwAllocProc();
        VwLocalUp(database_.host.dataFile(), &openReader_, instance_);
        rbbench::RegisterNullHost(instance_);
        OpenInfoRecord info;
        opened_ = VwStreamOpen(openReader_, VW_FILE_TYPE_RBASE_5000, rbtest::kDataPath, &info,
                               instance_) == VW_OPEN_OK;
        // Made after the open: kind 1 opens go to the host made last.
        cellFile_.emplace(cells_.data(), cells_.size(), nullptr, 0, "");
        cellReader_ = rbfilter::ReaderCreateWithCapacity(
            cellFile_->dataFile(), static_cast<uint32_t>(cells_.size()));
        instance_->stream.dataReader = cellReader_;
        instance_->stream.columnIndex = 0;
    }
    ~CellFixture() {
        rbfilter::ReaderFree(cellReader_);
        if (opened_) VwStreamClose(openReader_, instance_);
        HostFile *file = nullptr;
        VwLocalDown(openReader_, &file);
        VwFreeProc(instance_);
    }
    CellFixture(const CellFixture &) = delete;
    CellFixture &operator=(const CellFixture &) = delete;

    bool opened() const { return opened_; }
    VwInstance &instance() { return *instance_; }
    VwReader *reader() { return cellReader_; }

private:
    rbbench::MemoryDatabase database_;
    std::vector<uint8_t> cells_;
    std::optional<rbtest::MemoryHost> cellFile_;
    VwInstance *instance_ = nullptr;
    VwReader *openReader_ = nullptr;
    VwReader *cellReader_ = nullptr;
    bool opened_ = false;
};

void ReportCells(benchmark::State &state) {
    rbbench::SetPerUnit(state, "per_cell", kCells);
    rbbench::SetRate(state, "cells/s", kCells);
}

template <void (*Decode)(VwInstance &)>
void MeasureDecoder(benchmark::State &state, ColumnType type, int16_t length) {
    const rbmake::BuiltDatabase built = BuildColumn(type, length);
    CellFixture fixture(built, CellStrip(built));
    if (!fixture.opened()) return state.SkipWithError("the one-column database does not open");
    for (auto _ : state) {
        rbfilter::ReaderSeek(fixture.reader(), 0);
        for (uint32_t i = 0; i < kCells; ++i) Decode(fixture.instance());
    }
    ReportCells(state);
}

void BM_DecodeNote(benchmark::State &state, int16_t maxLength) {
    const rbmake::BuiltDatabase built = BuildColumn(ColumnType::Note, maxLength);
    CellFixture fixture(built, built.data);
    if (!fixture.opened()) return state.SkipWithError("the one-column database does not open");
    std::vector<uint32_t> positions;
    for (const rbmake::RecordLayout &record : built.layout.tables.at(0).records)
        positions.push_back(record.recordPos);
    for (auto _ : state) {
        for (uint32_t position : positions) {
            rbfilter::ReaderSeek(fixture.reader(), position);
            rbfilter::DecodeNote(fixture.instance(), position - 2);
        }
    }
    ReportCells(state);
}

// Each decoder is called directly (as the record loop's switch does), not through a pointer.
template <void (*Decode)(VwInstance &)>
void RegisterDecoder(const char *name, ColumnType type, int16_t length = 0) {
    benchmark::RegisterBenchmark(name, [type, length](benchmark::State &state) {
        MeasureDecoder<Decode>(state, type, length);
    });
}

const bool kDecodersRegistered = [] {
    RegisterDecoder<rbfilter::DecodeInteger>("BM_Decode/integer", ColumnType::Integer);
    RegisterDecoder<rbfilter::DecodeReal>("BM_Decode/real", ColumnType::Real);
    RegisterDecoder<rbfilter::DecodeDouble>("BM_Decode/double", ColumnType::Double);
    RegisterDecoder<rbfilter::DecodeDate>("BM_Decode/date", ColumnType::Date);
    RegisterDecoder<rbfilter::DecodeTime>("BM_Decode/time", ColumnType::Time);
    RegisterDecoder<rbfilter::DecodeCurrency>("BM_Decode/currency", ColumnType::Currency);
    RegisterDecoder<rbfilter::DecodeText>("BM_Decode/text_w30", ColumnType::Text, 30);
    RegisterDecoder<rbfilter::DecodeText>("BM_Decode/text_w300", ColumnType::Text, 300);
    return true;
}();

BENCHMARK_CAPTURE(BM_DecodeNote, upto120, 120);
BENCHMARK_CAPTURE(BM_DecodeNote, upto400, 400);

}  // namespace
