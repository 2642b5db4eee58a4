// Test kit for rbdump's end-to-end tests: a scratch folder per test, databases written there
// by rbmake, a run of the built rbdump with its output, messages and exit code, and small
// readers for what it writes (files, CSV).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rbmake.h"

namespace rbdump_test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built rbdump with `args` in `directory`; stdin is empty, stderr not a terminal.
RunResult RunRbdump(const std::vector<std::string> &args, const std::filesystem::path &directory);
// Starts it the same way (its stdout and stderr go to files in `directory`) and returns its
// process id without waiting.
pid_t StartRbdump(const std::vector<std::string> &args, const std::filesystem::path &directory);

std::string ReadFile(const std::filesystem::path &path);
std::string ExpectedFile(const std::string &name);  // tests/rbdump/expected/<name>

nlohmann::json ExampleDescription(const std::string &stem);  // examples/<stem>.json

// Writes the database of `description` into `directory`; returns the data file's path.
std::filesystem::path WriteDatabase(const nlohmann::json &description,
                                    const std::filesystem::path &directory);

// RFC 4180: rows of fields; `quoted` tells, per field, whether it was quoted.
struct CsvField {
    std::string text;
    bool quoted = false;
};
std::vector<std::vector<CsvField>> ParseCsv(const std::string &text);

// A scratch folder, removed when the test ends.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace rbdump_test
