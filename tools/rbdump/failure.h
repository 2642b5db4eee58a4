// rbdump's exit codes and the one error type that carries a code and a one-line message to
// main. Every failure a user can act on ends the run through Fail(), or comes from the host
// kit as an rbhost::Error that main maps to an exit code.
#pragma once

#include <stdexcept>
#include <string>

#include "rbhost/error.h"

namespace rbdump {

enum class ExitCode : int {
    kSuccess = 0,
    kIncomplete = 1,  // the database could not be read fully (damaged chain, lost digits)
    kUsage = 2,       // bad command line, or a table name the database does not have
    kNotFound = 3,    // no such file, or the name is not a database file name
    kSchema = 4,      // the schema file is missing or cannot be opened
    kNoTables = 5,    // no user table, the catalog cannot be read, not a database
    kOutput = 6,      // the output could not be written
    kLibrary = 7,     // librbfilter.so could not be loaded or is not a filter; load: libpq
    kConnection = 8,  // load: the server could not be reached, or refused the login
    kRead = 9,        // a read of a database file failed (an I/O error, not damage)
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

// The exit code for a failure of the host kit.
inline ExitCode ExitCodeFor(rbhost::ErrorKind kind) {
    switch (kind) {
        case rbhost::ErrorKind::kInvalidArgument:
        case rbhost::ErrorKind::kEncoding:
        case rbhost::ErrorKind::kAmbiguous: return ExitCode::kUsage;
        case rbhost::ErrorKind::kNotFound:
        case rbhost::ErrorKind::kNotADatabaseName:
        case rbhost::ErrorKind::kPathTooLong: return ExitCode::kNotFound;
        case rbhost::ErrorKind::kSchema: return ExitCode::kSchema;
        case rbhost::ErrorKind::kNoTables:
        case rbhost::ErrorKind::kNotADatabase: return ExitCode::kNoTables;
        case rbhost::ErrorKind::kLibraryMissing:
        case rbhost::ErrorKind::kLibraryUnusable: return ExitCode::kLibrary;
        case rbhost::ErrorKind::kFilter: return ExitCode::kIncomplete;
    }
    return ExitCode::kIncomplete;
}

// What the user can do about a failure of the host kit, said after its message.
inline const char *AdviceFor(rbhost::ErrorKind kind) {
    switch (kind) {
        case rbhost::ErrorKind::kLibraryMissing: return "; give its path with --library";
        case rbhost::ErrorKind::kPathTooLong:
            return "; run rbdump from a folder nearer the database";
        default: return "";
    }
}

}  // namespace rbdump
