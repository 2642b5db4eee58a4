// The reader's host calls: what each fill, seek and fetch asks of the host, the end of the
// file, the buffer size from option 112, the choice of 32- or 64-bit positions, positions
// of 2 GiB and more, and failed host operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "global_option.h"
#include "io/reader.h"
#include "memory_file.h"

namespace {

using rbfilter::kReaderEnd;
using rbfilter::ReaderGetByte;
using rbfilter::ReaderSeek;
using rbfilter::ReaderTell;
using rbtest::MemoryFile;
using rbtest::MemoryFileSystem;
using testing::ElementsAre;
using testing::ElementsAreArray;
using Log = std::vector<std::string>;

constexpr uint32_t kDefaultBytes = 2048;

// Multiplying by 7 makes neighbouring bytes differ, but the low bits alone repeat every 256 bytes.
// The two shifted terms set positions apart that agree in their low bits: byte 0 is 3 and byte
// 2^32 is 3 + 22 + 5 = 30, so a position cut to 32 bits shows in the value fetched.
uint8_t PatternAt(uint64_t position) {
    return static_cast<uint8_t>(position * 7 + 3 + (position >> 31) * 11 + (position >> 32) * 5);
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = PatternAt(i);
    return bytes;
}

// The calls of one fill when the host already stands where the buffer begins.
Log Fill(uint64_t at, uint32_t capacity, uint32_t delivered, const std::string &bits = "64") {
    // No seek stands between tell and read, because the fill leaves it out when the host is
    // already in place; tests with the host elsewhere write the four calls out. The read asks for
    // the full capacity even when fewer bytes remain, as in Fill(4096, 2048, 904).
    return {"info(data,24)=0", "tell" + bits + "(data)=0:" + std::to_string(at),
            "read(data," + std::to_string(capacity) + ")=0:" + std::to_string(delivered)};
}

Log operator+(Log a, const Log &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Frees the reader when a test ends, including when a failed ASSERT leaves it early. The host's
// file is not closed here, since ReaderFree hands it back open.
class OwnedReader {
public:
    explicit OwnedReader(VwReader *reader) : reader_(reader) {}
    ~OwnedReader() {
        if (reader_ != nullptr) rbfilter::ReaderFree(reader_);
    }
    OwnedReader(const OwnedReader &) = delete;
    OwnedReader &operator=(const OwnedReader &) = delete;
    VwReader *get() const { return reader_; }

private:
    VwReader *reader_;
};

// A reader (option 112 unanswered: 2048 bytes) over the file "DATA", labelled data.
class ReaderTest : public testing::Test {
protected:
    // Has to come before reader() and faults() are used, since both depend on what Open sets.
    // Creating the reader makes no logged call, so faults set afterwards still catch the first
    // fill.
    void Use(std::vector<uint8_t> bytes) {
        files_.Add("DATA", std::move(bytes), "data");
        Open();
    }
    void UseVirtual(uint64_t size) {
        files_.AddVirtual("DATA", size, PatternAt, "data");
        Open();
    }
    void Open() {
        file_ = &files_.Open("DATA");
        reader_.emplace(rbfilter::ReaderCreate(file_->host()));
        ASSERT_NE(reader(), nullptr);
    }
    VwReader *reader() const { return reader_->get(); }
    rbtest::Faults &faults() { return file_->faults(); }
    // A refill happens at the fetch after the last buffered byte, so Skip(2048) from 0 uses up the
    // first buffer and leaves the second fill to the next fetch.
    void Skip(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) ReaderGetByte(reader());
    }

    // Declared before reader_ and so destroyed after it: the reader goes first, while the file it
    // was created on still exists.
    MemoryFileSystem files_;
    MemoryFile *file_ = nullptr;
    std::optional<OwnedReader> reader_;
};

// 5000 bytes are 2048 + 2048 + 904. The short third read is not taken for the end; that takes a
// fourth fill at 5000 that delivers 0 bytes.
TEST_F(ReaderTest, SequentialReadingCostsOneInfoTellAndReadPerBuffer) {
    Use(Pattern(5000));
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(ReaderGetByte(reader()), PatternAt(i)) << i;
    EXPECT_EQ(ReaderGetByte(reader()), kReaderEnd);
    EXPECT_THAT(files_.Log(), ElementsAreArray(Fill(0, 2048, 2048) + Fill(2048, 2048, 2048) +
                                               Fill(4096, 2048, 904) + Fill(5000, 2048, 0)));
}

TEST_F(ReaderTest, ShortReadsRefillWhereTheLastReadEnded) {
    Use(Pattern(100));
    faults().maxReadBytes = 31;
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(ReaderGetByte(reader()), PatternAt(i)) << i;
    EXPECT_EQ(ReaderGetByte(reader()), kReaderEnd);
    EXPECT_THAT(files_.Log(),
                ElementsAreArray(Fill(0, 2048, 31) + Fill(31, 2048, 31) + Fill(62, 2048, 31) +
                                 Fill(93, 2048, 7) + Fill(100, 2048, 0)));
}

// Before the first fetch the reader's position is 0 without asking the host. The fill then
// compares the host's 1234 with the 0 it needs and puts a seek between tell and read.
TEST_F(ReaderTest, FirstFillReadsFromZeroWhereverTheHostStood) {
    Use(Pattern(5000));
    file_->MoveTo(1234);
    EXPECT_EQ(ReaderTell(reader()), 0u);
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(0));
    EXPECT_THAT(files_.Log(), ElementsAre("info(data,24)=0", "tell64(data)=0:1234",
                                          "seek64(data,0)=0", "read(data,2048)=0:2048"));
    EXPECT_EQ(ReaderTell(reader()), 1u);
}

