// The database's files on disk: names derived from the database name, whole files written at
// once, and a stream for data files too large to hold in memory.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "bytes.h"

namespace rbmake {

// The upper-cased database name, checked to be usable in a file name. Throws Error.
std::string FileStem(std::string_view databaseName);

// Creates `dir` and its parents when missing. Throws Error.
void MakeDirectory(const std::filesystem::path &dir);

// Replaces `path` by `bytes`. Throws Error.
void WriteWholeFile(const std::filesystem::path &path, const Bytes &bytes);

// A file written in pieces; Close reports whether everything reached the disk.
class FileStream {
public:
    explicit FileStream(const std::filesystem::path &path);
    ~FileStream();
    FileStream(const FileStream &) = delete;
    FileStream &operator=(const FileStream &) = delete;

    void Write(const Bytes &bytes);  // throws Error
    void Close();

private:
    std::filesystem::path path_;
    std::FILE *file_;
};

}  // namespace rbmake
