// Path helpers the kit's host side shares, on std::filesystem.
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

}  // namespace rbhost
