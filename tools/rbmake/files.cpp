// File names and file output for the writer; every failure becomes an Error naming the file.
#include "files.h"

#include <cctype>

#include "rbmake.h"

namespace rbmake {

namespace {

[[noreturn]] void CannotWrite(const std::filesystem::path &path) {
    throw Error("", "cannot write " + path.string());
}

}  // namespace

std::string FileStem(std::string_view databaseName) {
    if (databaseName.empty()) throw Error("name", "the database needs a name");
    std::string stem;
    for (char c : databaseName) {
        // A separator would lead out of the output directory, and a NUL would cut the path short
        // when it reaches fopen as a C string.
        if (c == '/' || c == '\\' || c == '\0' || c == '.')
            throw Error("name", "\"" + std::string(databaseName) + "\" cannot be a file name");
        // toupper is undefined for negative values, which a plain char can hold for bytes above
        // 127.
        stem += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return stem;
}

std::string SchemaFileName(std::string_view databaseName) {
    return FileStem(databaseName) + "1.RBF";
}

std::string DataFileName(std::string_view databaseName) { return FileStem(databaseName) + "2.RBF"; }

void MakeDirectory(const std::filesystem::path &dir) {
    // A directory that already exists is not an error.
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw Error("", "cannot create " + dir.string() + ": " + error.message());
}

void WriteWholeFile(const std::filesystem::path &path, const Bytes &bytes) {
    FileStream file(path);
    // Close is called explicitly because the destructor ignores a failing fclose.
    file.Write(bytes);
    file.Close();
}

FileStream::FileStream(const std::filesystem::path &path)
    : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) CannotWrite(path_);
}

// Closes the file only when an exception or early exit skipped Close, which leaves file_ null.
FileStream::~FileStream() {
    if (file_) std::fclose(file_);
}

void FileStream::Write(const Bytes &bytes) {
    if (bytes.empty()) return;  // an empty vector may have no buffer to hand to fwrite
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) CannotWrite(path_);
}

void FileStream::Close() {
    std::FILE *file = file_;
    // Cleared before fclose so that the destructor does not close the file again when CannotWrite
    // throws. Buffered bytes may fail to reach the disk only at this point. Call Close once.
    file_ = nullptr;
    if (std::fclose(file) != 0) CannotWrite(path_);
}

}  // namespace rbmake
