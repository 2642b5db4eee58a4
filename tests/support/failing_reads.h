// Reads of one file that fail with EIO in a child process, through the preloaded library
// rbtest_failing_reads: the environment entries that set it up.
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

}  // namespace rbtest
