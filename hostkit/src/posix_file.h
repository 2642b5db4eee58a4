// The HostFile the kit gives the filter: a POSIX file descriptor behind the nine-place
// operation table, with path opens (kind 1) and opens beside a related file (kind 9).
#pragma once

#include <cstdint>
#include <string>

#include "rbfilter/host.h"

namespace rbhost {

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

    // Opens `path` read-only; null when it cannot be opened (errno tells why).
    static PosixFile *Open(const std::string &path);
    static void Close(PosixFile *file);
};

// The entry of `directory` whose name equals `name` ignoring ASCII case: the exact name
// when it exists, else the first match in directory order; empty when there is none.
std::string FindIgnoringCase(const std::string &directory, const std::string &name);

}  // namespace rbhost
