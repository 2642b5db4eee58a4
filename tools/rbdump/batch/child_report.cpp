// The child's side of the report, its test faults, and the batch's reading of it.
#include "child_report.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "session.h"
#include "workers.h"

namespace rbdump::batch {

namespace {

int reportFd = -1;

void WriteAll(const std::string &text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(reportFd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;  // the batch is gone; the child's own outcome stands
        done += static_cast<size_t>(wrote);
    }
}

// Test hook: "crash" dies of SIGSEGV; "memory" allocates 16 MiB at a time, touched so that
// it is resident, up to 4 GiB (the batch's memory watch is meant to end it long before),
// then waits to be killed.
void RunFault(const std::string &kind) {
    if (kind == "crash") {
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
    }
    if (kind != "memory") return;
    constexpr size_t kStep = size_t{16} << 20;
    for (size_t held = 0; held < (size_t{4} << 30); held += kStep) {
        char *block = static_cast<char *>(std::malloc(kStep));
        if (block == nullptr) break;
        std::memset(block, 1, kStep);
        usleep(10000);
    }
    pause();
}

// Test hook: never set outside the batch's tests. A list of KIND:TEXT, separated by commas.
void RunTestFault(const std::string &dataFile) {
    const char *faults = std::getenv(kTestFaultVariable);
    if (faults == nullptr) return;
    std::istringstream list(faults);
    for (std::string fault; std::getline(list, fault, ',');) {
        const size_t colon = fault.find(':');
        if (colon != std::string::npos &&
            dataFile.find(fault.substr(colon + 1)) != std::string::npos)
            RunFault(fault.substr(0, colon));
    }
}

void Report(const Session &session, const std::vector<size_t> &chosen,
            const StreamReport &report) {
    std::string lines;
    for (size_t slot = 0; slot < chosen.size(); ++slot) {
        const TableInfo &table = session.catalog()[chosen[slot]];
        lines += "table\t" + std::to_string(table.recordCount) + "\t" +
                 std::to_string(report.records[slot]) + "\t" + Escaped(table.name) + "\n";
    }
    WriteAll(lines);
    RunTestFault(session.paths().dataFile);
}

}  // namespace

void ReportStreamsTo(int fd) {
    reportFd = fd;
    TellStreamsEnded(Report);
}

std::vector<TableCount> ParseChildReport(const std::string &text) {
    std::vector<TableCount> tables;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, catalog, written, name;
        if (!std::getline(fields, kind, '\t') || kind != "table" ||
            !std::getline(fields, catalog, '\t') || !std::getline(fields, written, '\t') ||
            !std::getline(fields, name))
            continue;
        tables.push_back({name, std::strtoull(catalog.c_str(), nullptr, 10),
                          std::strtoull(written.c_str(), nullptr, 10)});
    }
    return tables;
}

}  // namespace rbdump::batch
