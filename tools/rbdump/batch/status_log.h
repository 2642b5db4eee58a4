// The status files of a batch: read back when the batch starts, then appended to, one
// record per line, each line with one write(2) to a file opened O_APPEND, which no kill of
// the batch can leave half written but a crash of the system can. With --sync each line is
// fsync'd before the batch goes on (as the outputs are, partial_outputs.h); without, the
// records are as durable as the outputs they describe: an fsync of the record alone would
// claim outputs a power loss may still take, and waits for the children's data to reach
// the disk (it makes a batch of large exports take twice as long). A last line a crash tore
// (no newline, or not a whole record) is cut off when the file is opened, so that the next
// record starts a line of its own.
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
    StatusLog(const std::vector<std::string> &paths, bool sync);
    ~StatusLog();
    StatusLog(const StatusLog &) = delete;
    StatusLog &operator=(const StatusLog &) = delete;

    // The last record of each database in the first file, by its data file as read back
    // (status_record.h), and of those appended since.
    const std::map<std::string, StatusRecord> &lastRecords() const { return last_; }

    // Appends `record` to every file; with sync, waits until it is on disk.
    void Append(const StatusRecord &record);

private:
    struct File {
        std::string path;
        int fd;
    };
    std::vector<File> files_;
    bool sync_;
    std::map<std::string, StatusRecord> last_;
};

}  // namespace rbdump::batch
