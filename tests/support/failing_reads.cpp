// The environment of a child whose reads of one file fail or are slow (see failing_reads.c).
#include "failing_reads.h"

#include <fstream>

namespace rbtest {

namespace {

// The path of a sanitizer runtime mapped into this process, or an empty string.
std::string SanitizerRuntime() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t path = line.find('/');
        if (path == std::string::npos) continue;
        for (const char *runtime : {"/libasan.so", "/libtsan.so"})
            if (line.find(runtime, path) != std::string::npos) return line.substr(path);
    }
    return {};
}

std::string Preload() {
    const std::string runtime = SanitizerRuntime();
    return "LD_PRELOAD=" + (runtime.empty() ? "" : runtime + ":") + RBTEST_FAILING_READS;
}

}  // namespace

std::vector<std::string> FailingReadsEnvironment(const std::string &pathSuffix,
                                                 uint64_t servedBytes) {
    return {Preload(), "RBTEST_FAIL_READS_OF=" + pathSuffix,
            "RBTEST_FAIL_READS_AFTER=" + std::to_string(servedBytes)};
}

std::vector<std::string> SlowReadsEnvironment(const std::string &pathSuffix, int milliseconds) {
    return {Preload(), "RBTEST_FAIL_READS_OF=" + pathSuffix,
            "RBTEST_READ_DELAY_MS=" + std::to_string(milliseconds)};
}

}  // namespace rbtest
