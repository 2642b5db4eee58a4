// The reader's fetch loop: every byte of an 8 MiB memory file fetched one at a time, skipped,
// or taken in 128-byte runs (the text decoders' bulk fetch), with the default 2 KiB buffer
// and a 1 MiB one. The per_byte counter is the time per byte fetched.
#include <benchmark/benchmark.h>

#include <random>

#include "bench_counters.h"
#include "io/reader.h"
#include "memory_host.h"

namespace {

constexpr uint32_t kFileBytes = 8u << 20;
constexpr uint32_t kRunBytes = 128;

const std::vector<uint8_t> &FileBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out(kFileBytes);
        std::mt19937 random(112);
        for (uint8_t &byte : out) byte = static_cast<uint8_t>(random());
        return out;
    }();
    return bytes;
}

// Runs `pass` over the whole file once per iteration, from position 0, with a reader of
// state.range(0) buffer bytes.
template <typename Pass>
void MeasurePasses(benchmark::State &state, Pass pass) {
    const std::vector<uint8_t> &bytes = FileBytes();
    rbtest::MemoryHost file(bytes.data(), bytes.size(), nullptr, 0, "");
    VwReader *reader =
        rbfilter::ReaderCreateWithCapacity(file.dataFile(), static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        rbfilter::ReaderSeek(reader, 0);
        pass(reader);
    }
    rbfilter::ReaderFree(reader);
    rbbench::SetPerUnit(state, "per_byte", kFileBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}

void BM_ReaderGetByte(benchmark::State &state) {
    MeasurePasses(state, [](VwReader *reader) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kFileBytes; ++i) sum += rbfilter::ReaderGetByte(reader);
        benchmark::DoNotOptimize(sum);
    });
}

void BM_ReaderSkipByte(benchmark::State &state) {
    MeasurePasses(state, [](VwReader *reader) {
        for (uint32_t i = 0; i < kFileBytes; ++i) rbfilter::ReaderSkipByte(reader);
        benchmark::ClobberMemory();
    });
}

void BM_ReaderGetBytes128(benchmark::State &state) {
    MeasurePasses(state, [](VwReader *reader) {
        uint8_t run[kRunBytes];
        for (uint32_t i = 0; i < kFileBytes; i += kRunBytes) {
            rbfilter::ReaderGetBytes(reader, run, kRunBytes);
            benchmark::DoNotOptimize(run);
        }
    });
}

void BufferSizes(benchmark::internal::Benchmark *bench) {
    bench->ArgName("buffer")->Arg(2048)->Arg(1 << 20);
}

BENCHMARK(BM_ReaderGetByte)->Apply(BufferSizes);
BENCHMARK(BM_ReaderSkipByte)->Apply(BufferSizes);
BENCHMARK(BM_ReaderGetBytes128)->Apply(BufferSizes);

}  // namespace