// The 3-byte file: the bytes, then the end at every further fetch, each asking the host.
TEST_F(ReaderTest, ThreeByteFileEndsAfterItsThirdByte) {
    // The 0xFF in the file must come back as a byte and not as the end, which is why a fetch gives
    // 16 bits.
    Use({0x41, 0x00, 0xFF});
    EXPECT_EQ(ReaderGetByte(reader()), 0x41);
    EXPECT_EQ(ReaderGetByte(reader()), 0x00);
    EXPECT_EQ(ReaderGetByte(reader()), 0xFF);
    EXPECT_EQ(ReaderTell(reader()), 3u);
    EXPECT_EQ(ReaderGetByte(reader()), kReaderEnd);
    EXPECT_EQ(ReaderTell(reader()), 3u);
    EXPECT_THAT(files_.Log(), ElementsAreArray(Fill(0, 2048, 3) + Fill(3, 2048, 0)));

    files_.ClearLog();
    EXPECT_EQ(ReaderGetByte(reader()), kReaderEnd);
    // A skip at the end asks the host just as a fetch does, and neither moves the position past 3.
    rbfilter::ReaderSkipByte(reader());
    EXPECT_EQ(ReaderTell(reader()), 3u);
    EXPECT_THAT(files_.Log(), ElementsAreArray(Fill(3, 2048, 0) + Fill(3, 2048, 0)));

    files_.ClearLog();
    file_->MoveTo(0);
    EXPECT_EQ(ReaderGetByte(reader()), kReaderEnd);
    EXPECT_THAT(files_.Log(), ElementsAre("info(data,24)=0", "tell64(data)=0:0",
                                          "seek64(data,3)=0", "read(data,2048)=0:0"));
}

struct SeekCase {
    const char *name;
    uint32_t target;
    Log seekCalls;    // made by ReaderSeek
    Log fetchCalls;   // made by the fetch after it
    uint16_t fetched;
    uint32_t tellAfter;
};

class ReaderSeekTest : public ReaderTest, public testing::WithParamInterface<SeekCase> {};

// The buffer holds bytes 0 to 2047 and ten of them were fetched.
TEST_P(ReaderSeekTest, CallsTheHostOnlyOutsideTheBuffer) {
    const SeekCase &c = GetParam();
    Use(Pattern(5000));
    Skip(10);
    files_.ClearLog();
    ReaderSeek(reader(), c.target);
    EXPECT_THAT(files_.Log(), ElementsAreArray(c.seekCalls));
    files_.ClearLog();
    EXPECT_EQ(ReaderGetByte(reader()), c.fetched);
    EXPECT_THAT(files_.Log(), ElementsAreArray(c.fetchCalls));
    EXPECT_EQ(ReaderTell(reader()), c.tellAfter);
}

