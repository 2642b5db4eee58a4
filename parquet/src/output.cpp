// Where a file's bytes go: a descriptor the caller holds, or a file of its own that takes
// its name only once complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "rbparquet/writer.h"

namespace rbparquet {

namespace {

[[noreturn]] void FailWrite(const std::string &name, int error) {
    throw WriteError(error, name, name + ": cannot write: " + std::strerror(error));
}

void WriteAll(int fd, std::string_view bytes, const std::string &name) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            FailWrite(name, errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

// The mode a new file gets under the process's umask. The writer runs inside other programs
// (Python) whose threads may create files meanwhile, so the mask is read from
// /proc/self/status rather than set and set back; only without that line is it swapped.
mode_t CreationMode() {
    if (FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(0666 & ~mask);
    }
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

void DescriptorOutput::Write(std::string_view bytes) { WriteAll(fd_, bytes, name_); }

FileOutput::FileOutput(std::string path) : path_(std::move(path)) {
    const std::filesystem::path target(path_);
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".parquet-XXXXXX")).string();
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) FailWrite(path_, errno);
    temporary_ = pattern;
    fchmod(fd_, CreationMode());
}

FileOutput::~FileOutput() {
    if (fd_ >= 0) {
        close(fd_);
        unlink(temporary_.c_str());
    }
}

void FileOutput::Write(std::string_view bytes) {
    if (fd_ < 0) FailWrite(path_, EBADF);
    WriteAll(fd_, bytes, path_);
}

void FileOutput::Commit() {
    if (fd_ < 0) FailWrite(path_, EBADF);
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0 || rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        unlink(temporary_.c_str());
        FailWrite(path_, error);
    }
}

}  // namespace rbparquet
