// The reader's bulk fetches (ReaderGetBytes, ReaderSkipBytes, ReaderGetSigned) against
// byte-at-a-time fetching: the same bytes, positions and host calls for every buffer size,
// across buffer boundaries and short host reads; at the end of the file a run asks once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "io/reader.h"
#include "memory_file.h"

namespace {

using rbtest::MemoryFileSystem;

enum class Op { Get, Skip, Signed2, Signed4, Seek };

struct Step {
    Op op;
    uint32_t count;  // bytes, or the target of a seek
};

// Crosses every buffer size's boundaries, seeks back into the buffer, and runs past the
// end of the 100-byte file.
const Step kScript[] = {
    {Op::Get, 3},     {Op::Skip, 5},    {Op::Get, 40},    {Op::Seek, 10},
    {Op::Signed4, 4}, {Op::Get, 31},    {Op::Skip, 31},   {Op::Signed2, 2},
    {Op::Signed4, 4}, {Op::Get, 70},    {Op::Skip, 3},    {Op::Signed4, 4},
    {Op::Get, 2},
};

constexpr size_t kFileSize = 100;

struct Outcome {
    std::vector<int> values;       // every byte fetched, -1 past the end for signed fetches
    std::vector<uint32_t> tells;   // ReaderTell after each step
    std::vector<std::string> log;  // host calls
};

void Bulk(VwReader *reader, const Step &step, std::vector<int> &values) {
    switch (step.op) {
        case Op::Get: {
            std::vector<uint8_t> bytes(step.count);
            rbfilter::ReaderGetBytes(reader, bytes.data(), step.count);
            values.insert(values.end(), bytes.begin(), bytes.end());
            break;
        }
        case Op::Skip: rbfilter::ReaderSkipBytes(reader, step.count); break;
        case Op::Signed2: {
            int16_t out[2];
            rbfilter::ReaderGetSigned(reader, out);
            values.insert(values.end(), out, out + 2);
            break;
        }
        case Op::Signed4: {
            int16_t out[4];
            rbfilter::ReaderGetSigned(reader, out);
            values.insert(values.end(), out, out + 4);
            break;
        }
        case Op::Seek: rbfilter::ReaderSeek(reader, step.count); break;
    }
}

// Byte-at-a-time fetching as the bulk fetches promise it: once a fetch of a run meets the end,
// the rest of the run is the end without asking the host again.
void Bytewise(VwReader *reader, const Step &step, std::vector<int> &values) {
    if (step.op == Op::Seek) return rbfilter::ReaderSeek(reader, step.count);
    bool ended = false;
    for (uint32_t i = 0; i < step.count; ++i) {
        const uint16_t fetched = ended ? rbfilter::kReaderEnd : rbfilter::ReaderGetByte(reader);
        ended = fetched == rbfilter::kReaderEnd;
        if (step.op == Op::Get) values.push_back(fetched & 0xFF);
        else if (step.op != Op::Skip) values.push_back(static_cast<int16_t>(fetched));
    }
}

using Stepper = void (*)(VwReader *, const Step &, std::vector<int> &);

// Runs the script over the file at `path` with a reader of `capacity` bytes.
Outcome RunScript(MemoryFileSystem &files, const char *path, uint32_t capacity, Stepper stepper) {
    Outcome run;
    VwReader *reader = rbfilter::ReaderCreateWithCapacity(files.Open(path).host(), capacity);
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr) return run;
    files.ClearLog();
    for (const Step &step : kScript) {
        stepper(reader, step, run.values);
        run.tells.push_back(rbfilter::ReaderTell(reader));
    }
    run.log = files.Log();
    rbfilter::ReaderFree(reader);
    return run;
}

class ReaderBulkTest : public testing::TestWithParam<std::tuple<uint32_t, uint32_t>> {};

TEST_P(ReaderBulkTest, MakesTheSameHostCallsAsByteAtATime) {
    const auto [capacity, maxReadBytes] = GetParam();
    std::vector<uint8_t> bytes(kFileSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xF0 + i * 37);
    MemoryFileSystem files;
    files.Add("BULK", bytes, "data");
    files.Add("BYTEWISE", bytes, "data");
    files.FaultsOf("BULK").maxReadBytes = maxReadBytes;
    files.FaultsOf("BYTEWISE").maxReadBytes = maxReadBytes;

    const Outcome bulk = RunScript(files, "BULK", capacity, Bulk);
    const Outcome bytewise = RunScript(files, "BYTEWISE", capacity, Bytewise);
    EXPECT_EQ(bulk.values, bytewise.values);
    EXPECT_EQ(bulk.tells, bytewise.tells);
    EXPECT_EQ(bulk.log, bytewise.log);
    ASSERT_FALSE(bytewise.tells.empty());
    EXPECT_EQ(bytewise.tells.back(), kFileSize) << "the script must run past the end";
    EXPECT_THAT(bytewise.values, testing::Contains(-1)) << "a signed fetch past the end";
}

INSTANTIATE_TEST_SUITE_P(
    BufferSizes, ReaderBulkTest,
    testing::Combine(testing::Values(1u, 2u, 31u, 2048u), testing::Values(0u, 7u)),
    [](const testing::TestParamInfo<std::tuple<uint32_t, uint32_t>> &row) {
        const uint32_t shortReads = std::get<1>(row.param);
        return "Buffer" + std::to_string(std::get<0>(row.param)) +
               (shortReads ? "Reads" + std::to_string(shortReads) : "");
    });

// A run claimed far past the end of a small file costs one refill, not one per byte.
TEST(ReaderBulkEnd, ARunPastTheEndAsksTheHostOnce) {
    MemoryFileSystem files;
    files.Add("SMALL", std::vector<uint8_t>(10, 0x41), "data");
    VwReader *reader = rbfilter::ReaderCreateWithCapacity(files.Open("SMALL").host(), 4);
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> bytes(32767);
    rbfilter::ReaderGetBytes(reader, bytes.data(), 8);
    files.ClearLog();
    rbfilter::ReaderGetBytes(reader, bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(files.Count("read"), 2u) << files.LogText();  // the last 2 bytes, then the end
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(bytes[1], 0x41);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes.back(), 0xFF);
    files.ClearLog();
    rbfilter::ReaderSkipBytes(reader, 32767);
    EXPECT_EQ(files.Count("read"), 1u) << files.LogText();
    rbfilter::ReaderFree(reader);
}

}  // namespace