// Byte 2047 is the last one in the buffer. 2048 already goes to the host, although the host stands
// there after the first fill. 6000 lies past the end: the seek is accepted, the fetch gives the
// end and the position stays 6000.
INSTANTIATE_TEST_SUITE_P(
    Targets, ReaderSeekTest,
    testing::Values(
        SeekCase{"Start", 0, {}, {}, PatternAt(0), 1},
        SeekCase{"Inside", 100, {}, {}, PatternAt(100), 101},
        SeekCase{"LastBuffered", 2047, {}, {}, PatternAt(2047), 2048},
        SeekCase{"EndOfBuffer", 2048, {"seek(data,2048)=0"}, Fill(2048, 2048, 2048),
                 PatternAt(2048), 2049},
        SeekCase{"LastByte", 4999, {"seek(data,4999)=0"}, Fill(4999, 2048, 1), PatternAt(4999),
                 5000},
        SeekCase{"PastTheEnd", 6000, {"seek(data,6000)=0"}, Fill(6000, 2048, 0), kReaderEnd,
                 6000}),
    [](const testing::TestParamInfo<SeekCase> &row) { return row.param.name; });

// After the fetch at 3000 the buffer holds bytes 3000 to 4999, so 2999 misses it by one. The new
// buffer begins at 2999 itself and gets 5000 - 2999 = 2001 bytes.
TEST_F(ReaderTest, SeekBeforeTheBufferTakesTheHostPath) {
    Use(Pattern(5000));
    ReaderSeek(reader(), 3000);
    ReaderGetByte(reader());
    files_.ClearLog();
    ReaderSeek(reader(), 2999);
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(2999));
    EXPECT_THAT(files_.Log(), ElementsAreArray(Log{"seek(data,2999)=0"} + Fill(2999, 2048, 2001)));
}

// The seek of ReaderSeek is not tested; the fill finds the host elsewhere and seeks again.
TEST_F(ReaderTest, FailedSeekIsRepeatedByTheNextFill) {
    Use(Pattern(5000));
    ReaderGetByte(reader());
    faults().seeks = rbtest::Failing::Every();
    files_.ClearLog();
    ReaderSeek(reader(), 3000);
    // The host still stands at 2048, where the first fill left it, so the fill tries its own seek
    // to 3000. That fails as well and no read is made, since it would deliver bytes of the wrong
    // place.
    EXPECT_EQ(ReaderGetByte(reader()), kReaderEnd);
    EXPECT_THAT(files_.Log(), ElementsAre("seek(data,3000)=1", "info(data,24)=0",
                                          "tell64(data)=0:2048", "seek64(data,3000)=1"));
    faults().seeks = {};
    files_.ClearLog();
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(3000));
    EXPECT_THAT(files_.Log(), ElementsAre("info(data,24)=0", "tell64(data)=0:2048",
                                          "seek64(data,3000)=0", "read(data,2048)=0:2000"));
}

// spoil gets the file as well as the faults because a failing seek does nothing by itself: the
// host must also stand away from where the fill wants to read.
struct FailureCase {
    const char *name;
    void (*spoil)(rbtest::Faults &how, MemoryFile &file);
    Log failingFill;
};

class ReaderFailureTest : public ReaderTest, public testing::WithParamInterface<FailureCase> {};

// A failed read or seek in a fill is the end; the next fetch asks the host again.
TEST_P(ReaderFailureTest, FailedFillIsTheEndAndTheNextFetchAsksAgain) {
    const FailureCase &c = GetParam();
    Use(Pattern(5000));
    rbtest::Faults healthy = faults();
    c.spoil(faults(), *file_);
    EXPECT_EQ(ReaderGetByte(reader()), kReaderEnd);
    EXPECT_EQ(ReaderTell(reader()), 0u);
    EXPECT_THAT(files_.Log(), ElementsAreArray(c.failingFill));
    // Mends the host but does not reset the reader: a failed fill leaves nothing behind that would
    // block the next one.
    faults() = healthy;
    file_->MoveTo(0);
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(0));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReaderFailureTest,
    testing::Values(
        FailureCase{"FirstRead",
                    [](rbtest::Faults &how, MemoryFile &) { how.reads = rbtest::Failing::Call(1); },
                    {"info(data,24)=0", "tell64(data)=0:0", "read(data,2048)=1:0"}},
        FailureCase{"EveryRead",
                    [](rbtest::Faults &how, MemoryFile &) { how.reads = rbtest::Failing::Every(); },
                    {"info(data,24)=0", "tell64(data)=0:0", "read(data,2048)=1:0"}},
        FailureCase{"Seek",
                    [](rbtest::Faults &how, MemoryFile &file) {
                        how.seeks = rbtest::Failing::Every();
                        file.MoveTo(50);
                    },
                    {"info(data,24)=0", "tell64(data)=0:50", "seek64(data,0)=1"}}),
    [](const testing::TestParamInfo<FailureCase> &row) { return row.param.name; });

