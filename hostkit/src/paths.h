// Path helpers the kit's host side shares, on std::filesystem, and the lookup of a name
// ignoring case (defined beside the database name rules, database_path.cpp, its main user;
// the host file's opens beside a related file use it too).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace rbhost {

// The folder part of `path`: "." when it has none, "/" for an entry of the root.
inline std::string DirectoryOf(const std::string &path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

inline bool IsDirectory(const std::string &path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

inline bool Exists(const std::string &path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The entry of `directory` whose name equals `name` ignoring ASCII case: the exact name
// when it exists, else the first match in directory order; empty when there is none.
std::string FindIgnoringCase(const std::string &directory, const std::string &name);

}  // namespace rbhost
