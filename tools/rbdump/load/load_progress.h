// How far a load has come, for what a signal that ends it says on stderr: the tables
// committed, the one whose transaction the closing connection rolls back (every table begun,
// with --one-transaction), and those not begun. Set as the signal note while it lives.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rbdump {

class LoadProgress {
public:
    // `tables` as messages show them, in the order they load; `server` as shown.
    LoadProgress(std::string server, std::vector<std::string> tables);
    ~LoadProgress();
    LoadProgress(const LoadProgress &) = delete;
    LoadProgress &operator=(const LoadProgress &) = delete;

    // Table `slot` begins.
    void Begin(size_t slot);
    // Runs `commit`, which commits the tables before `upTo`. A signal meanwhile waits for it
    // (a few seconds at most) to know what the server holds.
    void Commit(size_t upTo, const std::function<void()> &commit);

    // The one line a signal leaves: what is committed, rolled back and not loaded. No table
    // commits after it (the process is about to end).
    std::string Describe(int signal);

private:
    std::string server_;
    std::vector<std::string> tables_;
    // Takes commitLock_ once no COMMIT is under way; false when one still is after a few
    // seconds.
    bool AwaitCommit();

    std::mutex commitLock_;
    std::atomic<size_t> committed_{0};  // tables [0, committed_) are committed
    std::atomic<size_t> begun_{0};      // tables [committed_, begun_) are in a transaction
};

}  // namespace rbdump
