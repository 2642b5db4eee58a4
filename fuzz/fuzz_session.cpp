// The fuzz session's lifecycle and its checks on every path.
#include "fuzz_session.h"

#include "allocation_counter.h"
#include "io/reader.h"
#include "state/instance.h"

namespace rbfuzz {

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// A stream call that must not touch the heap: records stream with fixed storage only.
// The targets link the kit's counting heap in the filter's heap's place, so the window sees
// every block the filter takes or gives back on this thread.
class NoHeapCalls {
public:
    NoHeapCalls() = default;
    ~NoHeapCalls() {
        window_.Stop();
        Require(window_.Calls().Total() == 0);
    }
    NoHeapCalls(const NoHeapCalls &) = delete;
    NoHeapCalls &operator=(const NoHeapCalls &) = delete;

private:
    rbtest::AllocationCounter window_;
};

}  // namespace

FuzzSession::FuzzSession(rbtest::MemoryHost &files, uint32_t readerCapacity,
                         uint8_t routineGroups)
    : files_(files) {
    instance_ = VwAllocProc();
    Require(instance_ != nullptr);
    VwLocalUp(files_.dataFile(), &reader_, instance_);
    if (readerCapacity != 0 && reader_ != nullptr) {
        HostFile *file = rbfilter::ReaderFree(reader_);
        reader_ = rbfilter::ReaderCreateWithCapacity(file, readerCapacity);
    }
    host_.Attach(instance_, routineGroups);
    host_.Limit(kMaxRecords, &files_, kMaxHostReads);
}

FuzzSession::~FuzzSession() {
    Close();
    if (reader_ != nullptr) {
        HostFile *file = nullptr;
        VwLocalDown(reader_, &file);
        Require(file == files_.dataFile());
    }
    VwFreeProc(instance_);
}

int32_t FuzzSession::Open(uint16_t fileType) {
    Close();
    repeatedBreak_ = 0;
    readerMoved_ = false;
    host_.StartWalk();
    if (reader_ == nullptr) return VW_OPEN_NO_SCHEMA;  // a host does not open a null reader
    OpenInfoRecord info{};
    const int32_t result = VwStreamOpen(reader_, fileType, kDataName, &info, instance_);
    Require(result == VW_OPEN_OK || result == VW_OPEN_UNREADABLE || result == VW_OPEN_NO_SCHEMA);
    open_ = result == VW_OPEN_OK;
    if (open_) Require(info.word0 == 122 && info.word1 == 0x10100);
    Require(files_.openSchemaFiles() == (open_ ? 1 : 0));
    return result;
}

void FuzzSession::Close() {
    if (!open_) return;
    VwStreamClose(reader_, instance_);
    open_ = false;
    Require(files_.openSchemaFiles() == 0);
}

void FuzzSession::Section() {
    host_.StartCall();
    const NoHeapCalls noHeap;
    VwStreamSection(reader_, instance_);
    if (repeatedBreak_ == SO_BREAK_SECTION_NEXT) repeatedBreak_ = 0;
    readerMoved_ = false;
    host_.StartWalk();
}

void FuzzSession::ReadRecord(uint32_t position) {
    host_.StartCall();
    const NoHeapCalls noHeap;
    VwStreamReadRecord(reader_, position, instance_);
    if (repeatedBreak_ == SO_BREAK_SECTION_NEXT) repeatedBreak_ = 0;
    readerMoved_ = true;
}

void FuzzSession::Seek(uint32_t position) {
    host_.StartCall();
    const NoHeapCalls noHeap;
    VwSaveData block;
    VwGetData(&block, instance_);
    block.seekPosition = position;
    VwSetData(&block, instance_);
    VwStreamSeek(reader_, instance_);
    repeatedBreak_ = 0;
    readerMoved_ = false;
    host_.StartWalk();
}

void FuzzSession::Read() {
    const uint32_t repeated = repeatedBreak_;
    const uint64_t breaksBefore = host_.breaks();
    // A save block of another table put back is loaded by the read, which starts its walk.
    const rbfilter::VwStreamData &stream = instance_->stream;
    if (stream.section.sectionTable != stream.save.tableIndex) host_.StartWalk();
    host_.StartCall();
    {
        const NoHeapCalls noHeap;
        if (repeated != 0) host_.BeginRepeatedBreak(repeated);
        host_.BeginRead(readerMoved_);
        VwStreamRead(reader_, instance_);
        host_.EndRead();
        if (repeated != 0) host_.EndRepeatedBreak();
    }
    Require(host_.breaks() > breaksBefore);
    readerMoved_ = false;
    const uint32_t last = host_.lastBreak();
    if (last == SO_BREAK_SECTION_NEXT || last == SO_BREAK_SECTION_LAST) repeatedBreak_ = last;
}

void FuzzSession::ReadAll(uint64_t maxSections) {
    for (uint64_t section = 0; section < maxSections && !host_.budgetSpent(); ++section) {
        const uint64_t abortsBefore = host_.aborts();
        Section();
        const uint64_t recordsBefore = host_.records();
        const uint16_t recordCount = instance_->stream.section.recordCount;
        do {
            Read();
        } while (repeatedBreak_ == 0 && !host_.budgetSpent());
        Require(host_.records() - recordsBefore <= recordCount);
        // One report of a damaged chain, and at the last section one of tables lost to a
        // catalog that cannot be read on.
        const uint64_t lostTables = repeatedBreak_ == SO_BREAK_SECTION_LAST ? 1 : 0;
        Require(host_.aborts() - abortsBefore <= 1 + lostTables);
        if (repeatedBreak_ == SO_BREAK_SECTION_LAST) {
            Read();  // after the last table: break 2 again, alone
            return;
        }
    }
}

}  // namespace rbfuzz
