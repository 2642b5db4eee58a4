// Output files and the output buffer.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "failure.h"

namespace rbdump {

namespace {

[[noreturn]] void FailWrite(const std::string &name, int error) {
    Fail(ExitCode::kOutput, name + ": cannot write: " + std::strerror(error) +
                                "; check the folder exists, is writable and has space");
}

mode_t CreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

AtomicFile::AtomicFile(const std::string &target) : target_(target) {
    const std::filesystem::path path(target);
    std::string pattern =
        (path.parent_path() / ("." + path.filename().string() + ".rbdump-XXXXXX")).string();
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) FailWrite(target, errno);
    temporary_ = pattern;
    fchmod(fd_, CreationMode());
}

AtomicFile::~AtomicFile() {
    CloseDescriptor();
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