TEST_F(ReaderTest, FailedReadInTheMiddleEndsThereUntilTheNextFetch) {
    Use(Pattern(5000));
    // The first read fills bytes 0 to 2047 and the second fails. The position stays at 2048, so
    // the next fetch repeats the fill there and loses no byte.
    faults().reads = rbtest::Failing::Call(2);
    Skip(2048);
    EXPECT_EQ(ReaderGetByte(reader()), kReaderEnd);
    EXPECT_EQ(ReaderTell(reader()), 2048u);
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(2048));
    EXPECT_THAT(files_.Log(), ElementsAreArray(Fill(0, 2048, 2048) +
                                               Log{"info(data,24)=0", "tell64(data)=0:2048",
                                                   "read(data,2048)=1:0"} +
                                               Fill(2048, 2048, 2048)));
}

// An info answer of 0 together with both 64-bit operations selects them; an answer of 1 or -1, or
// one operation missing, puts the whole fill on the 32-bit pair.
struct PositionsCase {
    const char *name;
    int32_t infoResult;
    bool hasSeek64;
    bool hasTell64;
    bool uses64;
};

class ReaderPositionsTest : public ReaderTest,
                            public testing::WithParamInterface<PositionsCase> {};

TEST_P(ReaderPositionsTest, UsesSixtyFourBitOperationsOnlyWhenAllAgree) {
    const PositionsCase &c = GetParam();
    Use(Pattern(5000));
    faults().pos64Info = c.infoResult;
    faults().hasSeek64 = c.hasSeek64;
    faults().hasTell64 = c.hasTell64;
    const std::string bits = c.uses64 ? "64" : "";
    const std::string info = "info(data,24)=" + std::to_string(c.infoResult);
    // Standing at 10 makes the first fill seek, so the log shows the width of the seek as well as
    // of the tell. The seek to 3000 is the plain one in each case, as it comes from ReaderSeek and
    // not from a fill.
    file_->MoveTo(10);
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(0));
    ReaderSeek(reader(), 3000);
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(3000));
    EXPECT_THAT(files_.Log(),
                ElementsAre(info, "tell" + bits + "(data)=0:10", "seek" + bits + "(data,0)=0",
                            "read(data,2048)=0:2048", "seek(data,3000)=0", info,
                            "tell" + bits + "(data)=0:3000", "read(data,2048)=0:2000"));
}

INSTANTIATE_TEST_SUITE_P(Hosts, ReaderPositionsTest,
                         testing::Values(PositionsCase{"All64", 0, true, true, true},
                                         PositionsCase{"InfoOne", 1, true, true, false},
                                         PositionsCase{"InfoMinusOne", -1, true, true, false},
                                         PositionsCase{"NoSeek64", 0, false, true, false},
                                         PositionsCase{"NoTell64", 0, true, false, false},
                                         PositionsCase{"Neither", 0, false, false, false}),
                         [](const testing::TestParamInfo<PositionsCase> &row) {
                             return row.param.name;
                         });

// Three fills, each with its own info call. The answer 1 is in force for the one at 2048 alone;
// the fetch there and 2047 skipped bytes use that buffer up, and the fill at 4096 uses 64 bits
// again.
TEST_F(ReaderTest, PositionOperationsAreChosenAtEveryFill) {
    Use(Pattern(5000));
    Skip(2048);
    faults().pos64Info = 1;
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(2048));
    faults().pos64Info = 0;
    Skip(2047);
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(4096));
    EXPECT_THAT(files_.Log(), ElementsAreArray(Fill(0, 2048, 2048) +
                                               Log{"info(data,24)=1", "tell(data)=0:2048",
                                                   "read(data,2048)=0:2048"} +
                                               Fill(4096, 2048, 904)));
}

