// fuzz_reader: a fuzzed sequence of fetches, skips, tells and seeks on the buffered reader
// over a memory file, each checked against a trivial model of the file: a position, the
// bytes, and the end value past the last byte. Any difference is a trap.
//
// Layout of an input (little-endian):
//   0-1  buffer size: 1 + value % 4096 bytes
//   2    host flags: bit 0 = no seek64 and tell64
//   3    most bytes a host read delivers; 0 = no limit
//   4-5  file size (at most what follows)
//   then the file's bytes, then operations: one byte each (value % kOperations) with the
//   arguments it takes.
#include <cstddef>
#include <cstdint>

#include "input_bytes.h"
#include "io/reader.h"
#include "memory_host.h"

namespace {

constexpr uint32_t kMaxRun = 1024;        // longest run fetched at once
constexpr uint32_t kMaxSkip = 3 * 4096;   // longest run skipped at once: past any buffer
// Past the end every single fetch asks the host again; runs reach at most this far past it.
constexpr uint32_t kMaxPastEnd = 64;
constexpr size_t kMaxOperations = 1024;

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// What the reader must answer: the byte at the position, or the end value past the last
// byte, where the position stays.
class FileModel {
public:
    FileModel(const uint8_t *bytes, size_t size) : bytes_(bytes), size_(size) {}

    uint16_t Next() {
        if (position_ >= size_) return rbfilter::kReaderEnd;
        return bytes_[position_++];
    }
    uint64_t position() const { return position_; }
    // How many of the next `count` bytes lie in the file.
    uint64_t InFile(uint64_t count) const {
        const uint64_t left = position_ < size_ ? size_ - position_ : 0;
        return count < left ? count : left;
    }
    // A run length cut so that it ends at most kMaxPastEnd bytes past the end.
    uint32_t Bounded(uint32_t count) const {
        return static_cast<uint32_t>(count < InFile(count) + kMaxPastEnd ? count : InFile(count) + kMaxPastEnd);
    }
    void MoveTo(uint32_t target) { position_ = target; }
    size_t size() const { return size_; }

private:
    const uint8_t *bytes_;
    size_t size_;
    uint64_t position_ = 0;
};

enum Operation : uint8_t {
    kGetByte,
    kSkipByte,
    kGetBytes,
    kSkipBytes,
    kGetSigned,
    kTakeBuffered,
    kTell,
    kSeekNear,       // a target within the file or just past it
    kSeekAnywhere,   // any 32-bit target
    kMoveHost,       // the host's position moves behind the reader's back
    kGetByteFailingRead,
    kGetByteFailingSeek,
    kSeekFailing,    // the host seek of an out-of-buffer seek fails, unnoticed
    kOperations
};

class ReaderCheck {
public:
    ReaderCheck(rbtest::MemoryHost &files, VwReader *reader, FileModel &model)
        : files_(files), reader_(reader), model_(model) {}

    void Run(Operation operation, rbfuzz::InputBytes &input) {
        switch (operation) {
            case kGetByte: return GetByte();
            case kSkipByte: return SkipByte();
            case kGetBytes: return GetBytes(model_.Bounded(1 + input.U16() % kMaxRun));
            case kSkipBytes: return SkipBytes(model_.Bounded(input.U16() % (kMaxSkip + 1)));
            case kGetSigned: return GetSigned();
            case kTakeBuffered: return TakeBuffered(1 + input.U8() % 16);
            case kTell: return Tell();
            case kSeekNear: return Seek(static_cast<uint32_t>(input.U16() % (model_.size() + 64)));
            case kSeekAnywhere: return Seek(input.U32());
            case kMoveHost: return files_.MoveDataTo(input.U32());
            case kGetByteFailingRead:
                files_.FailNextRead();
                GetByte();
                return files_.ForgetNextFailures();
            case kGetByteFailingSeek:
                files_.MoveDataTo(input.U32());  // so that a fill has to seek
                files_.FailNextSeek();
                GetByte();
                return files_.ForgetNextFailures();
            case kSeekFailing:
                files_.FailNextSeek();
                Seek(input.U32());
                return files_.ForgetNextFailures();
            case kOperations: break;
        }
    }

