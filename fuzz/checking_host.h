// CheckingHost: the output routines of the fuzz targets. Each call is checked against the
// host contract (codes, zero arguments, text pieces of at most 128 bytes with their zero byte,
// user words intact, nothing after a section-end break in the same read, a repeated
// section-end break alone, no record delivered twice in one walk) and every byte a pointer
// should cover is read, so that the sanitizers see a pointer that is not valid for the call.
// A broken contract is a trap. Breaks are answered from a script of bits.
#pragma once

#include <array>
#include <cstdint>

#include "filter.h"
#include "memory_host.h"

namespace rbfuzz {

// Something the host does inside a break, before it answers (e.g. note the position).
class BreakHook {
public:
    virtual void AtBreak(uint32_t code) = 0;

protected:
    ~BreakHook() = default;
};

// Groups of output routines a host may leave unregistered (they stay SODummy). SoBreak is
// always registered: the host steers the stream with its answers.
enum RoutineGroup : uint8_t {
    kCellRoutines = 1 << 0,     // SoCellValue, SoTextValue, SoTextMore
    kFieldRoutines = 1 << 1,    // SoFieldsBegin, SoFieldDesc, SoFieldsEnd
    kSectionRoutines = 1 << 2,  // SoSectionKind, SoSectionName, SoSectionOption
    kAbortRoutine = 1 << 3,     // SoAbort
    kAllRoutines = 0x0F
};

class CheckingHost {
public:
    // Registers SoBreak, the routines of the given groups and the user words; call it after
    // VwLocalUp.
    void Attach(VwInstance *instance, uint8_t groups = kAllRoutines);

    // Break k (from 0) is answered with bit k % 64 of the script: 1 asks to stop.
    void AnswerBreaks(uint64_t script) { script_ = script; }
    // Once this many records have come, or the files have served this many reads, every
    // break asks to stop: a host that has seen enough. A file's counts may make the filter
    // deliver up to 65534 records of 200 cells each per table; the host bounds its time.
    //
    // Between two output calls the filter may read the data file only in proportion to its
    // size: a walk over its headers, the pieces of one cell. Past the end of the data a run
    // costs one read, so a cell declared 32767 bytes wide at the end of a small file does
    // not cost a read per byte.
    void Limit(uint64_t records, const rbtest::MemoryHost *files, uint64_t reads) {
        recordLimit_ = records;
        files_ = files;
        readLimit_ = reads;
        readsPerCall_ = 32 * files->dataSize() + 4096;
        StartCall();
    }
    // The host makes a call into the filter: the reads it causes count from here.
    void StartCall() {
        if (files_ != nullptr) dataReadsAtLastCall_ = files_->dataReads();
    }
    bool budgetSpent() const {
        return records_ >= recordLimit_ || (files_ != nullptr && files_->reads() >= readLimit_);
    }

    // Called at every break until cleared with nullptr.
    void SetBreakHook(BreakHook *hook) { hook_ = hook; }

    // Brackets a VwStreamRead call: a section-end break must be its last host call. With
    // `readerMoved` the host moved the reader since the walk's last record (a direct record
    // read): the read's first record starts from there, and may be one the walk delivered.
    void BeginRead(bool readerMoved);
    void EndRead();
    // Brackets a VwStreamRead call that must make exactly one host call: break `code`.
    void BeginRepeatedBreak(uint32_t code);
    void EndRepeatedBreak();
    // The stream starts a new walk (open, section start, seek, or a reload of another table):
    // the records delivered before may come again.
    void StartWalk();

    uint64_t breaks() const { return breaks_; }
    uint64_t records() const { return records_; }
    uint64_t aborts() const { return aborts_; }
    // Code of the last break (0 before the first).
    uint32_t lastBreak() const { return lastBreak_; }

private:
    struct Routines;

    static CheckingHost &From(VwUserWord u1, VwUserWord u2);
    // Every routine starts here: counts the call and checks that it may come now.
    void Enter(bool textMore);
    void CheckCell(const void *value) const;
    void CheckPiece(const char *text, uint32_t length, uint32_t more);
    int32_t Break(uint32_t code, uint32_t value);
    // Notes a record the walk delivers; traps when it delivered it before.
    void CheckDeliveredOnce(uint32_t recordPos);

    // The record positions of the current walk, plus one (0 marks an empty slot), in an
    // open-addressed table that never allocates: the routines run inside stream calls that
    // must not touch the heap. Past kWalkRecords records a walk is no longer checked.
    static constexpr uint32_t kWalkSlots = 4096;
    static constexpr uint32_t kWalkRecords = kWalkSlots / 2;
    std::array<uint32_t, kWalkSlots> walkKeys_{};
    std::array<uint32_t, kWalkRecords> walkUsed_{};
    uint32_t walkCount_ = 0;

    VwInstance *instance_ = nullptr;
    BreakHook *hook_ = nullptr;
    uint64_t script_ = 0;
    uint64_t recordLimit_ = UINT64_MAX;
    const rbtest::MemoryHost *files_ = nullptr;
    uint64_t readLimit_ = 0;
    uint64_t readsPerCall_ = UINT64_MAX;
    uint64_t dataReadsAtLastCall_ = 0;
    bool inRead_ = false;
    bool sectionEndedInRead_ = false;
    bool firstRecordMayRepeat_ = false;
    uint32_t repeatedBreak_ = 0;  // nonzero inside a read that must send only this break
    uint32_t callsInRepeat_ = 0;
    bool morePieces_ = false;
    uint64_t breaks_ = 0;
    uint64_t records_ = 0;
    uint64_t aborts_ = 0;
    uint32_t lastBreak_ = 0;
};

}  // namespace rbfuzz
