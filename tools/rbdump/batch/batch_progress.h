// What a batch says while it runs and when it ends: on a terminal a progress line
// (databases done of all, rows per second, time left by the bytes of the data files still
// to do), and at the end one summary line by outcome, then one line per database that was
// refused or failed, with its message.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "status_record.h"

namespace rbdump::batch {

class BatchProgress {
public:
    // `total` databases to run, `totalBytes` the sizes of their data files; `skipped`
    // complete before.
    BatchProgress(bool enabled, size_t total, uint64_t totalBytes, size_t skipped);

    // One database ended, with its record and the size of its data file.
    void Ended(const StatusRecord &record, uint64_t dataBytes);
    // Clears the line and prints the summary.
    void Summarize(bool stopped);

private:
    void Show();

    bool enabled_;
    size_t total_;
    uint64_t totalBytes_;
    size_t skipped_;
    size_t done_ = 0;
    uint64_t doneBytes_ = 0;
    uint64_t rows_ = 0;
    bool shown_ = false;
    std::map<Outcome, size_t> counts_;
    std::vector<std::string> listed_;  // the refused and failed, one line each
    std::chrono::steady_clock::time_point start_;
};

}  // namespace rbdump::batch