constexpr uint64_t kFourGiB = uint64_t{1} << 32;
// 2^31 + 16, or 2147483664: it fits in 32 unsigned bits but would be negative in 32 signed ones.
constexpr uint32_t kBeyondTwoGiB = 0x80000010u;

// Positions of 2^31 and more go to the host unsigned and stay unsigned in the buffer test.
TEST_F(ReaderTest, PositionsFromTwoGiBAreNeverSignExtended) {
    UseVirtual(kFourGiB + 4096);
    ReaderSeek(reader(), kBeyondTwoGiB);
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(kBeyondTwoGiB));
    EXPECT_EQ(ReaderTell(reader()), kBeyondTwoGiB + 1);
    EXPECT_THAT(files_.Log(),
                ElementsAreArray(Log{"seek(data,2147483664)=0"} + Fill(kBeyondTwoGiB, 2048, 2048)));

    files_.ClearLog();
    ReaderSeek(reader(), kBeyondTwoGiB + 0x10);
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(kBeyondTwoGiB + 0x10));
    EXPECT_THAT(files_.Log(), ElementsAre());
}

TEST_F(ReaderTest, ThirtyTwoBitHostReachesPositionsFromTwoGiB) {
    UseVirtual(kFourGiB + 4096);
    // Taking away seek64 alone moves the tell to 32 bits too, as the empty last argument of Fill
    // expects. The position still arrives as 2147483664 and not as a negative number.
    faults().hasSeek64 = false;
    ReaderSeek(reader(), kBeyondTwoGiB);
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(kBeyondTwoGiB));
    EXPECT_THAT(files_.Log(), ElementsAreArray(Log{"seek(data,2147483664)=0"} +
                                               Fill(kBeyondTwoGiB, 2048, 2048, "")));
}

// With 64-bit positions a buffer may begin at 4 GiB; ReaderTell keeps the low 32 bits.
TEST_F(ReaderTest, SixtyFourBitHostReadsOnPastFourGiB) {
    UseVirtual(kFourGiB + 4096);
    // 2^32 - 2048 is the start of the last full buffer below 4 GiB and still fits in 32 bits.
    // Reading it to the end is how the test gets to byte 2^32, where the position 2^32 + 1 after
    // one fetch is told as 1.
    const uint32_t lastBuffer = static_cast<uint32_t>(kFourGiB - 2048);
    ReaderSeek(reader(), lastBuffer);
    Skip(2048);
    files_.ClearLog();
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(kFourGiB));
    EXPECT_EQ(ReaderTell(reader()), 1u);
    EXPECT_THAT(files_.Log(), ElementsAreArray(Fill(kFourGiB, 2048, 2048)));
}

// A 32-bit host cannot stand beyond 4 GiB: the fill sends it to the low 32 bits.
TEST_F(ReaderTest, ThirtyTwoBitHostPastFourGiBIsSentToTheLow32Bits) {
    UseVirtual(kFourGiB + 4096);
    faults().hasTell64 = false;
    ReaderSeek(reader(), static_cast<uint32_t>(kFourGiB - 2048));
    Skip(2048);
    files_.ClearLog();
    // The host tells 0, the low half of 2^32, which does not match the full position the reader
    // wants. It is sent to 0 and the fetch gives the file's first byte, 3, where the 64-bit host
    // gives 30.
    EXPECT_EQ(ReaderGetByte(reader()), PatternAt(0));
    EXPECT_THAT(files_.Log(), ElementsAre("info(data,24)=0", "tell(data)=0:0", "seek(data,0)=0",
                                          "read(data,2048)=0:2048"));
}

struct OptionCase {
    const char *name;
    std::vector<uint8_t> option;  // empty: not answered
    uint32_t capacity;
};

class ReaderBufferSizeTest : public ReaderTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(ReaderBufferSizeTest, ComesFromOption112) {
    const OptionCase &c = GetParam();
    // The option must be set before Use, because ReaderCreate settles the capacity. The optional
    // holds it until the test ends and stays empty for the unanswered case.
    std::optional<rbtest::ScopedGlobalOption> option;
    if (!c.option.empty())
        option.emplace(UT_OPTION_READER_BUFFER_KB, c.option.data(),
                       static_cast<uint32_t>(c.option.size()));
    Use({7});
    EXPECT_EQ(reader()->capacity, c.capacity);
    EXPECT_EQ(ReaderGetByte(reader()), 7);
    EXPECT_THAT(files_.LogOf("read"),
                ElementsAre("read(data," + std::to_string(c.capacity) + ")=0:1"));
}

