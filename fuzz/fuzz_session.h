// FuzzSession: one use of the filter over a MemoryHost, driven the way a host drives it
// (VwAllocProc, VwLocalUp, the checking routines, VwStreamOpen ... VwStreamClose,
// VwLocalDown, VwFreeProc), with the checks that hold on every path: the schema file is
// closed once the stream is, the data file comes back from VwLocalDown never closed, a read
// of an unfinished section makes progress, and no stream call after the open touches the
// heap (counted where a sanitizer runtime offers allocation hooks).
#pragma once

#include <cstdint>

#include "checking_host.h"
#include "filter.h"
#include "memory_host.h"

namespace rbfuzz {

// The names the sessions use: the data file carries the digit 2, its schema file 1.
inline constexpr char kDataName[] = "FUZZ2.RBF";
inline constexpr char kSchemaName[] = "FUZZ1.RBF";

// The host's appetite: enough for every path of the databases the targets make, and a bound
// on the time one input takes however large the counts in its file are.
inline constexpr uint64_t kMaxRecords = 1024;
inline constexpr uint64_t kMaxHostReads = uint64_t{1} << 16;

class FuzzSession {
public:
    // `readerCapacity` 0 keeps the reader VwLocalUp made (its size from option 112); any
    // other value replaces it by one with exactly that many buffer bytes. The host stops
    // every read once kMaxRecords records or kMaxHostReads host reads are spent.
    // `routineGroups` says which output routines it registers (checking_host.h).
    FuzzSession(rbtest::MemoryHost &files, uint32_t readerCapacity,
                uint8_t routineGroups = kAllRoutines);
    ~FuzzSession();
    FuzzSession(const FuzzSession &) = delete;
    FuzzSession &operator=(const FuzzSession &) = delete;

    // VwStreamOpen; a stream still open is closed first.
    int32_t Open(uint16_t fileType = VW_FILE_TYPE_RBASE_5000);
    void Close();
    bool isOpen() const { return open_; }

    void Section();
    // VwStreamRead. After a section-end break it must make no host call; otherwise it must
    // send a break (a host would call a read that makes no progress for ever), unless the
    // save block names no table.
    void Read();

    // VwStreamReadRecord at a position, as a host may call it between reads.
    void ReadRecord(uint32_t position);
    // Puts `position` into the save block's seekPosition (VwGetData, VwSetData) and calls
    // VwStreamSeek: the host goes back to a position it noted.
    void Seek(uint32_t position);

    // Streams the open database to its end as a host does: each section, then reads until a
    // section-end break, then one more read after break 2, which must stream nothing. Each
    // section delivers at most its catalog count of records and reports a damaged chain at
    // most once. Ends early once the host's record budget or `maxSections` is spent.
    void ReadAll(uint64_t maxSections);

    VwInstance *instance() const { return instance_; }
    VwReader *reader() const { return reader_; }
    CheckingHost &host() { return host_; }

private:
    rbtest::MemoryHost &files_;
    CheckingHost host_;
    VwInstance *instance_ = nullptr;
    VwReader *reader_ = nullptr;
    bool open_ = false;
    // Between a section-end break and the next section start or seek: reads stream nothing.
    bool sectionEnded_ = false;
};

}  // namespace rbfuzz
