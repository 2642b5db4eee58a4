// Starting, watching and killing a batch's child.
#include "child_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "failure.h"

namespace rbdump::batch {

namespace {

// Takes one child process from fork to reaping. The constructor makes two pipes, forks, and keeps
// the read ends, which do not block. The owner then calls Poll again and again: it drains the
// pipes, asks waitpid without waiting, and checks the budgets while the child still runs. Kill
// only notes a reason and sends the signal; a later Poll or the destructor reaps. Once reaped_ is
// set no signal is sent, since the pid may then belong to another process.
constexpr size_t kKeptErrBytes = 64 * 1024;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Puts `fd` at `target` in the child, without close-on-exec.
void MoveTo(int fd, int target) {
    // dup2 onto the same number would change nothing and leave close-on-exec set, so the flag is
    // cleared by hand; a real dup2 copy starts without it.
    if (fd == target)
        fcntl(fd, F_SETFD, 0);
    else
        dup2(fd, target);
}

// In the forked child: only async-signal-safe calls until exec.
[[noreturn]] void BecomeChild(pid_t parent, const char *program, char *const argv[], int errFd,
                              int reportFd, int nullFd) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the batch ended before the line above
    // The signal mask survives both fork and exec, so signals the batch blocks would stay blocked
    // in the child's program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    MoveTo(nullFd, 0);
    MoveTo(nullFd, 1);
    MoveTo(errFd, 2);
    MoveTo(reportFd, kChildReportFd);
    execv(program, argv);
    _exit(127);
}

// The bytes the process has read and written (rchar + wchar), or 0 when /proc does not say.
uint64_t IoBytes(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    uint64_t total = 0;
    for (std::string name; io >> name;) {
        uint64_t value = 0;
        io >> value;
        if (name == "rchar:" || name == "wchar:") total += value;
    }
    return total;
}

uint64_t ResidentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    uint64_t size = 0, resident = 0;
    // The first two fields count pages: 25600 resident pages of 4096 bytes are 100 MiB. An
    // unreadable file leaves 0, which exceeds no budget.
    statm >> size >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void ClosePair(int fds[2]) {
    close(fds[0]);
    close(fds[1]);
}

}  // namespace

Child::Child(const std::string &program, const std::vector<std::string> &arguments,
             const Budgets &budgets)
    : budgets_(budgets), start_(Clock::now()), lastProgress_(start_) {
    // Built before the fork because allocating is not async-signal-safe. The pointers are taken
    // only once argvText is full, as growing it would move the strings.
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &text : argvText) argv.push_back(text.data());
    argv.push_back(nullptr);

    int err[2], report[2];
    if (pipe2(err, O_CLOEXEC) != 0) Fail(ExitCode::kOutput, "batch: cannot make a pipe");
    if (pipe2(report, O_CLOEXEC) != 0) {
        ClosePair(err);
        Fail(ExitCode::kOutput, "batch: cannot make a pipe");
    }
    const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) BecomeChild(parent, argv[0], argv.data(), err[1], report[1], nullFd);
    // Saved at once, because the close calls below may change errno.
    const int forkError = errno;
    // While the batch held a write end of its own, Read would never see end of file.
    close(err[1]);
    close(report[1]);
    if (nullFd >= 0) close(nullFd);
    if (pid_ < 0) {
        close(err[0]);
        close(report[0]);
        Fail(ExitCode::kOutput, std::string("batch: cannot start a child: ") +
                                    std::strerror(forkError));
    }
    setpgid(pid_, pid_);  // also here, so that a kill right away reaches the group
    errFd_ = err[0];
    reportFd_ = report[0];
    fcntl(errFd_, F_SETFL, O_NONBLOCK);
    fcntl(reportFd_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
    if (!reaped_) {
        Kill(KilledFor::kStop);
        waitpid(pid_, nullptr, 0);
    }
    if (errFd_ >= 0) close(errFd_);
    if (reportFd_ >= 0) close(reportFd_);
}

std::vector<int> Child::descriptors() const {
    std::vector<int> fds;
    for (int fd : {errFd_, reportFd_})
        if (fd >= 0) fds.push_back(fd);
    return fds;
}

void Child::Read(int &fd, std::string &into) {
    char buffer[8192];
    while (fd >= 0) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return;  // EAGAIN: nothing more for now
        if (got == 0) {
            close(fd);
            // Changes the member itself, so descriptors() stops offering the closed pipe and the
            // destructor does not close it twice.
            fd = -1;
            return;
        }
        into.append(buffer, static_cast<size_t>(got));
        progress_ += static_cast<uint64_t>(got);
        lastProgress_ = Clock::now();
    }
}

void Child::Kill(KilledFor why) {
    if (reaped_) return;
    // The first reason stands: the destructor's kStop does not replace a kTimeout noted earlier.
    if (end_.killedFor == KilledFor::kNothing) end_.killedFor = why;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
}

void Child::CheckBudgets() {
    if (end_.killedFor != KilledFor::kNothing) return;
    if (const uint64_t io = IoBytes(pid_); io > progress_) {
        progress_ = io;
        lastProgress_ = Clock::now();
    }
    // The order decides what is reported when several budgets are spent at the same check:
    // timeout, then stall, then memory.
    if (budgets_.timeoutSeconds > 0 && SecondsSince(start_) > budgets_.timeoutSeconds)
        Kill(KilledFor::kTimeout);
    else if (budgets_.stallSeconds > 0 && SecondsSince(lastProgress_) > budgets_.stallSeconds)
        Kill(KilledFor::kStall);
    else if (budgets_.memoryBytes > 0 && ResidentBytes(pid_) > budgets_.memoryBytes)
        Kill(KilledFor::kMemory);
}

bool Child::Poll() {
    if (reaped_) return true;
    Read(errFd_, end_.err);
    Read(reportFd_, end_.report);
    // Cuts only past 128 KiB, and then down to the last 64 KiB, so a talkative child does not cost
    // an erase at every poll: 130 KiB loses its first 66.
    if (end_.err.size() > 2 * kKeptErrBytes) end_.err.erase(0, end_.err.size() - kKeptErrBytes);
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended != pid_) {
        CheckBudgets();
        return false;
    }
    reaped_ = true;
    // What it wrote before it ended is all in the pipes by now.
    Read(errFd_, end_.err);
    Read(reportFd_, end_.report);
    // A child may exit by itself just before a kill arrives; then exitCode and killedFor are both
    // set.
    if (WIFEXITED(status)) end_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
    end_.seconds = SecondsSince(start_);
    return true;
}

}  // namespace rbdump::batch
