// The status files of a batch: read back when the batch starts, then appended to, one
// record per line, each line written with one write(2) and fsync'd before the next
// database is counted done. A last line a crash tore (no newline, or not a whole record)
// is cut off when the file is opened, so that the next record starts a line of its own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "status_record.h"

namespace rbdump::batch {

class StatusLog {
public:
    // Opens (or makes) every file of `paths`; the records of the first are the ones read.
    // Fails with kOutput when one cannot be opened.
    explicit StatusLog(const std::vector<std::string> &paths);
    ~StatusLog();
    StatusLog(const StatusLog &) = delete;
    StatusLog &operator=(const StatusLog &) = delete;

    // The last record of each database (by its data file) in the first file.
    const std::map<std::string, StatusRecord> &lastRecords() const { return last_; }

    // Appends `record` to every file and waits until it is on disk.
    void Append(const StatusRecord &record);

private:
    struct File {
        std::string path;
        int fd;
    };
    std::vector<File> files_;
    std::map<std::string, StatusRecord> last_;
};

}  // namespace rbdump::batch
