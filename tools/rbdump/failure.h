// rbdump's exit codes and the one error type that carries a code and a one-line message to
// main. Every failure a user can act on ends the run through Fail().
#pragma once

#include <stdexcept>
#include <string>

namespace rbdump {

enum class ExitCode : int {
    kSuccess = 0,
    kIncomplete = 1,  // the database could not be read fully (damaged chain, lost digits)
    kUsage = 2,       // bad command line, or a table name the database does not have
    kNotFound = 3,    // no such file, or the name is not a database file name
    kSchema = 4,      // the schema file is missing or cannot be opened
    kNoTables = 5,    // no user table, or the catalog cannot be read
    kOutput = 6,      // the output could not be written
    kLibrary = 7,     // librbfilter.so could not be loaded or is not a filter
};

class Failure : public std::runtime_error {
public:
    Failure(ExitCode code, const std::string &message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

[[noreturn]] inline void Fail(ExitCode code, const std::string &message) {
    throw Failure(code, message);
}

}  // namespace rbdump
