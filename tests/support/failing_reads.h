// Reads of one file that fail with EIO, or are slow, in a child process, through the
// preloaded library rbtest_failing_reads: the environment entries that set it up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rbtest {

// NAME=VALUE entries that make the child's reads of the file whose path ends with
// `pathSuffix` fail with EIO once `servedBytes` bytes of it were read. Under a sanitizer
// whose runtime this process has mapped, that runtime is preloaded first, as it must be.
std::vector<std::string> FailingReadsEnvironment(const std::string &pathSuffix,
                                                 uint64_t servedBytes);
// Entries that make each of the child's reads of that file wait `milliseconds` first, none
// failing: a test can then act while the child works, however fast the machine.
std::vector<std::string> SlowReadsEnvironment(const std::string &pathSuffix, int milliseconds);

}  // namespace rbtest
