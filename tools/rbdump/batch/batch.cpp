// The batch run: finds the databases, plans their outputs, reads what an earlier run
// recorded, then keeps --jobs children running, one database each, and records each as it
// ends. The batch itself is one thread that polls its children's pipes.
#include "batch.h"

#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>

#include "batch_progress.h"
#include "child_report.h"
#include "output_file.h"
#include "output_plan.h"
#include "partial_outputs.h"
#include "resume.h"
#include "sources.h"
#include "status_log.h"

namespace rbdump::batch {

namespace {

constexpr int kPollMilliseconds = 100;
constexpr int kEndingPollMilliseconds = 1;
constexpr const char *kStatusName = "status.jsonl";

std::string OwnExecutable() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) Fail(ExitCode::kLibrary, "batch: cannot find rbdump's own executable");
    return std::string(path, static_cast<size_t>(length));
}

// The record of a database before it runs: what the rerun compares.
StatusRecord RecordBefore(const FoundDatabase &database, const BatchOptions &options) {
    StatusRecord record;
    record.database = database.dataFile;
    record.schemaFile = database.schemaFile;
    record.data = StampOf(database.dataFile).value_or(FileStamp{});
    record.schema = StampOf(database.schemaFile).value_or(FileStamp{});
    if (options.load.empty())
        record.output = database.output;
    else
        record.pgSchema = SchemaNameFor(database.output);
    record.options = options.shaping;
    return record;
}

// The child's command line: export into the partial folder, or load into the schema.
std::vector<std::string> ChildArguments(const BatchOptions &options, const StatusRecord &record,
                                        const std::string &partial) {
    std::vector<std::string> args{kReportFdOption, std::to_string(kChildReportFd)};
    if (!options.library.empty()) args.insert(args.end(), {"--library", options.library});
    if (options.load.empty())
        args.insert(args.end(), {"export", record.database, "-o", partial + "/"});
    else
        args.insert(args.end(), {"load", record.database, options.load, "--schema",
                                 record.pgSchema, "--if-exists", "replace"});
    args.insert(args.end(), options.shaping.begin(), options.shaping.end());
    args.insert(args.end(), {"-q", "--jobs", std::to_string(options.tableJobs)});
    return args;
}

