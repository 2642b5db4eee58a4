// The kit itself: the lean memory host fails as its schedule says and finds its schema file,
// memory files answer and log as documented, one schedule gives both the same answers, the
// recording host places cells by their field descriptions and answers breaks from its
// script, the allocation counter counts and fails, the scoped option is forgotten, and
// Stream drives an open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "global_option.h"
#include "host/heap.h"
#include "host/output.h"
#include "io/reader.h"
#include "memory_file.h"
#include "memory_host.h"
#include "recording_host.h"
#include "stream.h"

namespace {

using rbtest::MemoryFile;
using rbtest::MemoryFileSystem;
using rbtest::RecordingHost;
using testing::ElementsAre;

// The operation takes no file of its own: a path open has only the name to go by, and a related
// open finds the asking file inside the HostRelatedName that `name` points to.
int32_t OpenThrough(MemoryFile &file, HostFile **opened, uint32_t kind, const void *name) {
    return file.host()->ops->open(opened, kind, name, HOST_OPEN_FLAGS);
}

// A path open matches the full stored name, so the bare SHOP1.RBF fails although such a file lies
// in the same folder as the data file.
TEST(MemoryFiles, PathOpensFindTheWholePath) {
    MemoryFileSystem files;
    files.Add("C:\\DB\\SHOP2.RBF", {1, 2, 3}, "data");
    files.Add("C:\\DB\\SHOP1.RBF", {4, 5}, "schema");
    MemoryFile &data = files.Open("C:\\DB\\SHOP2.RBF");
    HostFile *schema = nullptr;
    EXPECT_EQ(OpenThrough(data, &schema, HOST_OPEN_PATH, "C:\\DB\\SHOP1.RBF"), 0);
    ASSERT_NE(schema, nullptr);
    HostFile *missing = nullptr;
    EXPECT_EQ(OpenThrough(data, &missing, HOST_OPEN_PATH, "SHOP1.RBF"), 1);
    // The fault belongs to the file being opened, not to `data`, through which the call goes. It
    // takes effect at the next open although the same path was opened before.
    files.FaultsOf("C:\\DB\\SHOP1.RBF").failPathOpen = true;
    EXPECT_EQ(OpenThrough(data, &missing, HOST_OPEN_PATH, "C:\\DB\\SHOP1.RBF"), 1);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(schema->ops->close(schema), 0);
    // The test's own files.Open leaves no entry; the log starts with the first call through the
    // operation table. Failed opens are logged too.
    EXPECT_THAT(files.Log(), ElementsAre("open(1,\"C:\\\\DB\\\\SHOP1.RBF\")=0",
                                         "open(1,\"SHOP1.RBF\")=1",
                                         "open(1,\"C:\\\\DB\\\\SHOP1.RBF\")=1", "close(schema)=0"));
    // OpensOf still counts the schema's successful open after its close, but not the refused one.
    // OpenCount counts what is open now, which is the data file alone.
    EXPECT_EQ(files.OpensOf("C:\\DB\\SHOP1.RBF"), 1);
    EXPECT_EQ(files.OpenCount(), 1);
}

TEST(MemoryFiles, RelatedOpensFindSiblingsInEightOrSixteenBitNames) {
    MemoryFileSystem files;
    // Two files share the bare name SHOP1.RBF in different folders, so the label shows whether the
    // lookup used the folder of the data file.
    files.Add("/db/SHOP2.RBF", {1}, "data");
    files.Add("/db/SHOP1.RBF", {2}, "schema");
    files.Add("/other/SHOP1.RBF", {3}, "elsewhere");
    MemoryFile &data = files.Open("/db/SHOP2.RBF");
    HostFile *opened = nullptr;
    const HostRelatedName narrow{data.host(), "SHOP1.RBF"};
    EXPECT_EQ(OpenThrough(data, &opened, HOST_OPEN_RELATED, &narrow), 0);
    EXPECT_EQ(MemoryFile::From(opened)->label(), "schema");

    // One setting changes two things: info 14 now writes 4, and the names of related opens are
    // read as 16-bit units. The log marks such a name with u.
    data.faults().nameWidth = HOST_NAME_WIDTH_16BIT;
    uint32_t width = 0;
    EXPECT_EQ(data.host()->ops->info(data.host(), HOST_INFO_NAME_WIDTH, &width), 0);
    EXPECT_EQ(width, 4u);
    // The closing 0 has to be written out, as an array of single units gets no terminator by
    // itself.
    const uint16_t wideName[] = {'S', 'H', 'O', 'P', '1', '.', 'R', 'B', 'F', 0};
    const HostRelatedName wide{data.host(), wideName};
    EXPECT_EQ(OpenThrough(data, &opened, HOST_OPEN_RELATED, &wide), 0);
    EXPECT_THAT(files.Log(), ElementsAre("open(9,data,\"SHOP1.RBF\")=0", "info(data,14)=0:4",
                                         "open(9,data,u\"SHOP1.RBF\")=0"));
    EXPECT_EQ(files.OpenCount("/db/SHOP1.RBF"), 2);
    EXPECT_EQ(files.OpenCount("/other/SHOP1.RBF"), 0);
}

TEST(MemoryFiles, OperationsLogTheirArgumentsAndResults) {
    MemoryFileSystem files;
    files.Add("F", {10, 11, 12, 13, 14}, "f");
    MemoryFile &file = files.Open("F");
    HostFile *host = file.host();
    // The limit decides the read below: from position 1 of 5 bytes, 4 are left and 8 are wanted,
    // but 2 are delivered, 11 and 12. Both tells then answer 3.
    file.faults().maxReadBytes = 2;
    uint8_t buffer[8] = {};
    uint32_t count = 0;
    uint32_t at = 0;
    int64_t at64 = 0;
    EXPECT_EQ(host->ops->seek(host, HOST_SEEK_FROM_START, 1), 0);
    EXPECT_EQ(host->ops->read(host, buffer, 8, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(buffer[0], 11);
    EXPECT_EQ(host->ops->tell(host, &at), 0);
    EXPECT_EQ(host->ops->tell64(host, &at64), 0);
    // seek64 follows the same schedule as seek, so this fails the 64-bit call below as well.
    file.faults().seeks = rbtest::Failing::Every();
    EXPECT_EQ(host->ops->seek64(host, HOST_SEEK_FROM_START, 4), 1);
    // Info 24 answers through its result alone and writes nothing, so a null answer pointer is
    // fine here.
    EXPECT_EQ(host->ops->info(host, HOST_INFO_HAS_POS64, nullptr), 0);
    // The setting may change while the file is open: after the next call the operation table holds
    // null for seek64, which a caller has to test before using it.
    file.faults().hasSeek64 = false;
    EXPECT_EQ(host->ops->info(host, 7, nullptr), 1);
    EXPECT_EQ(host->ops->seek64, nullptr);
    EXPECT_EQ(host->ops->close(host), 0);
    // A call after close is refused and marked !closed in the log, so a test can spot a caller
    // that uses a file too late.
    EXPECT_EQ(host->ops->read(host, buffer, 8, &count), 1);
    EXPECT_THAT(files.Log(),
                ElementsAre("seek(f,1)=0", "read(f,8)=0:2", "tell(f)=0:3", "tell64(f)=0:3",
                            "seek64(f,4)=1", "info(f,24)=0", "info(f,7,null)=1", "close(f)=0",
                            "read(f,8)=1 !closed"));
    EXPECT_THAT(files.LogOf("read"), ElementsAre("read(f,8)=0:2", "read(f,8)=1 !closed"));
}

TEST(MemoryFiles, VirtualFilesServePositionsBeyondFourGiB) {
    MemoryFileSystem files;
    const uint64_t size = (uint64_t{1} << 32) + 3;
    // Each byte mixes the high word of its position with the low byte: 2^32 gives 1 and 2^32 + 2
    // gives 1 | 2 = 3. A position cut to 32 bits would give 0 for the first byte, and the read
    // would deliver 8 bytes instead of the last 3.
    files.AddVirtual("BIG", size, [](uint64_t at) { return static_cast<uint8_t>(at >> 32 | at); },
                     "big");
    MemoryFile &file = files.Open("BIG");
    HostFile *host = file.host();
    EXPECT_EQ(host->ops->seek64(host, HOST_SEEK_FROM_START, int64_t{1} << 32), 0);
    uint8_t buffer[8] = {};
    uint32_t count = 0;
    EXPECT_EQ(host->ops->read(host, buffer, 8, &count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[2], 3);
}

// The lean host's schedule: bit k of a mask fails the (k+1)th operation of that kind (or,
// with `after`, the mask starts later), over both files, counted anew after Schedule; `every` fails them all, and reads at a position
// fail as many times as asked; a failed read delivers nothing and a failed seek leaves the
// position.
struct LeanScheduleCase {
    // Also the source of the test's name, so labels have to stay distinct after their spaces
    // become underscores.
    const char *label;
    rbtest::Faults faults;
    std::vector<int32_t> readResults;  // four reads of one byte, from position 0
    uint32_t injected;
};

class LeanHostSchedule : public testing::TestWithParam<LeanScheduleCase> {};

TEST_P(LeanHostSchedule, FailsTheChosenReads) {
    const LeanScheduleCase &c = GetParam();
    const uint8_t bytes[] = {1, 2, 3, 4};
    rbtest::MemoryHost host(bytes, sizeof bytes, nullptr, 0, "", c.faults);
    HostFile *file = host.dataFile();
    std::vector<int32_t> results;
    uint64_t position = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        // Starts at a value no one-byte read delivers, so a successful read that leaves the count
        // unset is caught.
        uint32_t count = 99;
        const int32_t result = file->ops->read(file, &byte, 1, &count);
        results.push_back(result);
        if (result == 0) {
            EXPECT_EQ(count, 1u) << c.label;
            EXPECT_EQ(byte, bytes[position]) << c.label;
            // The expected position moves on success alone. The byte compared after a failure
            // therefore also proves that the failed read did not move the file.
            ++position;
        }
    }
    EXPECT_EQ(results, c.readResults) << c.label;
    EXPECT_EQ(host.injectedFailures(), c.injected) << c.label;
    // Failed reads count as reads too, so the total is 4 whatever the schedule.
    EXPECT_EQ(host.reads(), 4u);
}

// In "mask after two", bit 1 with `after` 2 means call 2 + 1 + 1 = 4. In "twice at 1" the first
// read passes at position 0, the next two fail at position 1, and the fourth passes there because
// both failures are used up. "seeks only" sets the whole seek mask and no read fails, since each
// kind has its own mask and count.
INSTANTIATE_TEST_SUITE_P(
    Masks, LeanHostSchedule,
    testing::Values(
        LeanScheduleCase{"none", {}, {0, 0, 0, 0}, 0},
        LeanScheduleCase{"first", {.reads = {.calls = 0b1}}, {1, 0, 0, 0}, 1},
        LeanScheduleCase{"second and fourth", {.reads = {.calls = 0b1010}}, {0, 1, 0, 1}, 2},
        LeanScheduleCase{"third", {.reads = rbtest::Failing::Call(3)}, {0, 0, 1, 0}, 1},
        LeanScheduleCase{"mask after two", {.reads = {.calls = 0b10, .after = 2}}, {0, 0, 0, 1},
                         1},
        LeanScheduleCase{"every", {.reads = rbtest::Failing::Every()}, {1, 1, 1, 1}, 4},
        LeanScheduleCase{"twice at 1", {.readsAt = 1, .readsAtCount = 2}, {0, 1, 1, 0}, 2},
        LeanScheduleCase{"seeks only", {.seeks = {.calls = ~0ull}}, {0, 0, 0, 0}, 0}),
    [](const testing::TestParamInfo<LeanScheduleCase> &param) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "second and
        // fourth" becomes second_and_fourth.
        std::string name;
        for (const char *c = param.param.label; *c != '\0'; ++c) name += *c == ' ' ? '_' : *c;
        return name;
    });

// Reads stop at maxReadBytes and at the end; the schema file opens by its whole path or, with
// 8- or 16-bit names, by its bare name beside the data file; seeks fail as scheduled.
TEST(LeanHost, ShortReadsOpensBySiblingNameAndScheduledSeeks) {
    const uint8_t data[] = {1, 2, 3, 4, 5};
    const uint8_t schema[] = {9, 8};
    rbtest::Faults faults;
    faults.maxReadBytes = 3;
    // Bit 1 is the second seek: the first one below moves to 1, the second fails, and tell64 still
    // answers 1.
    faults.seeks.calls = 0b10;
    rbtest::MemoryHost host(data, sizeof data, schema, sizeof schema, "C:\\DB\\SHOP1.RBF",
                            faults);
    HostFile *file = host.dataFile();
    uint8_t buffer[8] = {};
    uint32_t count = 0;
    // Of 5 bytes this read gets 3, the limit; the next gets the 2 that are left, so its second
    // byte is the file's last, 5.
    EXPECT_EQ(file->ops->read(file, buffer, 8, &count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(file->ops->read(file, buffer, 8, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(file->ops->seek(file, HOST_SEEK_FROM_START, 1), 0);
    EXPECT_EQ(file->ops->seek(file, HOST_SEEK_FROM_START, 0), 1);
    int64_t at = 0;
    EXPECT_EQ(file->ops->tell64(file, &at), 0);
    EXPECT_EQ(at, 1);

    HostFile *opened = nullptr;
    // A path open wants the whole path given to the host; the bare name works for the related open
    // further down.
    EXPECT_EQ(file->ops->open(&opened, HOST_OPEN_PATH, "SHOP1.RBF", HOST_OPEN_FLAGS), 1);
    EXPECT_EQ(file->ops->open(&opened, HOST_OPEN_PATH, "C:\\DB\\SHOP1.RBF", HOST_OPEN_FLAGS), 0);
    ASSERT_NE(opened, nullptr);
    // The schema has 2 bytes, fewer than the limit of 3, so here the end of the file stops the
    // read.
    EXPECT_EQ(opened->ops->read(opened, buffer, 8, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(host.openSchemaFiles(), 1);
    EXPECT_EQ(opened->ops->close(opened), 0);
    const HostRelatedName narrow{file, "SHOP1.RBF"};
    EXPECT_EQ(file->ops->open(&opened, HOST_OPEN_RELATED, &narrow, HOST_OPEN_FLAGS), 0);
    EXPECT_EQ(opened->ops->close(opened), 0);
    // This counts schema files open at the moment: it was 1 before the first close and is back to
    // 0 after both.
    EXPECT_EQ(host.openSchemaFiles(), 0);
    // The two totals differ by the one read of the schema file, which reads() includes and
    // dataReads() leaves out.
    EXPECT_EQ(host.dataReads(), 2u);
    EXPECT_EQ(host.reads(), 3u);
}

TEST(LeanHost, SixteenBitNamesOpenTheSibling) {
    const uint8_t data[] = {1};
    const uint8_t schema[] = {2};
    rbtest::Faults faults;
    faults.nameWidth = HOST_NAME_WIDTH_16BIT;
    rbtest::MemoryHost host(data, sizeof data, schema, sizeof schema, "/db/SHOP1.RBF", faults);
    HostFile *file = host.dataFile();
    uint32_t width = 0;
    EXPECT_EQ(file->ops->info(file, HOST_INFO_NAME_WIDTH, &width), 0);
    EXPECT_EQ(width, HOST_NAME_WIDTH_16BIT);
    const uint16_t wide[] = {'S', 'H', 'O', 'P', '1', '.', 'R', 'B', 'F', 0};
    // Differs from the right name in one unit, 2 for 1, so a lookup that compared less than the
    // whole name would wrongly succeed.
    const uint16_t other[] = {'S', 'H', 'O', 'P', '2', '.', 'R', 'B', 'F', 0};
    HostFile *opened = nullptr;
    const HostRelatedName wrong{file, other};
    EXPECT_EQ(file->ops->open(&opened, HOST_OPEN_RELATED, &wrong, HOST_OPEN_FLAGS), 1);
    const HostRelatedName right{file, wide};
    ASSERT_EQ(file->ops->open(&opened, HOST_OPEN_RELATED, &right, HOST_OPEN_FLAGS), 0);
    EXPECT_EQ(opened->ops->close(opened), 0);
}

// One schedule, two hosts: the lean host's data file and a logged memory file over the same
// bytes answer a fixed run of calls alike, whatever the schedule, and the logged one logs
// each call once.
struct SharedScheduleCase {
    const char *label;
    rbtest::Faults faults;
};

// Each call of the run with its result and, when it succeeded, what it delivered or answered.
std::vector<std::string> AnswersOf(HostFile *file) {
    const HostFileOps &ops = *file->ops;
    std::vector<std::string> answers;
    // The value is left out when the call failed, because a failed call may leave its answer
    // unset: a good tell gives "tell=0:3", a failed one "tell=1".
    const auto note = [&answers](const char *op, int32_t result, const std::string &value) {
        answers.push_back(std::string(op) + "=" + std::to_string(result) +
                          (result == 0 && !value.empty() ? ":" + value : ""));
    };
    const auto read = [&](uint32_t wanted) {
        uint8_t buffer[8] = {};
        uint32_t count = 0;
        const int32_t result = ops.read(file, buffer, wanted, &count);
        note("read", result, std::to_string(count) + "," + std::to_string(buffer[0]));
    };
    uint32_t width = 0;
    uint32_t at = 0;
    int64_t at64 = 0;
    note("info24", ops.info(file, HOST_INFO_HAS_POS64, nullptr), "");
    note("info14", ops.info(file, HOST_INFO_NAME_WIDTH, &width), std::to_string(width));
    read(3);
    note("tell", ops.tell(file, &at), std::to_string(at));
    note("seek", ops.seek(file, HOST_SEEK_FROM_START, 1), "");
    read(8);
    note("tell", ops.tell(file, &at), std::to_string(at));
    // A host without seek64 skips this step. With nothing else failing, the position then stays 9
    // and the next read gets the single byte 19 instead of two bytes from the start.
    if (ops.seek64 != nullptr) note("seek64", ops.seek64(file, HOST_SEEK_FROM_START, 0), "");
    if (ops.tell64 != nullptr) note("tell64", ops.tell64(file, &at64), std::to_string(at64));
    read(2);
    note("seek", ops.seek(file, HOST_SEEK_FROM_START, 7), "");
    read(8);
    return answers;
}

class SharedSchedule : public testing::TestWithParam<SharedScheduleCase> {};

TEST_P(SharedSchedule, GivesTheLeanAndTheLoggedHostTheSameAnswers) {
    const SharedScheduleCase &c = GetParam();
    const std::vector<uint8_t> bytes = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    // Each host gets its own copy of the schedule and counts its own calls, so the run over one
    // does not use up failures meant for the other.
    rbtest::MemoryHost lean(bytes.data(), bytes.size(), nullptr, 0, "", c.faults);
    MemoryFileSystem files;
    files.Add("F", bytes, "f");
    files.FaultsOf("F") = c.faults;
    const std::vector<std::string> answers = AnswersOf(files.Open("F").host());
    EXPECT_EQ(AnswersOf(lean.dataFile()), answers);
    // Every answer stands for one call, so equal sizes mean that no call went unlogged or was
    // logged twice.
    EXPECT_EQ(files.Log().size(), answers.size());
}

// These labels become test names unchanged, so they must be distinct and free of spaces.
// "ReadAtOne" hits the second read of the run, the one after the seek to 1.
INSTANTIATE_TEST_SUITE_P(
    Schedules, SharedSchedule,
    testing::Values(
        SharedScheduleCase{"Nothing", {}},
        SharedScheduleCase{"ShortReads", {.maxReadBytes = 2}},
        SharedScheduleCase{"SecondRead", {.reads = {.calls = 0b10}}},
        SharedScheduleCase{"EverySeek", {.seeks = rbtest::Failing::Every()}},
        SharedScheduleCase{"FirstTell", {.tells = {.calls = 0b1}}},
        SharedScheduleCase{"ReadAtOne", {.readsAt = 1, .readsAtCount = 1}},
        SharedScheduleCase{"ThirtyTwoBit",
                           {.pos64Info = 1, .hasSeek64 = false, .hasTell64 = false}},
        SharedScheduleCase{"NoSeek64", {.hasSeek64 = false}},
        SharedScheduleCase{"NameInfoFails", {.nameWidthInfo = 1}},
        SharedScheduleCase{"WideNames", {.nameWidth = HOST_NAME_WIDTH_16BIT}}),
    [](const testing::TestParamInfo<SharedScheduleCase> &row) { return row.param.label; });

// A host at fields{ ... }fields: int, text, currency, then a column of an unknown kind.
TEST(RecordingHostCells, ArePlacedByTheFieldsOfTheirRecord) {
    MemoryFileSystem files;
    files.Add("D", {}, "d");
    VwInstance *instance = VwAllocProc();
    VwReader *reader = nullptr;
    VwLocalUp(files.Open("D").host(), &reader, instance);
    RecordingHost host;
    host.Attach(instance);
    const rbfilter::HostOutput &out = instance->output;
    const auto field = [&](uint32_t kind, uint32_t subKind) {
        FieldDescRecord record{};
        record.size = sizeof record;
        std::strcpy(record.name, "C");
        record.valueKind = kind;
        record.valueSubKind = subKind;
        rbfilter::SoFieldDesc(out, &record);
    };
    rbfilter::SoFieldsBegin(out);
    field(0, 0);
    field(12, 0);
    field(8, 1);
    field(99, 0);
    rbfilter::SoFieldsEnd(out);
    const int32_t five = 5;
    // The four bytes not listed are zero, which is why the logged currency ends in 00000000.
    const uint8_t packed[8] = {0x3b, 0x12, 0x34, 0x50};
    // The script holds one answer: the first record's break gets 7, and the second, with the
    // script used up, gets 0.
    host.AnswerBreaks({7});
    for (int record = 0; record < 2; ++record) {
        rbfilter::SoCellValue(out, &five);
        rbfilter::SoTextValue(out, nullptr, 0, 0);
        rbfilter::SoCellValue(out, packed);
        rbfilter::SoCellValue(out, &five);
        // A fifth cell in a record of four fields has no description to go by.
        rbfilter::SoCellValue(out, &five);
        // The break also starts the fields over: the second record's first cell is read as an int
        // again, not as a cell past the end.
        EXPECT_EQ(rbfilter::SoBreak(out, SO_BREAK_RECORD, 10), record == 0 ? 7 : 0);
    }
    EXPECT_THAT(host.EventsStartingWith("int"), ElementsAre("int 5", "int 5"));
    EXPECT_THAT(host.EventsStartingWith("currency"),
                ElementsAre("currency 3b12345000000000", "currency 3b12345000000000"));
    // Two in each of the two records: the cell of kind 99 and the fifth cell, which has no field.
    EXPECT_EQ(host.Count("cell ?"), 4u);
    EXPECT_EQ(host.Count("text null"), 2u);
    // The stop at a section's end wins over the callback, which would answer 3: the
    // SO_BREAK_SECTION_LAST break gets 1, and the record break after it gets the callback's 3.
    host.StopAtSectionEnd(true);
    host.OnBreak([](uint32_t, uint32_t) { return 3; });
    EXPECT_EQ(rbfilter::SoBreak(out, SO_BREAK_SECTION_LAST, 0), 1);
    EXPECT_EQ(rbfilter::SoBreak(out, SO_BREAK_RECORD, 0), 3);
    EXPECT_EQ(host.UserWordMismatches(), 0);
    HostFile *file = nullptr;
    // The reader is taken down before the instance it was set up with is freed; `out` refers into
    // that instance and must not be used afterwards.
    VwLocalDown(reader, &file);
    VwFreeProc(instance);
}

// The filter's heap calls in the window are counted and the chosen one is refused; calls
// after the window, and heap use outside the filter, are not counted.
TEST(AllocationCounterKit, CountsAndFailsTheChosenAllocation) {
    rbtest::AllocationCounter counter;
    counter.FailAllocation(2);
    void *first = rbfilter::HeapAllocZeroed(16);
    // The refused call returns null but is still counted, which makes three allocations. The third
    // succeeds, so the failure hits one call and does not last.
    void *second = rbfilter::HeapAllocZeroed(16);
    void *third = rbfilter::HeapAllocZeroed(16);
    void *own = std::malloc(16);
    rbfilter::HeapRelease(first);
    std::free(own);
    counter.Stop();
    // Released after Stop, so the count of releases stays at 1, the one for `first`.
    rbfilter::HeapRelease(third);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(counter.Calls().allocations, 3u);
    EXPECT_EQ(counter.Calls().releases, 1u);
}

// Windows belong to their thread: another thread's heap calls are not counted.
TEST(AllocationCounterKit, CountsOnlyTheCallingThread) {
    rbtest::AllocationCounter counter;
    // This would refuse the first counted call. The other thread's allocation succeeds, so it is
    // neither counted nor failed.
    counter.FailAllocation(1);
    void *elsewhere = nullptr;
    std::thread other([&] { elsewhere = rbfilter::HeapAllocZeroed(8); });
    // The join comes before Stop, so the other thread's allocation surely falls inside the window;
    // otherwise the test could pass without proving anything.
    other.join();
    counter.Stop();
    EXPECT_NE(elsewhere, nullptr);
    rbfilter::HeapRelease(elsewhere);
    EXPECT_EQ(counter.Calls().Total(), 0u);
}

TEST(ScopedOption, IsForgottenAtTheEndOfItsScope) {
    uint32_t answer[4] = {};
    uint32_t size = sizeof answer;
    {
        // The inner block ends this object's life before the second query, which must then find no
        // option.
        rbtest::ScopedBufferKilobytes eight(8);
        EXPECT_EQ(UTGetGlobalOption(UT_OPTION_READER_BUFFER_KB, answer, &size), 0);
        EXPECT_EQ(answer[0], 8u);
    }
    // The size was passed by address to the first query, so it is set to the full room again
    // before the next one.
    size = sizeof answer;
    EXPECT_NE(UTGetGlobalOption(UT_OPTION_READER_BUFFER_KB, answer, &size), 0);
}

// Without a schema file the open fails with 12 after trying both kinds of open.
TEST(StreamDriver, OpensThroughTheDataFileAndCleansUp) {
    MemoryFileSystem files;
    files.Add("C:\\DB\\SHOP2.RBF", {0}, "data");
    {
        // The inner block destroys the stream before the last check, which looks at what is still
        // open afterwards. The 31 given here comes back as the reader's capacity.
        rbtest::Stream stream(files, "C:\\DB\\SHOP2.RBF", {VW_FILE_TYPE_RBASE, 31, true});
        EXPECT_EQ(stream.reader()->capacity, 31u);
        EXPECT_EQ(stream.Open(), VW_OPEN_NO_SCHEMA);
        EXPECT_FALSE(stream.isOpen());
        EXPECT_STREQ(stream.openInfo().typeName, "RBase ");
        // The schema's name is the data file's with 1 in place of 2. The whole path is tried
        // first; when that fails, info 14 is asked for the name width, and its 0 leads to a
        // related open with an 8-bit name.
        EXPECT_THAT(files.Log(), ElementsAre("open(1,\"C:\\\\DB\\\\SHOP1.RBF\")=1",
                                             "info(data,14)=0:0",
                                             "open(9,data,\"SHOP1.RBF\")=1"));
    }
    EXPECT_EQ(files.OpenCount(), 1) << "the data file stays the host's";
}

}  // namespace
