// The HostFile the kit gives the filter: a POSIX file descriptor behind the nine-place
// operation table, with path opens (kind 1) and opens beside a related file (kind 9).
#pragma once

#include <cstdint>
#include <string>

#include "rbfilter/host.h"

namespace rbhost {

// The first system read that failed among the files of one filter instance: the data file
// and the schema file the filter opens beside it. The filter takes a failed read for the end
// of the data, so the kit keeps the failure to tell an I/O error from damage.
struct ReadFailure {
    int systemError = 0;  // errno of the first failed read; 0 while none failed
    std::string path;
};

// Makes the files the filter opens on this thread, while the scope lives, note their failed
// reads in `failure`. The open operation has no argument that tells whose file it opens, so
// the instance that calls the filter says it this way.
class ReadFailureScope {
public:
    explicit ReadFailureScope(ReadFailure &failure);
    ~ReadFailureScope();
    ReadFailureScope(const ReadFailureScope &) = delete;
    ReadFailureScope &operator=(const ReadFailureScope &) = delete;

private:
    ReadFailure *previous_;
};

// A HostFile over a read-only descriptor. It keeps its own position and the size the file
// had when opened, so seeks, tells and reads at or past the end cost no system call: the
// filter's reader asks again at every fetch past the end of a damaged file. Files are not
// expected to change while they are read. The filter closes the files it opened itself
// through the close operation, which also frees the object; the kit closes the data file
// with Close().
struct PosixFile {
    HostFile base;  // first: the filter's HostFile* is this object's address
    int fd;
    int64_t size;
    int64_t position;
    std::string path;
    ReadFailure *failure;  // where a failed read is noted; null for none

    // Opens `path` read-only; null when it cannot be opened (errno tells why). Its failed
    // reads are noted in `failure`, or in the scope's when it is null.
    static PosixFile *Open(const std::string &path, ReadFailure *failure = nullptr);
    static void Close(PosixFile *file);
};

}  // namespace rbhost