std::string SignalName(int signal) {
    const char *name = sigabbrev_np(signal);
    return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

// The last line the child printed, without rbdump's "rbdump: ".
std::string LastLine(std::string err) {
    while (!err.empty() && err.back() == '\n') err.pop_back();
    std::string line = err.substr(err.rfind('\n') == std::string::npos ? 0 : err.rfind('\n') + 1);
    if (line.starts_with("rbdump: ")) line.erase(0, 8);
    return line;
}

std::string Seconds(double seconds) {
    return std::to_string(static_cast<long long>(seconds + 0.5));
}

// The outcome and message of an ended child.
void Judge(const ChildEnd &end, const Budgets &budgets, StatusRecord &record) {
    record.exitCode = end.exitCode;
    record.message = LastLine(end.err);
    record.tables = ParseChildReport(end.report);
    record.seconds = end.seconds;
    switch (end.killedFor) {
        case KilledFor::kTimeout:
            record.outcome = Outcome::kTimeout;
            record.message = "killed after " + Seconds(budgets.timeoutSeconds) + " s (--timeout)";
            return;
        case KilledFor::kStall:
            record.outcome = Outcome::kStalled;
            record.message = "killed after " + Seconds(budgets.stallSeconds) +
                             " s without reading or writing (--stall)";
            return;
        case KilledFor::kMemory:
            record.outcome = Outcome::kOutOfMemory;
            record.message = "killed when its resident memory passed " +
                             std::to_string(budgets.memoryBytes >> 20) + " MB (--memory)";
            return;
        case KilledFor::kStop:
        case KilledFor::kNothing: break;
    }
    // rbdump ends with 128 + N after a signal it caught (SIGINT, SIGTERM, SIGHUP).
    const int signal = end.exitCode ? (*end.exitCode > 128 ? *end.exitCode - 128 : 0) : end.signal;
    if (signal != 0) {
        record.outcome = Outcome::kCrashed;
        record.signal = SignalName(signal);
        if (record.message.empty()) record.message = "ended by " + record.signal;
        return;
    }
    record.outcome = OutcomeOfExit(*end.exitCode);
}

struct Running {
    StatusRecord record;
    uint64_t dataBytes;
    std::unique_ptr<Child> child;
};

class Batch {
public:
    Batch(const BatchOptions &options, StatusLog &log) : options_(options), log_(log) {}

    // Runs `todo`; answers whether it stopped at a failure (--fail-fast).
    bool Run(std::deque<StatusRecord> todo, BatchProgress &progress) {
        const std::string program = OwnExecutable();
        while (!todo.empty() || !running_.empty()) {
            while (!stopped_ && !todo.empty() && running_.size() < options_.jobs) {
                Start(program, std::move(todo.front()));
                todo.pop_front();
            }
            if (stopped_) todo.clear();
            Wait();
            for (size_t i = 0; i < running_.size();) {
                if (!running_[i].child->Poll()) {
                    ++i;
                    continue;
                }
                End(running_[i], progress);
                running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        return stopped_;
    }

private:
    void Start(const std::string &program, StatusRecord record) {
        const std::string partial =
            options_.load.empty() ? PartialFolderFor(options_.outdir, record.output) : "";
        const uint64_t bytes = record.data.size;
        auto child = std::make_unique<Child>(program, ChildArguments(options_, record, partial),
                                             options_.budgets);
        running_.push_back({std::move(record), bytes, std::move(child)});
    }

    // Until a pipe has something, or the next look at the budgets; a child whose pipes
    // have ended is about to be reaped, and is looked at again soon.
    void Wait() {
        std::vector<pollfd> fds;
        int wait = kPollMilliseconds;
        for (const Running &running : running_) {
            const std::vector<int> open = running.child->descriptors();
            if (open.empty()) wait = kEndingPollMilliseconds;
            for (int fd : open) fds.push_back({fd, POLLIN, 0});
        }
        poll(fds.data(), fds.size(), wait);
    }

    void End(Running &running, BatchProgress &progress) {
        const ChildEnd &end = running.child->end();
        if (end.killedFor == KilledFor::kStop) {
            if (options_.load.empty()) RemoveOutputs(options_.outdir, running.record.output);
            return;  // stopped by the batch: no outcome; a rerun does it
        }
        StatusRecord &record = running.record;
        Judge(end, options_.budgets, record);
        const bool keep = record.outcome == Outcome::kComplete || record.outcome == Outcome::kPartial;
        if (options_.load.empty()) {
            if (keep)
                PutInPlace(options_.outdir, record.output, options_.sync);
            else
                RemoveOutputs(options_.outdir, record.output);
        }
        log_.Append(record);
        progress.Ended(record, running.dataBytes);
        if (options_.failFast && IsFailure(record.outcome) && !stopped_) {
            stopped_ = true;
            for (Running &other : running_)
                if (&other != &running) other.child->Kill(KilledFor::kStop);
        }
    }

    const BatchOptions &options_;
    StatusLog &log_;
    std::vector<Running> running_;
    bool stopped_ = false;
};

// What the batch is to do: the databases to run, and what their records are compared by.
struct Plan {
    std::deque<StatusRecord> todo;
    std::vector<std::string> recorded;  // each database found, as its record names it
    uint64_t bytes = 0;                 // the data files of those to run
    size_t skipped = 0;                 // complete before
};

Plan PlanRuns(const std::vector<FoundDatabase> &databases, const BatchOptions &options,
              const StatusLog &log) {
    Plan plan;
    for (const FoundDatabase &database : databases) {
        StatusRecord next = RecordBefore(database, options);
        const StatusRecord back = ReadBack(next);
        plan.recorded.push_back(back.database);
        const auto last = log.lastRecords().find(back.database);
        if (MaySkip(last == log.lastRecords().end() ? nullptr : &last->second, back)) {
            ++plan.skipped;
            continue;
        }
        plan.bytes += next.data.size;
        plan.todo.push_back(std::move(next));
    }
    return plan;
}

// Whether the last record of any of the databases is a failure.
bool AnyFailed(const std::vector<std::string> &recorded, const StatusLog &log) {
    for (const std::string &database : recorded) {
        const auto last = log.lastRecords().find(database);
        if (last != log.lastRecords().end() && IsFailure(last->second.outcome)) return true;
    }
    return false;
}

}  // namespace

ExitCode RunBatch(const BatchOptions &options) {
    std::vector<FoundDatabase> databases = FindDatabases(options.sources, options.from);
    RefuseClashes(databases);
    std::vector<std::string> statusFiles;
    if (!options.outdir.empty()) {
        MakeFolder(options.outdir);
        RemovePartialFolders(options.outdir);
        statusFiles.push_back((std::filesystem::path(options.outdir) / kStatusName).string());
    }
    statusFiles.insert(statusFiles.end(), options.statusFiles.begin(), options.statusFiles.end());
    StatusLog log(statusFiles, options.sync);

    Plan plan = PlanRuns(databases, options, log);
    BatchProgress progress(!options.quiet, plan.todo.size(), plan.bytes, plan.skipped);
    // The children die with the batch (PR_SET_PDEATHSIG); what they leave, a rerun removes.
    SetSignalNote([](int signal) {
        if (isatty(STDERR_FILENO) == 1) std::fputs("\r\033[K", stderr);  // the progress line
        std::fprintf(stderr,
                     "rbdump: batch: interrupted by %s; the databases running were stopped, "
                     "and a rerun of the same command goes on with them\n",
                     SignalName(signal).c_str());
    });
    Batch batch(options, log);
    const bool stopped = batch.Run(std::move(plan.todo), progress);
    SetSignalNote(nullptr);
    progress.Summarize(stopped);
    return stopped || AnyFailed(plan.recorded, log) ? ExitCode::kIncomplete : ExitCode::kSuccess;
}

}  // namespace rbdump::batch
