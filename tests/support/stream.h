// Stream: drives one use of the filter over a memory file the way a host does: instance,
// VwLocalUp, the recording host's routines, VwStreamOpen, sections and reads, and the
// cleanup (VwStreamClose, VwLocalDown, VwFreeProc) when the test ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filter.h"
#include "state/instance.h"
#include "memory_file.h"
#include "recording_host.h"

namespace rbtest {

struct StreamOptions {
    uint16_t fileType = VW_FILE_TYPE_RBASE_5000;
    // Nonzero: the data reader VwLocalUp made is replaced by one with exactly this many
    // buffer bytes (rbfilter::ReaderCreateWithCapacity).
    uint32_t readerCapacity = 0;
    // Register the recording host's routines right after VwLocalUp.
    bool attachHost = true;
};

class Stream {
public:
    // Makes the instance and wraps the file at dataPath (which must have been added).
    Stream(MemoryFileSystem &files, std::string dataPath, StreamOptions options = {});
    ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // VwStreamOpen with the data path, or with another name and type.
    int32_t Open();
    int32_t OpenAs(uint16_t fileType, const char *name);
    int32_t Section();
    int32_t Read();
    int32_t ReadRecord(uint32_t recordPosition);
    // VwStreamClose of an open stream; the cleanup then does not close it again.
    int32_t Close();
    // VwLocalDown now; returns the file it gave back. The cleanup then skips it.
    HostFile *LocalDown();

    // Streams the open database to its end: VwStreamSection, then VwStreamRead until a
    // section-end break, again after break 3, done after break 2 (or when a read makes no
    // progress, which fails the test). Breaks 2 and 3 are answered with 1 meanwhile.
    // Returns the host's whole event log.
    std::vector<std::string> ReadAll();

    VwInstance *instance() const { return instance_; }
    VwReader *reader() const { return reader_; }
    rbfilter::VwStreamData &data() { return instance_->stream; }
    MemoryFile &dataFile() { return *dataFile_; }
    RecordingHost &host() { return host_; }
    const OpenInfoRecord &openInfo() const { return openInfo_; }
    bool isOpen() const { return open_; }

private:
    std::string dataPath_;
    StreamOptions options_;
    RecordingHost host_;
    VwInstance *instance_ = nullptr;
    MemoryFile *dataFile_ = nullptr;
    VwReader *reader_ = nullptr;
    OpenInfoRecord openInfo_{};
    bool open_ = false;
    bool localUp_ = false;
};

}  // namespace rbtest
