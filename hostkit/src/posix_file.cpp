// POSIX-backed HostFile operations. Every operation answers 0 for success and -1 for
// failure; none throws, since they are called from inside the filter.
#include "posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "paths.h"

namespace rbhost {

namespace {

// Where files opened on this thread note failed reads when their open names no place; null outside
// any ReadFailureScope. PosixFile::Open copies the pointer into the file, so ending a scope
// affects later opens only, and the ReadFailure has to outlive the files that took it.
thread_local ReadFailure *tScopeFailure = nullptr;

PosixFile *Self(HostFile *file) {
    return reinterpret_cast<PosixFile *>(file);
}

// The object is freed whatever close() answers, so the handle is dead even after -1 and must not
// be closed again.
int32_t OpClose(HostFile *file) {
    PosixFile *self = Self(file);
    const int result = close(self->fd);
    delete self;
    return result == 0 ? 0 : -1;
}

// Keeps the first failure only: later ones often follow from it.
void NoteFailedRead(PosixFile &file, int systemError) {
    // A nonzero systemError marks the place as taken. It is set last, outside the try, so it is
    // kept even when copying the path throws.
    if (file.failure == nullptr || file.failure->systemError != 0) return;
    try {
        file.failure->path = file.path;
    } catch (...) {
        // The path could not be copied: the errno alone still tells the failure.
    }
    file.failure->systemError = systemError;
}

// Reads at the file's own position and leaves the descriptor's offset alone. The end of the file
// is a success with a short count: 20 bytes asked at position 90 of a 100-byte file give 10, and
// the next read gives 0.
int32_t OpRead(HostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    PosixFile *self = Self(file);
    auto *bytes = static_cast<char *>(buffer);
    uint32_t done = 0;
    while (done < size && self->position < self->size) {
        const ssize_t got = pread(self->fd, bytes + done, size - done, self->position);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Bytes that arrived before the failure still count, and the position already stands
            // after them.
            NoteFailedRead(*self, errno);
            *count = done;
            return -1;
        }
        // The file became shorter than the size taken at opening; without this the loop would
        // never end.
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
        self->position += got;
    }
    *count = done;
    return 0;
}

int32_t OpSeek64(HostFile *file, int32_t origin, int64_t position) {
    PosixFile *self = Self(file);
    const int64_t base = origin == 1 ? self->position : origin == 2 ? self->size : 0;
    // Refuses a target before byte 0 without forming the sum. With size 100 and origin 2, -100
    // lands on 0 and -101 fails. A target past the end is accepted, and reads there deliver 0
    // bytes.
    if (position < -base) return -1;
    self->position = base + position;
    return 0;
}

// The offset is unsigned, so this form cannot move backwards: 0xFFFFFFFF means 4294967295 bytes
// forward, not -1.
int32_t OpSeek(HostFile *file, int32_t origin, uint32_t position) {
    return OpSeek64(file, origin, static_cast<int64_t>(position));
}

int32_t OpTell64(HostFile *file, int64_t *position) {
    *position = Self(file)->position;
    return 0;
}

int32_t OpTell(HostFile *file, uint32_t *position) {
    const int64_t where = Self(file)->position;
    // A larger position would be cut to its low 32 bits, 4294967296 coming back as 0, so the call
    // fails and leaves the answer unwritten.
    if (where > INT64_C(0xFFFFFFFF)) return -1;
    *position = static_cast<uint32_t>(where);
    return 0;
}

constexpr uint32_t kEightBitNames = 1;

int32_t OpInfo(HostFile *, uint32_t code, void *answer) {
    // The return value alone is the answer here; nothing is written to `answer`.
    if (code == HOST_INFO_HAS_POS64) return 0;
    if (code == HOST_INFO_NAME_WIDTH && answer != nullptr) {
        *static_cast<uint32_t *>(answer) = kEightBitNames;
        return 0;
    }
    return -1;
}

int32_t OpenPath(HostFile **newFile, const std::string &path, ReadFailure *failure) {
    PosixFile *file = PosixFile::Open(path, failure);
    if (file == nullptr) return -1;
    *newFile = &file->base;
    return 0;
}

// Kind 9: a bare name in the related file's folder, matched ignoring case, since databases
// often come from systems that ignore it.
int32_t OpenRelated(HostFile **newFile, const HostRelatedName *related) {
    if (related == nullptr || related->related == nullptr || related->name == nullptr) return -1;
    const std::string directory = DirectoryOf(Self(related->related)->path);
    const std::string found = FindIgnoringCase(directory, static_cast<const char *>(related->name));
    if (found.empty()) return -1;
    // The new file notes its failures where the related file does, so both report to one place;
    // the thread's scope counts only when that pointer is null.
    return OpenPath(newFile, directory + "/" + found, Self(related->related)->failure);
}

// `kind` decides what `name` points at: a path string or a HostRelatedName. On failure `*newFile`
// is left as it was.
int32_t OpOpen(HostFile **newFile, uint32_t kind, const void *name, uint32_t) {
    if (newFile == nullptr || name == nullptr) return -1;
    try {
        if (kind == HOST_OPEN_PATH)
            return OpenPath(newFile, static_cast<const char *>(name), nullptr);
        if (kind == HOST_OPEN_RELATED)
            return OpenRelated(newFile, static_cast<const HostRelatedName *>(name));
    } catch (...) {
        return -1;  // std::string could not allocate
    }
    return -1;
}

const HostFileOps kOperations = {OpClose, OpRead, nullptr,  OpSeek,  OpTell,
                                 OpInfo,  OpOpen, OpSeek64, OpTell64};

}  // namespace

// Scopes nest by saving the pointer they replace, so they must end in reverse order on the thread
// that made them.
ReadFailureScope::ReadFailureScope(ReadFailure &failure) : previous_(tScopeFailure) {
    tScopeFailure = &failure;
}

ReadFailureScope::~ReadFailureScope() { tScopeFailure = previous_; }

PosixFile *PosixFile::Open(const std::string &path, ReadFailure *failure) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // open() accepts a directory when only reading is asked for, so it has to be turned away here.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    auto *file = new (std::nothrow)
        PosixFile{HostFile{&kOperations}, fd, static_cast<int64_t>(info.st_size), 0, std::string(),
                  failure != nullptr ? failure : tScopeFailure};
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    file->path = path;
    return file;
}

void PosixFile::Close(PosixFile *file) {
    if (file != nullptr) OpClose(&file->base);
}

}  // namespace rbhost
