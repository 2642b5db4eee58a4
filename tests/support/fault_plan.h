// The fault schedule of the kit's memory host: which host calls fail, how short reads are, and
// how the files answer the two info codes, with the counts that say when a scheduled call
// comes. The lean host keeps one plan for its two files; the logging memory file system one
// per file name, shared by the opens of that name. Header only, GoogleTest-free and
// allocation-free, so that fuzz targets and benchmarks use it too.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "host.h"

namespace rbtest {

// Which calls of one kind fail: bit k of `calls` fails call number after + k + 1 (1 = the
// first call), and `every` fails them all.
struct Failing {
    uint64_t calls = 0;
    uint32_t after = 0;
    bool every = false;

    // The nth call alone (1 = the first); 0 = none.
    static constexpr Failing Call(uint32_t n) {
        return n == 0 ? Failing{} : Failing{1, n - 1, false};
    }
    static constexpr Failing Every() { return {0, 0, true}; }

    // Whether the call of this index (0 = the first) fails.
    constexpr bool Fails(uint32_t index) const {
        if (every) return true;
        const uint32_t bit = index - after;
        return index >= after && bit < 64 && ((calls >> bit) & 1) != 0;
    }
};

// What the host does wrong, and when, and how it answers the info codes. Calls are counted
// over the files the plan covers, from the plan's start or its last Restart.
struct Faults {
    Failing reads{};             // a failed read answers 1 and delivers nothing
    Failing seeks{};             // a failed seek answers 1 and leaves the position
    Failing tells{};             // a failed tell answers 1 and leaves its answer unset
    Failing opens{};             // opens of either kind of a file the plan covers
    uint64_t readsAt = 0;        // with readsAtCount: reads that start at this position...
    uint32_t readsAtCount = 0;   // ...fail, this many of them, the first ones; 0 = none
    uint32_t maxReadBytes = 0;   // a read delivers at most this many bytes; 0 = no limit
    bool failPathOpen = false;   // kind 1 opens fail, so the filter tries kind 9
    bool failRelatedOpen = false;  // kind 9 opens fail
    int32_t pos64Info = 0;       // info 24's answer; 0 = seek64 and tell64 may be used
    bool hasSeek64 = true;       // seek64 in the operation table
    bool hasTell64 = true;       // tell64 in the operation table
    int32_t nameWidthInfo = 0;   // info 14's answer
    uint32_t nameWidth = 0;      // the word info 14 writes when it answers 0; 4 = 16-bit names

    // A host of 32-bit positions only: info 24 answers 1 and there is no seek64 or tell64.
    void Use32BitPositions() {
        pos64Info = 1;
        hasSeek64 = hasTell64 = false;
    }
    // Whether the names of kind 9 opens come in 16-bit units.
    bool WideNames() const { return nameWidthInfo == 0 && nameWidth == HOST_NAME_WIDTH_16BIT; }
};

// A schedule and its counts. `faults` is read anew at every call, so a test may change it
// between two calls of the filter; the counts go on.
class FaultPlan {
public:
    explicit FaultPlan(const Faults &schedule = {}) : faults(schedule) {}

    Faults faults;

    // A new schedule of failing calls, counted from the next call of each kind; how the files
    // answer (short reads, positions, names, the kinds of opens) stays as it was.
    void Restart(const Faults &schedule) {
        faults.reads = schedule.reads;
        faults.seeks = schedule.seeks;
        faults.tells = schedule.tells;
        faults.opens = schedule.opens;
        faults.readsAt = schedule.readsAt;
        faults.readsAtCount = schedule.readsAtCount;
        reads_.count = seeks_.count = tells_.count = opens_.count = 0;
        failedReadsAt_ = 0;
    }
    // The next read, or the next seek, fails whatever the schedule says.
    void FailNextRead() { reads_.failNext = true; }
    void FailNextSeek() { seeks_.failNext = true; }
    void ForgetNextFailures() { reads_.failNext = seeks_.failNext = false; }
    // Calls made to fail by the schedule or a one-off request since the plan began.
    uint32_t injected() const { return injected_; }

    // Each counts one call and says whether it fails.
    bool ReadFails(uint64_t position) {
        if (Fails(faults.reads, reads_)) return true;
        if (faults.readsAtCount <= failedReadsAt_ || position != faults.readsAt) return false;
        ++failedReadsAt_;
        ++injected_;
        return true;
    }
    bool SeekFails() { return Fails(faults.seeks, seeks_); }
    bool TellFails() { return Fails(faults.tells, tells_); }
    bool OpenFails(uint32_t kind) {
        if (Fails(faults.opens, opens_)) return true;
        return kind == HOST_OPEN_PATH ? faults.failPathOpen : faults.failRelatedOpen;
    }

    // How many of `wanted` bytes a read at `position` of a file of `size` bytes delivers.
    uint32_t Delivered(uint64_t size, uint64_t position, uint32_t wanted) const {
        if (faults.maxReadBytes != 0 && wanted > faults.maxReadBytes) wanted = faults.maxReadBytes;
        const uint64_t left = position < size ? size - position : 0;
        return static_cast<uint32_t>(wanted < left ? wanted : left);
    }

    // The answer to an info call, and the word it writes for info 14.
    int32_t Info(uint32_t code, void *answer) const {
        if (code == HOST_INFO_HAS_POS64) return faults.pos64Info;
        if (code != HOST_INFO_NAME_WIDTH || answer == nullptr) return 1;
        if (faults.nameWidthInfo == 0)
            std::memcpy(answer, &faults.nameWidth, sizeof faults.nameWidth);
        return faults.nameWidthInfo;
    }

private:
    struct Counter {
        uint32_t count = 0;
        bool failNext = false;
    };

    // Counts a call of one kind; true when the schedule or a one-off request fails it. One
    // test when nothing is scheduled, so that the lean host's calls stay cheap.
    bool Fails(const Failing &failing, Counter &counter) {
        const uint32_t index = counter.count++;
        if ((failing.calls | static_cast<uint64_t>(failing.every | counter.failNext)) == 0)
            return false;
        const bool requested = std::exchange(counter.failNext, false);
        if (!failing.Fails(index) && !requested) return false;
        ++injected_;
        return true;
    }

    Counter reads_;
    Counter seeks_;
    Counter tells_;
    Counter opens_;
    uint32_t failedReadsAt_ = 0;
    uint32_t injected_ = 0;
};

}  // namespace rbtest