constexpr uint32_t kMaxBytes = rbfilter::kMaxBufferKilobytes * 1024;

// Answers are little-endian kilobytes, and bytes missing from a short one count as 0. 0x00400001
// kilobytes times 1024 is 2^32 + 1024, which 32 bits would keep as 1024; the expected maximum
// shows that the limit is applied before that can happen.
INSTANTIATE_TEST_SUITE_P(
    Options, ReaderBufferSizeTest,
    testing::Values(OptionCase{"Unanswered", {}, kDefaultBytes},
                    OptionCase{"Eight", {8, 0, 0, 0}, 8192},
                    OptionCase{"One", {1, 0, 0, 0}, 1024},
                    OptionCase{"ZeroMeansDefault", {0, 0, 0, 0}, kDefaultBytes},
                    OptionCase{"ShortAnswer", {8, 0}, 8192},
                    OptionCase{"AtTheCap", {0x00, 0x40, 0, 0}, kMaxBytes},
                    OptionCase{"AboveTheCap", {0x01, 0x40, 0, 0}, kMaxBytes},
                    OptionCase{"WouldWrapTo1024", {0x01, 0x00, 0x40, 0x00}, kMaxBytes},
                    OptionCase{"Huge", {0xFF, 0xFF, 0xFF, 0xFF}, kMaxBytes}),
    [](const testing::TestParamInfo<OptionCase> &row) { return row.param.name; });

TEST(ReaderFree, GivesBackTheFileStillOpen) {
    MemoryFileSystem files;
    files.Add("DATA", Pattern(10), "data");
    MemoryFile &file = files.Open("DATA");
    VwReader *reader = rbfilter::ReaderCreate(file.host());
    ASSERT_NE(reader, nullptr);
    ReaderGetByte(reader);
    files.ClearLog();
    // ReaderFree returns the host's file without making a call on it; closing stays with the
    // caller.
    EXPECT_EQ(rbfilter::ReaderFree(reader), file.host());
    EXPECT_TRUE(file.isOpen());
    EXPECT_THAT(files.Log(), ElementsAre());
}

TEST(ReaderHeap, CreateTakesTwoBlocksAndFreeReturnsThem) {
    MemoryFileSystem files;
    files.Add("DATA", {1}, "data");
    MemoryFile &file = files.Open("DATA");
    rbtest::AllocationCounter creating;
    VwReader *reader = rbfilter::ReaderCreate(file.host());
    creating.Stop();
    ASSERT_NE(reader, nullptr);
    // One block is the reader, the other its buffer. Total takes in releases too, so 2 here means
    // that nothing was given back on the way.
    EXPECT_EQ(creating.Calls().Total(), 2u);
    rbtest::AllocationCounter freeing;
    rbfilter::ReaderFree(reader);
    freeing.Stop();
    EXPECT_EQ(freeing.Calls().releases, 2u);
    EXPECT_EQ(freeing.Calls().Total(), 2u);
}

// No memory for the reader, or for its buffer: no reader, and nothing kept from the heap.
TEST(ReaderHeap, CreateGivesNoneWhenTheHeapRefuses) {
    MemoryFileSystem files;
    files.Add("DATA", {1}, "data");
    MemoryFile &file = files.Open("DATA");
    // With the first allocation refused there is 1 allocation and no release; with the second
    // refused the reader's block was already taken, so 2 are counted and 1 is released. The
    // refused one counts as an allocation.
    for (uint64_t failing : {1u, 2u}) {
        rbtest::AllocationCounter counter;
        counter.FailAllocation(failing);
        VwReader *reader = rbfilter::ReaderCreate(file.host());
        counter.Stop();
        EXPECT_EQ(reader, nullptr) << "allocation " << failing;
        const rbtest::HeapCalls calls = counter.Calls();
        EXPECT_EQ(calls.allocations, failing);
        EXPECT_EQ(calls.releases, failing - 1) << "allocation " << failing;
    }
    EXPECT_THAT(files.Log(), ElementsAre());
}

}  // namespace
