// Output files and the output buffer.
#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "failure.h"

namespace rbdump {

void FailWrite(const std::string &name, int error) {
    Fail(ExitCode::kOutput, name + ": cannot write: " + std::strerror(error) +
                                "; check the folder exists, is writable and has space");
}

namespace {

// The temporary files a signal must remove, by slot: one per worker writing a file at a
// time. Signals are taken by a thread of their own (sigwait), not by a handler, so that it
// can hold the same lock under which a file is created and its name kept: no temporary file
// exists that the signal thread does not know of.
// The slots and the note are never destroyed: a signal may come while the process runs
// its exit handlers, and the signal thread reads them then.
std::mutex cleanupLock;
std::vector<std::string> &cleanupSlots = *new std::vector<std::string>;  // "" = a free slot
std::function<void(int)> &signalNote = *new std::function<void(int)>;    // under cleanupLock

int RememberTemporaryLocked(const std::string &path) {
    for (size_t i = 0; i < cleanupSlots.size(); ++i) {
        if (!cleanupSlots[i].empty()) continue;
        cleanupSlots[i] = path;
        return static_cast<int>(i);
    }
    cleanupSlots.push_back(path);
    return static_cast<int>(cleanupSlots.size() - 1);
}

void ForgetTemporary(int slot) {
    const std::lock_guard<std::mutex> lock(cleanupLock);
    if (slot >= 0) cleanupSlots[static_cast<size_t>(slot)].clear();
}

// Waits for SIGINT, SIGTERM or SIGHUP, then removes the temporary files, says the note,
// and ends the process with 128 + the signal, holding the lock so that no file is created
// (and no note changed) meanwhile.
void RemoveTemporariesOnSignal(sigset_t signals) {
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) continue;
        const std::lock_guard<std::mutex> lock(cleanupLock);
        for (const std::string &path : cleanupSlots)
            if (!path.empty()) unlink(path.c_str());
        if (signalNote) signalNote(signal);
        std::fflush(stderr);
        _exit(128 + signal);
    }
}

constexpr int kMaxLinks = 40;  // as the kernel follows at most 40 links in one path

mode_t CreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

// Blocked in every thread (threads started later inherit the mask) and taken by one.
void SetUpSignals() {
    signal(SIGPIPE, SIG_DFL);
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(RemoveTemporariesOnSignal, signals).detach();
}

void SetSignalNote(std::function<void(int signal)> note) {
    const std::lock_guard<std::mutex> lock(cleanupLock);
    signalNote = std::move(note);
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

// One mkdir per part of the path, so that EEXIST is judged for each part by what is there
// once it has failed: a folder someone else made between a check and the mkdir is fine.
void MakeFolder(const std::string &path) {
    std::filesystem::path made;
    for (const std::filesystem::path &part : std::filesystem::path(path)) {
        made /= part;
        if (mkdir(made.c_str(), 0777) == 0) continue;
        const int error = errno;
        struct stat there {};
        if (error == EEXIST && stat(made.c_str(), &there) == 0 && S_ISDIR(there.st_mode))
            continue;
        Fail(ExitCode::kOutput, path + ": cannot make the folder: " + std::strerror(error));
    }
}

AtomicFile::AtomicFile(const std::string &target) : target_(target) {
    const std::filesystem::path path(target);
    std::string pattern =
        (path.parent_path() / ("." + path.filename().string() + ".rbdump-XXXXXX")).string();
    {
        const std::lock_guard<std::mutex> lock(cleanupLock);
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0) cleanupSlot_ = RememberTemporaryLocked(pattern);
    }
    if (fd_ < 0) FailWrite(target, errno);
    temporary_ = pattern;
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

OutputBuffer::OutputBuffer(ChunkTaker &taker) : buffer_(new char[kSize]), taker_(&taker) {}

void OutputBuffer::Write(const char *bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t wrote = write(fd_, bytes + done, count - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) FailWrite(name_, wrote < 0 ? errno : EIO);
        done += static_cast<size_t>(wrote);
    }
}

void OutputBuffer::Flush() {
    if (used_ == 0) return;
    if (taker_ != nullptr)
        taker_->Take(buffer_, used_);
    else
        Write(buffer_.get(), used_);
    used_ = 0;
}

void OutputBuffer::WriteThrough(std::string_view bytes) {
    Flush();
    Write(bytes.data(), bytes.size());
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
