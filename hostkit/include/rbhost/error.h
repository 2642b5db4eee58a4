// The one error type of the host kit: what went wrong, as a kind a front end can map to its
// own codes, and a one-line message that names the file or table concerned.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace rbhost {

enum class ErrorKind {
    kInvalidArgument,  // an empty database name
    kEncoding,         // iconv does not know the code page
    kNotFound,         // no such file or folder, or the other file of the pair is missing
    kNotADatabaseName, // a file name that is not a database's, a folder with no database
    kAmbiguous,        // a folder holds several databases
    kPathTooLong,      // the data file's path is longer than the filter keeps
    kSchema,           // the schema file is missing or cannot be opened
    kNoTables,         // no user table can be read from the schema file
    kNotADatabase,     // the schema file's header and catalog are no database's
    kLibraryMissing,   // librbfilter.so cannot be found or loaded
    kLibraryUnusable,  // the library loaded is not a usable filter
    kFilter,           // the filter failed (no instance, a table it did not end)
    kRead,             // a read of the data or schema file failed (an I/O error, not damage)
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string &message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

// kRead: a system read failed. `systemError` is its errno, `path` the file it read.
class ReadError : public Error {
public:
    ReadError(int systemError, std::string path, const std::string &message)
        : Error(ErrorKind::kRead, message), systemError_(systemError), path_(std::move(path)) {}
    int systemError() const { return systemError_; }
    const std::string &path() const { return path_; }

private:
    int systemError_;
    std::string path_;
};

[[noreturn]] inline void Fail(ErrorKind kind, const std::string &message) {
    throw Error(kind, message);
}

}  // namespace rbhost
