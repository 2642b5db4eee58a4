// The kit's lean in-memory host, for the fuzz targets, the benchmarks and the tests that
// need a host that allocates nothing: a data file and a schema file over bytes the caller
// owns, the schema file found by a kind 1 or a kind 9 open, and a fault schedule that makes
// chosen host operations fail. No logging and no allocation, so a run spends its time in the
// filter; a misuse of the files (an origin other than 0, a close of a closed file, more
// schema files open than the filter could hold) is a trap. The logging memory file system
// (memory_file.h) delivers its reads and cuts its names with the same pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host.h"

namespace rbtest {

// What the host does wrong, and when. Bit k of a mask makes the (k+1)th operation of that
// kind fail (over both files, counted from the host's start); operations after the 64th
// never fail.
struct Faults {
    uint64_t failReads = 0;
    uint64_t failSeeks = 0;
    uint64_t failTells = 0;        // a failed tell answers 1 and leaves the position unset
    uint64_t failOpens = 0;        // opens of either kind
    uint32_t maxReadBytes = 0;     // a read delivers at most this many bytes; 0 = no limit
    bool positions64 = true;       // info 24 answers 0 and seek64, tell64 are present
    bool failPathOpen = false;     // kind 1 opens fail, so the filter tries kind 9
    bool failRelatedOpen = false;  // kind 9 opens fail
    bool failNameInfo = false;     // info 14 answers 1
    uint32_t nameWidth = 1;        // the word info 14 writes; 4 = 16-bit names for kind 9
};

// Whether the operation of this index (0 = the first of its kind) is one that `mask` makes
// fail: bit k fails the (k+1)th; operations after the 64th never fail.
inline bool ScheduledToFail(uint64_t mask, uint32_t index) {
    return index < 64 && ((mask >> index) & 1) != 0;
}

// How many of `wanted` bytes a read at `position` of a file of `size` bytes delivers when a
// read gives at most `maxReadBytes` (0 = no limit).
inline uint32_t DeliveredBytes(uint64_t size, uint64_t position, uint32_t wanted,
                               uint32_t maxReadBytes) {
    if (maxReadBytes != 0 && wanted > maxReadBytes) wanted = maxReadBytes;
    const uint64_t left = position < size ? size - position : 0;
    return static_cast<uint32_t>(wanted < left ? wanted : left);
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
    MemoryHost *owner;
    const uint8_t *bytes;
    size_t size;
    uint64_t position;
    bool open;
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
        : schema_(schema), schemaSize_(schemaSize), schemaName_(schemaName), faults_(faults) {
        data_ = MakeFile(data, dataSize);
        current_ = this;
    }
    ~MemoryHost() {
        if (current_ == this) current_ = nullptr;
    }
    MemoryHost(const MemoryHost &) = delete;
    MemoryHost &operator=(const MemoryHost &) = delete;

    HostFile *dataFile() { return &data_.host; }
    // Schema files the filter opened and has not closed.
    int openSchemaFiles() const {
        int count = 0;
        for (const MemoryHostFile &file : schemas_) count += file.open ? 1 : 0;
        return count;
    }
    // Operations made to fail (by the schedule or a one-off request) since the host was made.
    uint32_t injectedFailures() const { return injectedFailures_; }
    // Host reads so far, on both files, and of the data file alone.
    uint64_t reads() const { return reads_; }
    uint64_t dataReads() const { return dataReads_; }
    size_t dataSize() const { return data_.size; }
    // Moves the data file's position behind the filter's back.
    void MoveDataTo(uint64_t position) { data_.position = position; }
    // A new schedule, counted from the next operation of each kind.
    void Schedule(const Faults &schedule) {
        faults_.failReads = schedule.failReads;
        faults_.failSeeks = schedule.failSeeks;
        faults_.failTells = schedule.failTells;
        faults_.failOpens = schedule.failOpens;
        readIndex_ = seekIndex_ = tellIndex_ = openIndex_ = 0;
    }
    // The next read, or the next seek, fails whatever the schedule says.
    void FailNextRead() { failNextRead_ = true; }
    void FailNextSeek() { failNextSeek_ = true; }
    void ForgetNextFailures() { failNextRead_ = failNextSeek_ = false; }

private:
    static constexpr size_t kMaxNameChars = 300;

    MemoryHostFile MakeFile(const uint8_t *bytes, size_t size) {
        MemoryHostFile file{};
        file.host.ops = faults_.positions64 ? &kOps64 : &kOps32;
        file.owner = this;
        file.bytes = bytes;
        file.size = size;
        file.open = true;
        return file;
    }

    static MemoryHostFile &From(HostFile *host) {
        auto *file = reinterpret_cast<MemoryHostFile *>(host);
        if (!file->open) __builtin_trap();  // the filter used a file it had closed
        return *file;
    }

    // True when the schedule (or a one-off request) makes this operation fail; counts it.
    bool Fails(uint64_t mask, uint32_t &counter, bool *next) {
        const bool scheduled = ScheduledToFail(mask, counter++);
        const bool requested = next != nullptr && *next;
        if (!scheduled && !requested) return false;
        if (requested) *next = false;
        ++injectedFailures_;
        return true;
    }

    static int32_t Close(HostFile *host) {
        MemoryHostFile &file = From(host);
        if (&file == &file.owner->data_) __builtin_trap();  // the data file is the host's
        file.open = false;
        return 0;
    }

    static int32_t Read(HostFile *host, void *buffer, uint32_t size, uint32_t *count) {
        MemoryHostFile &file = From(host);
        MemoryHost &self = *file.owner;
        ++self.reads_;
        if (&file == &self.data_) ++self.dataReads_;
        if (self.Fails(self.faults_.failReads, self.readIndex_, &self.failNextRead_)) return 1;
        const uint32_t delivered =
            DeliveredBytes(file.size, file.position, size, self.faults_.maxReadBytes);
        if (delivered > 0) std::memcpy(buffer, file.bytes + file.position, delivered);
        file.position += delivered;
        *count = delivered;
        return 0;
    }

    static void Unused() { __builtin_trap(); }

    static int32_t SeekTo(HostFile *host, int32_t origin, int64_t position) {
        MemoryHostFile &file = From(host);
        MemoryHost &self = *file.owner;
        if (origin != HOST_SEEK_FROM_START) __builtin_trap();
        if (position < 0 || self.Fails(self.faults_.failSeeks, self.seekIndex_,
                                                &self.failNextSeek_))
            return 1;
        file.position = static_cast<uint64_t>(position);
        return 0;
    }

    static int32_t Seek(HostFile *host, int32_t origin, uint32_t position) {
        return SeekTo(host, origin, position);
    }

    static int32_t Seek64(HostFile *host, int32_t origin, int64_t position) {
        return SeekTo(host, origin, position);
    }

    template <typename Position>
    static int32_t TellAs(HostFile *host, Position *position) {
        MemoryHostFile &file = From(host);
        MemoryHost &self = *file.owner;
        if (self.Fails(self.faults_.failTells, self.tellIndex_, nullptr)) return 1;
        *position = static_cast<Position>(file.position);
        return 0;
    }

    static int32_t Tell(HostFile *host, uint32_t *position) { return TellAs(host, position); }
    static int32_t Tell64(HostFile *host, int64_t *position) { return TellAs(host, position); }

    static int32_t Info(HostFile *host, uint32_t code, void *answer) {
        const Faults &faults = From(host).owner->faults_;
        if (code == HOST_INFO_HAS_POS64) return faults.positions64 ? 0 : 1;
        if (code != HOST_INFO_NAME_WIDTH || faults.failNameInfo) return 1;
        std::memcpy(answer, &faults.nameWidth, sizeof faults.nameWidth);
        return 0;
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
        if (faults_.nameWidth == HOST_NAME_WIDTH_16BIT)
            return MatchesWide(static_cast<const uint16_t *>(related->name),
                               BareNameIn(schemaName_));
        return std::strcmp(static_cast<const char *>(related->name), BareNameIn(schemaName_)) == 0;
    }

    int32_t OpenSchema(HostFile **newFile, uint32_t kind, const void *name) {
        const bool fails = kind == HOST_OPEN_PATH ? faults_.failPathOpen : faults_.failRelatedOpen;
        if (Fails(faults_.failOpens, openIndex_, nullptr) || fails || !NameMatches(kind, name))
            return 1;
        for (MemoryHostFile &slot : schemas_) {
            if (slot.open) continue;
            slot = MakeFile(schema_, schemaSize_);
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

    static constexpr HostFileOps kOps64 = {&Close, &Read,   &Unused, &Seek,   &Tell,
                                           &Info,  &Open,   &Seek64, &Tell64};
    static constexpr HostFileOps kOps32 = {&Close, &Read, &Unused, &Seek,  &Tell,
                                           &Info,  &Open, nullptr, nullptr};

    static inline thread_local MemoryHost *current_ = nullptr;

    MemoryHostFile data_{};
    MemoryHostFile schemas_[kSchemaHandles]{};
    const uint8_t *schema_;
    size_t schemaSize_;
    const char *schemaName_;
    Faults faults_;
    uint32_t readIndex_ = 0;
    uint32_t seekIndex_ = 0;
    uint32_t tellIndex_ = 0;
    uint32_t openIndex_ = 0;
    bool failNextRead_ = false;
    bool failNextSeek_ = false;
    uint32_t injectedFailures_ = 0;
    uint64_t reads_ = 0;
    uint64_t dataReads_ = 0;
};

}  // namespace rbtest
