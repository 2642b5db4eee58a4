// Output files and the output buffer.
#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "failure.h"

namespace rbdump {

namespace {

[[noreturn]] void FailWrite(const std::string &name, int error) {
    Fail(ExitCode::kOutput, name + ": cannot write: " + std::strerror(error) +
                                "; check the folder exists, is writable and has space");
}

// The temporary files a signal must remove: one per worker writing a file at a time, and
// at most kMaxJobs workers. A slot's name is written before it is marked used, and it is
// marked free before the file goes, so the handler never reads a name being written;
// removing a file already renamed or removed fails harmlessly. Workers take and free
// slots under a lock; the handler only reads.
struct CleanupSlot {
    volatile sig_atomic_t used;
    char path[PATH_MAX];
};
constexpr int kCleanupSlots = kMaxJobs + 1;
CleanupSlot cleanupSlots[kCleanupSlots];
std::mutex cleanupLock;

int RememberTemporary(const std::string &path) {
    if (path.size() >= PATH_MAX) return -1;
    const std::lock_guard<std::mutex> lock(cleanupLock);
    for (int i = 0; i < kCleanupSlots; ++i) {
        if (cleanupSlots[i].used) continue;
        std::memcpy(cleanupSlots[i].path, path.c_str(), path.size() + 1);
        cleanupSlots[i].used = 1;
        return i;
    }
    return -1;
}

void ForgetTemporary(int slot) {
    const std::lock_guard<std::mutex> lock(cleanupLock);
    if (slot >= 0) cleanupSlots[slot].used = 0;
}

extern "C" void RemoveTemporariesAndExit(int signal) {
    for (CleanupSlot &slot : cleanupSlots)
        if (slot.used) unlink(slot.path);
    _exit(128 + signal);
}

constexpr int kMaxLinks = 40;  // as the kernel follows at most 40 links in one path

mode_t CreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

void SetUpSignals() {
    signal(SIGPIPE, SIG_DFL);
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndExit;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// A path that reaches something other than a regular file is opened as it is (the kernel
// follows its links, /proc's included); otherwise its links are followed here to the file
// to replace, or to create when the last link dangles.
OutputTarget ResolveOutputTarget(const std::string &path) {
    namespace fs = std::filesystem;
    struct stat reached {};
    if (stat(path.c_str(), &reached) == 0 && !S_ISREG(reached.st_mode)) return {path, true};
    fs::path at(path);
    for (int links = 0;; ++links) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(at, error);
        if (error || !fs::is_symlink(status)) return {at.string(), false};
        if (links == kMaxLinks) FailWrite(path, ELOOP);
        const fs::path next = fs::read_symlink(at, error);
        if (error) FailWrite(path, error.value());
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
}

AtomicFile::AtomicFile(const std::string &target) : target_(target) {
    const std::filesystem::path path(target);
    std::string pattern =
        (path.parent_path() / ("." + path.filename().string() + ".rbdump-XXXXXX")).string();
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) FailWrite(target, errno);
    temporary_ = pattern;
    cleanupSlot_ = RememberTemporary(temporary_);
    fchmod(fd_, CreationMode());
}

AtomicFile::~AtomicFile() {
    CloseDescriptor();
    ForgetTemporary(cleanupSlot_);
    if (!committed_) unlink(temporary_.c_str());
}

void AtomicFile::CloseDescriptor() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void AtomicFile::Close() {
    if (fd_ < 0) return;
    const int result = close(fd_);
    fd_ = -1;
    if (result != 0) FailWrite(target_, errno);
}

void AtomicFile::Commit() {
    Close();
    if (rename(temporary_.c_str(), target_.c_str()) != 0) FailWrite(target_, errno);
    committed_ = true;
    ForgetTemporary(cleanupSlot_);
    cleanupSlot_ = -1;
}

DirectFile::DirectFile(const std::string &path)
    : path_(path), fd_(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0) FailWrite(path_, errno);
}

DirectFile::~DirectFile() {
    if (fd_ >= 0) close(fd_);
}

void DirectFile::Close() {
    const int result = close(fd_);
    fd_ = -1;
    if (result != 0) FailWrite(path_, errno);
}

OutputBuffer::OutputBuffer(int fd, std::string name)
    : buffer_(new char[kSize]), fd_(fd), name_(std::move(name)) {}

void OutputBuffer::Flush() {
    size_t done = 0;
    while (done < used_) {
        const ssize_t wrote = write(fd_, buffer_.get() + done, used_ - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) FailWrite(name_, wrote < 0 ? errno : EIO);
        done += static_cast<size_t>(wrote);
    }
    used_ = 0;
}

void OutputBuffer::PutLarge(std::string_view bytes) {
    while (!bytes.empty()) {
        if (used_ == kSize) Flush();
        const size_t part = std::min(bytes.size(), kSize - used_);
        std::memcpy(buffer_.get() + used_, bytes.data(), part);
        used_ += part;
        bytes.remove_prefix(part);
    }
}

}  // namespace rbdump
