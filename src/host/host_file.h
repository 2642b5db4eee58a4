// Calls through a HostFile's operation table. The filter reaches the host's files only
// through these, so a debugger or a test has one place to watch every file operation.
#pragma once

#include <cstdint>

#include "host.h"

namespace rbfilter {

inline int32_t HostClose(HostFile *file) { return file->ops->close(file); }

inline int32_t HostRead(HostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    return file->ops->read(file, buffer, size, count);
}

inline int32_t HostSeek(HostFile *file, uint32_t position) {
    return file->ops->seek(file, HOST_SEEK_FROM_START, position);
}

inline int32_t HostTell(HostFile *file, uint32_t *position) {
    return file->ops->tell(file, position);
}

inline int32_t HostInfo(HostFile *file, uint32_t code, void *answer) {
    return file->ops->info(file, code, answer);
}

// The open operation comes from an open file's table but does not get that file.
inline int32_t HostOpen(HostFile *through, HostFile **newFile, uint32_t kind, const void *name) {
    return through->ops->open(newFile, kind, name, HOST_OPEN_FLAGS);
}

// True when the host offers 64-bit positions for this file: info 24 answers 0 and both
// operations are present. Asked anew at every buffer fill, as hosts may change their mind.
inline bool HostHasPositions64(HostFile *file) {
    return HostInfo(file, HOST_INFO_HAS_POS64, nullptr) == 0 && file->ops->seek64 != nullptr &&
           file->ops->tell64 != nullptr;
}

inline int32_t HostSeek64(HostFile *file, int64_t position) {
    return file->ops->seek64(file, HOST_SEEK_FROM_START, position);
}

inline int32_t HostTell64(HostFile *file, int64_t *position) {
    return file->ops->tell64(file, position);
}

}  // namespace rbfilter
