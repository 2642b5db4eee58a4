// What a load says when a signal ends it. The signal thread writes the line and ends the
// process; the connection closes with it, and the server rolls back the open transaction.
#include "load_progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "../output_file.h"

namespace rbdump {

namespace {

// How long a signal waits for a COMMIT under way before saying that its outcome is unknown.
constexpr std::chrono::seconds kCommitWait{5};
constexpr std::chrono::milliseconds kCommitPoll{5};

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

// "what: a, b" for the tables [from, to), or nothing when there are none.
std::string Listed(const char *what, const std::vector<std::string> &tables, size_t from,
                   size_t to) {
    if (from >= to) return "";
    std::string list = std::string("; ") + what + ": ";
    for (size_t i = from; i < to; ++i) list += (i == from ? "" : ", ") + tables[i];
    return list;
}

}  // namespace

LoadProgress::LoadProgress(std::string server, std::vector<std::string> tables)
    : server_(std::move(server)), tables_(std::move(tables)) {
    SetSignalNote([this](int signal) {
        // On a terminal the line starts where the progress line (and the ^C) was.
        if (isatty(STDERR_FILENO) == 1) std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "rbdump: %s\n", Describe(signal).c_str());
    });
}

LoadProgress::~LoadProgress() {
    SetSignalNote(nullptr);
}

void LoadProgress::Begin(size_t slot) {
    // Tables load on several connections at once: the last begun is the highest.
    size_t begun = begun_.load();
    while (begun < slot + 1 && !begun_.compare_exchange_weak(begun, slot + 1)) {
    }
}

void LoadProgress::Commit(size_t upTo, const std::function<void()> &commit) {
    const std::lock_guard<std::mutex> lock(commitLock_);
    commit();
    committed_ = upTo;
}

// Polled with try_lock, not a timed lock: ThreadSanitizer does not see the timed lock that
// std::timed_mutex takes, and then reports its unlock as one of a mutex not held.
bool LoadProgress::AwaitCommit() {
    const auto until = std::chrono::steady_clock::now() + kCommitWait;
    while (!commitLock_.try_lock()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(kCommitPoll);
    }
    return true;
}

std::string LoadProgress::Describe(int signal) {
    // The lock stays taken: no COMMIT starts between the line and the end of the process,
    // while the other connections go on until then.
    const bool known = AwaitCommit();
    const size_t committed = committed_, begun = std::max<size_t>(begun_, committed);
    std::string line = server_ + ": interrupted by " + SignalName(signal);
    line += Listed("committed", tables_, 0, committed);
    line += Listed(known ? "rolled back" : "committing, the server knows whether it finished",
                   tables_, committed, begun);
    line += Listed("not loaded", tables_, begun, tables_.size());
    if (committed > 0) line += "; rerun with --if-exists replace for a complete copy";
    return line;
}

}  // namespace rbdump
