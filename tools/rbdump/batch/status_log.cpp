// Reading, repairing and appending the status files.
#include "status_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "failure.h"

namespace rbdump::batch {

namespace {

[[noreturn]] void FailStatus(const std::string &path, int error) {
    Fail(ExitCode::kOutput, path + ": cannot write the status file: " + std::strerror(error));
}

std::string ReadAll(int fd, const std::string &path) {
    std::string text;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) FailStatus(path, errno);
        if (got == 0) return text;
        text.append(buffer, static_cast<size_t>(got));
        at += got;
    }
}

// The records of `text`, line by line; cuts the file after its last whole record when the
// line after it is torn.
std::map<std::string, StatusRecord> ReadRecords(int fd, const std::string &path, bool keep) {
    const std::string text = ReadAll(fd, path);
    std::map<std::string, StatusRecord> last;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::optional<StatusRecord> record =
            end == std::string::npos ? std::nullopt
                                     : ParseStatusLine(text.substr(start, end - start));
        if (!record && (end == std::string::npos || end + 1 == text.size())) break;
        if (record && keep) last[record->database] = *record;
        start = end + 1;
    }
    if (start < text.size() && ftruncate(fd, static_cast<off_t>(start)) != 0)
        FailStatus(path, errno);
    return last;
}

void WriteWhole(int fd, const std::string &path, const std::string &line) {
    for (size_t done = 0; done < line.size();) {
        const ssize_t wrote = write(fd, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) FailStatus(path, errno);
        done += static_cast<size_t>(wrote);
    }
}

}  // namespace

StatusLog::StatusLog(const std::vector<std::string> &paths, bool sync) : sync_(sync) {
    for (const std::string &path : paths) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0) FailStatus(path, errno);
        files_.push_back({path, fd});
        std::map<std::string, StatusRecord> records = ReadRecords(fd, path, files_.size() == 1);
        if (files_.size() == 1) last_ = std::move(records);
    }
}

StatusLog::~StatusLog() {
    for (const File &file : files_) close(file.fd);
}

void StatusLog::Append(const StatusRecord &record) {
    const std::string line = StatusLine(record);
    for (const File &file : files_) {
        WriteWhole(file.fd, file.path, line);
        if (sync_ && fsync(file.fd) != 0) FailStatus(file.path, errno);
    }
    last_[ReadBack(record).database] = record;
}

}  // namespace rbdump::batch
