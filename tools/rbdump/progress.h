// The progress line on stderr: shown only on a terminal, only once a run has taken more
// than a moment, and updated a few times a second from the record positions of the batches.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace rbdump {

class Progress {
public:
    // `enabled` is false with --quiet; the line never shows when stderr is not a terminal.
    Progress(bool enabled, uint64_t dataFileSize);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void BeginTable(const std::string &name);
    // `count` more records, the last at data file `position`.
    void Records(uint64_t count, uint32_t position) {
        records_ += count;
        if (enabled_) Show(position);
    }
    // Clears the line so that messages after it start on a clean line.
    void Clear();

private:
    void Show(uint32_t position);

    bool enabled_;
    bool shown_ = false;
    uint64_t size_;
    uint64_t records_ = 0;
    std::string table_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace rbdump
