// Running a program as a child process for end-to-end tests: its arguments, an optional
// standard input, and what it wrote to stdout and stderr, with its exit code.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rbtest {

struct ChildResult {
    int exitCode = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

struct ChildOptions {
    std::filesystem::path directory = ".";  // where the child runs
    std::string input;                       // its standard input
    std::vector<std::string> environment;    // NAME=VALUE entries added to the parent's
};

// Runs `argv` (argv[0] is a path, or a name looked up in PATH) and waits for it.
ChildResult RunChild(const std::vector<std::string> &argv, const ChildOptions &options = {});

// A child that runs while the test does something to it (sends it a signal), then is waited
// for with WaitChild.
struct StartedChild {
    pid_t pid = -1;
    int out = -1;  // where its standard output and error go
    int err = -1;
};
StartedChild StartChild(const std::vector<std::string> &argv, const ChildOptions &options = {});
ChildResult WaitChild(const StartedChild &child);

}  // namespace rbtest
