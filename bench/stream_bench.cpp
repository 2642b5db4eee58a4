// Whole-database streaming into a host whose routines do nothing, from memory: for each
// shape rbmake generates (numeric, text-heavy, mixed; fixed seeds), the data file's bytes,
// records and cells per second, with the default 2 KiB reader buffer and a 1 MiB one
// (option 112). Each iteration is one whole use: instance, open, every section, close.
// BM_StreamBreaksOnly registers only the break routine, as a host that counts records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "bench_counters.h"
#include "bench_host.h"
#include "rbmake.h"

namespace {

struct ShapeRecipe {
    rbmake::Shape shape;
    uint64_t records;  // about 16 MB of data file each, far more than a core's caches
    uint64_t seed;
};

constexpr uint32_t kTableSize = 50000;
constexpr const char *kDataName = "BENCH2.RBF";
constexpr const char *kSchemaName = "BENCH1.RBF";

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A generated database, loaded into memory, with what a counting host saw in it.
struct ShapeDatabase {
    std::unique_ptr<rbbench::MemoryDatabase> files;
    uint32_t tables = 0;
    rbbench::StreamCounts counts;
};

enum class Host { Null, BreaksOnly, Counting };

// Streams the whole database once: one section and one read per table, every break
// answered 0, so each read runs to its table's end. `counts` is for the counting host.
void StreamOnce(rbbench::MemoryDatabase &files, uint32_t tables, Host host,
                rbbench::StreamCounts *counts = nullptr) {
    files.host.MoveDataTo(0);
    VwInstance *instance = VwAllocProc();
    VwReader *reader = nullptr;
    VwLocalUp(files.host.dataFile(), &reader, instance);
    switch (host) {
        case Host::Null: rbbench::RegisterNullHost(instance); break;
        case Host::BreaksOnly: rbbench::RegisterBreaksOnlyHost(instance); break;
        case Host::Counting: rbbench::RegisterCountingHost(instance, *counts); break;
    }
    OpenInfoRecord info;
    if (VwStreamOpen(reader, VW_FILE_TYPE_RBASE_5000, kDataName, &info, instance) ==
        VW_OPEN_OK) {
        for (uint32_t t = 0; t < tables; ++t) {
            VwStreamSection(reader, instance);
            VwStreamRead(reader, instance);
        }
        VwStreamClose(reader, instance);
    }
    HostFile *file = nullptr;
    VwLocalDown(reader, &file);
    VwFreeProc(instance);
}

ShapeDatabase Generate(const ShapeRecipe &recipe) {
    // A folder of its own in the system's temporary folder (TMPDIR, else /tmp).
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::string pattern = (temporary / "rbfilter-bench-XXXXXX").string();
    const char *dir = mkdtemp(pattern.data());
    if (dir == nullptr) return {};
    rbmake::GenerateOptions options;
    options.shape = recipe.shape;
    options.records = recipe.records;
    options.tableSize = kTableSize;
    options.seed = recipe.seed;
    options.name = "BENCH";
    const rbmake::GenerateSummary summary = rbmake::Generate(options, dir);
    ShapeDatabase database;
    database.files = std::make_unique<rbbench::MemoryDatabase>(
        ReadWholeFile(std::filesystem::path(dir) / rbmake::SchemaFileName("BENCH")),
        ReadWholeFile(std::filesystem::path(dir) / rbmake::DataFileName("BENCH")),
        kSchemaName);
    std::filesystem::remove_all(dir);
    database.tables = summary.tables;
    StreamOnce(*database.files, database.tables, Host::Counting, &database.counts);
    return database;
}

const ShapeDatabase &DatabaseOf(const ShapeRecipe &recipe) {
    static std::map<rbmake::Shape, ShapeDatabase> cache;
    auto found = cache.find(recipe.shape);
    if (found == cache.end()) found = cache.emplace(recipe.shape, Generate(recipe)).first;
    return found->second;
}

// Sets option 112 to `kilobytes`, or forgets it for 0 (the reader's default, 2 KiB).
void SetReaderBufferOption(uint32_t kilobytes) {
    if (kilobytes == 0) UTSetGlobalOption(UT_OPTION_READER_BUFFER_KB, nullptr, 0);
    else UTSetGlobalOption(UT_OPTION_READER_BUFFER_KB, &kilobytes, sizeof kilobytes);
}

void MeasureStream(benchmark::State &state, const ShapeRecipe &recipe, Host host) {
    const ShapeDatabase &database = DatabaseOf(recipe);
    if (database.files == nullptr) return state.SkipWithError("no temporary folder");
    if (database.counts.records != recipe.records ||
        database.counts.lastBreak != SO_BREAK_SECTION_LAST)
        return state.SkipWithError("the generated database did not stream to its end");
    SetReaderBufferOption(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) StreamOnce(*database.files, database.tables, host);
    SetReaderBufferOption(0);
    rbbench::SetRate(state, "B/s", database.files->dataBytes.size());
    rbbench::SetRate(state, "records/s", database.counts.records);
    rbbench::SetRate(state, "cells/s", database.counts.cells);
}

void BM_Stream(benchmark::State &state, ShapeRecipe recipe) {
    MeasureStream(state, recipe, Host::Null);
}

void BM_StreamBreaksOnly(benchmark::State &state, ShapeRecipe recipe) {
    MeasureStream(state, recipe, Host::BreaksOnly);
}

void BufferOptions(benchmark::internal::Benchmark *bench) {
    bench->ArgName("option112_kb")->Arg(0)->Arg(1024)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Stream, numeric, ShapeRecipe{rbmake::Shape::Numeric, 400000, 11})
    ->Apply(BufferOptions);
BENCHMARK_CAPTURE(BM_Stream, text, ShapeRecipe{rbmake::Shape::Text, 30000, 12})
    ->Apply(BufferOptions);
BENCHMARK_CAPTURE(BM_Stream, mixed, ShapeRecipe{rbmake::Shape::Mixed, 100000, 13})
    ->Apply(BufferOptions);
BENCHMARK_CAPTURE(BM_StreamBreaksOnly, mixed, ShapeRecipe{rbmake::Shape::Mixed, 100000, 13})
    ->Apply(BufferOptions);

}  // namespace
