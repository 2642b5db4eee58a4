// The kit's memory host. Its files are bytes in memory (or made on demand, for files too
// large to keep), each open a cursor that answers the filter's calls as a fault plan says
// (fault_plan.h). Two hosts stand on it:
// - MemoryHost, the lean one, for the fuzz targets, the benchmarks and the tests that need a
//   host that allocates nothing: a data file and a schema file over bytes the caller owns,
//   the schema file found by a kind 1 or a kind 9 open, one plan for both. No logging and
//   no allocation, so a run spends its time in the filter; a misuse of the files (an origin
//   other than 0, a close of a closed file, more schema files open than the filter could
//   hold) is a trap.
// - the logging memory file system (memory_file.h): named files, each with its own plan,
//   every call logged around the same cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fault_plan.h"
#include "host.h"

namespace rbtest {

// What an in-memory file holds: bytes someone else keeps, or, when byteAt is set, the byte
// at each position made on demand from `source`.
struct MemoryBytes {
    const uint8_t *bytes = nullptr;
    uint64_t size = 0;
    uint8_t (*byteAt)(const void *source, uint64_t position) = nullptr;
    const void *source = nullptr;

    void CopyOut(uint64_t position, uint8_t *out, uint32_t count) const {
        if (byteAt != nullptr) {
            for (uint32_t i = 0; i < count; ++i) out[i] = byteAt(source, position + i);
        } else if (count > 0) {
            std::memcpy(out, bytes + position, count);
        }
    }
};

// One open of an in-memory file: its position over contents it does not own, and the plan
// that decides its faults. The answers of the host file operations, without their misuse
// checks, which each host makes its own way.
struct MemoryCursor {
    const MemoryBytes *contents = nullptr;
    FaultPlan *plan = nullptr;
    uint64_t position = 0;
    bool open = false;

    int32_t Read(void *buffer, uint32_t wanted, uint32_t &delivered) {
        delivered = 0;
        if (plan->ReadFails(position)) return 1;
        delivered = plan->Delivered(contents->size, position, wanted);
        contents->CopyOut(position, static_cast<uint8_t *>(buffer), delivered);
        position += delivered;
        return 0;
    }

    int32_t Seek(int32_t origin, int64_t to) {
        if (plan->SeekFails() || origin != HOST_SEEK_FROM_START || to < 0) return 1;
        position = static_cast<uint64_t>(to);
        return 0;
    }

    template <typename Position>
    int32_t Tell(Position *answer) {
        if (answer == nullptr || plan->TellFails()) return 1;
        *answer = static_cast<Position>(position);
        return 0;
    }

