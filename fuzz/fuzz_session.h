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
    // VwStreamRead. Every read sends a break (a host loops on reads until break 2). After a
    // section-end break a read sends that break again and nothing else: break 3 until a
    // section start, a seek or a direct record read, break 2 until a seek or a new open.
    void Read();

    // VwStreamReadRecord at a position, as a host may call it between reads.
    void ReadRecord(uint32_t position);
    // Puts `position` into the save block's seekPosition (VwGetData, VwSetData) and calls
    // VwStreamSeek: the host goes back to a position it noted.
    void Seek(uint32_t position);

    // Streams the open database to its end as a host does: each section, then reads until a
    // section-end break, then one more read after break 2, which must send break 2 alone. Each
    // section delivers at most its catalog count of records and reports a damaged chain at
    // most once; the last one may also report tables lost after it. Ends early once the
    // host's record budget or `maxSections` is spent.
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
    // The section-end break every read must repeat, alone; 0 while reads may stream.
    uint32_t repeatedBreak_ = 0;
    // A direct record read moved the reader since the walk's last record.
    bool readerMoved_ = false;
};

}  // namespace rbfuzz