    void Tell() { Require(rbfilter::ReaderTell(reader_) == static_cast<uint32_t>(model_.position())); }

private:
    // A fetch during which the host failed a read or a seek reports the end and moves nothing.
    void CheckFetch(uint16_t got, uint32_t failuresBefore) {
        if (files_.injectedFailures() != failuresBefore) {
            Require(got == rbfilter::kReaderEnd);
            return;
        }
        Require(got == model_.Next());
    }

    void GetByte() {
        const uint32_t failures = files_.injectedFailures();
        CheckFetch(rbfilter::ReaderGetByte(reader_), failures);
        Tell();
    }

    void SkipByte() {
        rbfilter::ReaderSkipByte(reader_);
        model_.Next();
        Tell();
    }

    // A run costs at most one host read per byte it takes from the file, and one more when it
    // meets the end: the rest of the run past the end asks the host nothing.
    void CheckRunReads(uint64_t readsBefore, uint64_t bytesInFile) const {
        Require(files_.reads() - readsBefore <= bytesInFile + 1);
    }

    void GetBytes(uint32_t count) {
        uint8_t bytes[kMaxRun];
        const uint64_t reads = files_.reads();
        const uint64_t inFile = model_.InFile(count);
        rbfilter::ReaderGetBytes(reader_, bytes, count);
        for (uint32_t i = 0; i < count; ++i) Require(bytes[i] == static_cast<uint8_t>(model_.Next()));
        CheckRunReads(reads, inFile);
        Tell();
    }

    void SkipBytes(uint32_t count) {
        const uint64_t reads = files_.reads();
        const uint64_t inFile = model_.InFile(count);
        rbfilter::ReaderSkipBytes(reader_, count);
        for (uint32_t i = 0; i < count; ++i) model_.Next();
        CheckRunReads(reads, inFile);
        Tell();
    }

    void GetSigned() {
        int16_t fetched[4];
        rbfilter::ReaderGetSigned(reader_, fetched);
        for (const int16_t value : fetched) Require(value == static_cast<int16_t>(model_.Next()));
        Tell();
    }

    // Buffered bytes are bytes of the file, handed out without a host call.
    void TakeBuffered(uint32_t count) {
        if (!rbfilter::ReaderHasBytes(reader_, count)) return;
        const uint64_t reads = files_.reads();
        const uint8_t *bytes = rbfilter::ReaderTakeBuffered(reader_, count);
        for (uint32_t i = 0; i < count; ++i) {
            Require(model_.position() < model_.size());
            Require(bytes[i] == model_.Next());
        }
        Require(files_.reads() == reads);
        Tell();
    }

    void Seek(uint32_t target) {
        rbfilter::ReaderSeek(reader_, target);
        model_.MoveTo(target);
        Tell();
    }

    rbtest::MemoryHost &files_;
    VwReader *reader_;
    FileModel &model_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rbfuzz::InputBytes input(data, size);
    const uint32_t capacity = rbfuzz::ReaderCapacityFrom(input.U16());
    rbtest::Faults faults;
    if ((input.U8() & 1) != 0) faults.Use32BitPositions();
    faults.maxReadBytes = input.U8();
    size_t fileSize = 0;
    const uint8_t *file = input.Bytes(input.U16(), fileSize);

    rbtest::MemoryHost files(file, fileSize, nullptr, 0, "", faults);
    VwReader *reader = rbfilter::ReaderCreateWithCapacity(files.dataFile(), capacity);
    Require(reader != nullptr && rbfilter::ReaderTell(reader) == 0);
    FileModel model(file, fileSize);
    ReaderCheck check(files, reader, model);
    for (size_t n = 0; n < kMaxOperations && !input.empty(); ++n)
        check.Run(static_cast<Operation>(input.U8() % kOperations), input);
    Require(rbfilter::ReaderFree(reader) == files.dataFile());
    return 0;
}