    int32_t Info(uint32_t code, void *answer) const { return plan->Info(code, answer); }
};

// The operation table `all` as a file of this schedule shows it: without seek64 or tell64
// where the schedule takes them away.
inline HostFileOps OpsFor(HostFileOps all, const Faults &faults) {
    if (!faults.hasSeek64) all.seek64 = nullptr;
    if (!faults.hasTell64) all.tell64 = nullptr;
    return all;
}

// The part of a path after its last backslash, slash or colon.
inline const char *BareNameIn(const char *path) {
    const char *bare = path;
    for (const char *c = path; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') bare = c + 1;
    return bare;
}

class MemoryHost;

struct MemoryHostFile {
    HostFile host;  // first: the filter calls through host.ops
    HostFileOps ops;
    MemoryHost *owner;
    MemoryCursor cursor;
};

class MemoryHost {
public:
    // At most this many schema files open at once: one per stream, and a stream that reopens
    // must have closed the one before.
    static constexpr int kSchemaHandles = 2;

    // `schemaName` is the name the filter derives for the schema file: a kind 1 open must
    // name it whole, a kind 9 open its bare part. The host keeps the pointers, not copies.
    // Kind 1 opens on this thread go to the host made last.
    MemoryHost(const uint8_t *data, size_t dataSize, const uint8_t *schema, size_t schemaSize,
               const char *schemaName, Faults faults = {})
        : data_{data, dataSize},
          schema_{schema, schemaSize},
          schemaName_(schemaName),
          plan_(faults) {
        OpenFile(dataFile_, data_);
        current_ = this;
    }
    ~MemoryHost() {
        if (current_ == this) current_ = nullptr;
    }
    MemoryHost(const MemoryHost &) = delete;
    MemoryHost &operator=(const MemoryHost &) = delete;

    HostFile *dataFile() { return &dataFile_.host; }
    // Schema files the filter opened and has not closed.
    int openSchemaFiles() const {
        int count = 0;
        for (const MemoryHostFile &file : schemaFiles_) count += file.cursor.open ? 1 : 0;
        return count;
    }
    // Calls made to fail (by the schedule or a one-off request) since the host was made.
    uint32_t injectedFailures() const { return plan_.injected(); }
    // Host reads so far, on both files, and of the data file alone.
    uint64_t reads() const { return reads_; }
    uint64_t dataReads() const { return dataReads_; }
    size_t dataSize() const { return data_.size; }
    // Moves the data file's position behind the filter's back.
    void MoveDataTo(uint64_t position) { dataFile_.cursor.position = position; }
    // A new schedule of failing calls, counted from the next call of each kind.
    void Schedule(const Faults &schedule) { plan_.Restart(schedule); }
    // The next read, or the next seek, fails whatever the schedule says.
    void FailNextRead() { plan_.FailNextRead(); }
    void FailNextSeek() { plan_.FailNextSeek(); }
    void ForgetNextFailures() { plan_.ForgetNextFailures(); }

private:
    static constexpr size_t kMaxNameChars = 300;

    void OpenFile(MemoryHostFile &file, const MemoryBytes &contents) {
        file.ops = OpsFor(kOps, plan_.faults);
        file.host.ops = &file.ops;
        file.owner = this;
        file.cursor = MemoryCursor{&contents, &plan_, 0, true};
    }

    static MemoryHostFile &From(HostFile *host) {
        auto *file = reinterpret_cast<MemoryHostFile *>(host);
        if (!file->cursor.open) __builtin_trap();  // the filter used a file it had closed
        return *file;
    }

    static int32_t Close(HostFile *host) {
        MemoryHostFile &file = From(host);
        if (&file == &file.owner->dataFile_) __builtin_trap();  // the data file is the host's
        file.cursor.open = false;
        return 0;
    }

    static int32_t Read(HostFile *host, void *buffer, uint32_t size, uint32_t *count) {
        MemoryHostFile &file = From(host);
        MemoryHost &self = *file.owner;
        ++self.reads_;
        if (&file == &self.dataFile_) ++self.dataReads_;
        return file.cursor.Read(buffer, size, *count);
    }

    static void Unused() { __builtin_trap(); }

    static int32_t SeekTo(HostFile *host, int32_t origin, int64_t position) {
        if (origin != HOST_SEEK_FROM_START) __builtin_trap();
        return From(host).cursor.Seek(origin, position);
    }

    static int32_t Seek(HostFile *host, int32_t origin, uint32_t position) {
        return SeekTo(host, origin, position);
    }

    static int32_t Seek64(HostFile *host, int32_t origin, int64_t position) {
        return SeekTo(host, origin, position);
    }

    static int32_t Tell(HostFile *host, uint32_t *position) {
        return From(host).cursor.Tell(position);
    }
    static int32_t Tell64(HostFile *host, int64_t *position) {
        return From(host).cursor.Tell(position);
    }

    static int32_t Info(HostFile *host, uint32_t code, void *answer) {
        return From(host).cursor.Info(code, answer);
    }

    bool MatchesWide(const uint16_t *name, const char *expected) const {
        for (size_t i = 0; i < kMaxNameChars; ++i) {
            if (name[i] != static_cast<uint8_t>(expected[i])) return false;
            if (name[i] == 0) return true;
        }
        return false;
    }

    bool NameMatches(uint32_t kind, const void *name) const {
        if (kind == HOST_OPEN_PATH)
            return std::strcmp(static_cast<const char *>(name), schemaName_) == 0;
        const auto *related = static_cast<const HostRelatedName *>(name);
        if (plan_.faults.WideNames())
            return MatchesWide(static_cast<const uint16_t *>(related->name),
                               BareNameIn(schemaName_));
        return std::strcmp(static_cast<const char *>(related->name), BareNameIn(schemaName_)) == 0;
    }

    int32_t OpenSchema(HostFile **newFile, uint32_t kind, const void *name) {
        if (plan_.OpenFails(kind) || !NameMatches(kind, name)) return 1;
        for (MemoryHostFile &slot : schemaFiles_) {
            if (slot.cursor.open) continue;
            OpenFile(slot, schema_);
            *newFile = &slot.host;
            return 0;
        }
        __builtin_trap();  // more schema files open than streams: the filter leaks them
    }

    // Kind 1 opens carry only a path: they go to the host of this thread made last. Kind 9
    // opens find it through the related file.
    static int32_t Open(HostFile **newFile, uint32_t kind, const void *name, uint32_t flags) {
        if (flags != HOST_OPEN_FLAGS || name == nullptr) __builtin_trap();
        if (kind == HOST_OPEN_RELATED) {
            HostFile *related = static_cast<const HostRelatedName *>(name)->related;
            return From(related).owner->OpenSchema(newFile, kind, name);
        }
        if (kind != HOST_OPEN_PATH || current_ == nullptr) return 1;
        return current_->OpenSchema(newFile, kind, name);
    }

    static constexpr HostFileOps kOps = {&Close, &Read, &Unused, &Seek,   &Tell,
                                         &Info,  &Open, &Seek64, &Tell64};

    static inline thread_local MemoryHost *current_ = nullptr;

    MemoryBytes data_;
    MemoryBytes schema_;
    const char *schemaName_;
    FaultPlan plan_;
    MemoryHostFile dataFile_{};
    MemoryHostFile schemaFiles_[kSchemaHandles]{};
    uint64_t reads_ = 0;
    uint64_t dataReads_ = 0;
};

}  // namespace rbtest
