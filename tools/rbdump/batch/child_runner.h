// One child process of a batch, with its budgets. The child runs in a process group of its
// own (so that a kill reaches anything it starts) and dies with the batch
// (PR_SET_PDEATHSIG); its stderr and its report descriptor (child_report.h) come back on
// pipes. The batch polls it: Poll reads what the pipes hold, checks the wall clock, the
// progress it makes (the bytes it has read and written, from /proc/PID/io, and the bytes
// on its pipes) and its resident memory (/proc/PID/statm), and kills its group with
// SIGKILL when a budget is spent. An address-space limit would not do for memory: it counts
// thread stacks, allocator arenas and a sanitizer's shadow memory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rbdump::batch {

struct Budgets {
    double timeoutSeconds = 0;  // 0: none
    double stallSeconds = 0;    // 0: none
    uint64_t memoryBytes = 0;   // 0: none
};

enum class KilledFor { kNothing, kTimeout, kStall, kMemory, kStop };

struct ChildEnd {
    std::optional<int> exitCode;  // when it exited by itself
    int signal = 0;               // the signal that ended it, otherwise
    KilledFor killedFor = KilledFor::kNothing;
    std::string err;              // its stderr (the last part of a long one)
    std::string report;           // what it wrote on its report descriptor
    double seconds = 0;
};

// The descriptor the child finds its report pipe on.
inline constexpr int kChildReportFd = 3;

class Child {
public:
    // Starts `program` with `arguments` (argv[1]...). Fails with kOutput when it cannot.
    Child(const std::string &program, const std::vector<std::string> &arguments,
          const Budgets &budgets);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // The pipes to wait on with poll (those still open).
    std::vector<int> descriptors() const;
    // Reads the pipes, checks the budgets, and reaps the child once it has ended: true then,
    // and end() holds what happened.
    bool Poll();
    // Kills the child's group (it is reaped by a later Poll).
    void Kill(KilledFor why);

    const ChildEnd &end() const { return end_; }
    uint64_t progressBytes() const { return progress_; }

private:
    void Read(int &fd, std::string &into);
    void CheckBudgets();

    pid_t pid_ = -1;
    int errFd_ = -1;
    int reportFd_ = -1;
    Budgets budgets_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastProgress_;
    uint64_t progress_ = 0;
    bool reaped_ = false;
    ChildEnd end_;
};

}  // namespace rbdump::batch
