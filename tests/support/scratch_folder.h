// A folder of one test's own under the system's temporary folder (TMPDIR, else /tmp). mkdtemp
// makes it, so tests running at once, from one checkout or from several, never share one;
// it goes with everything in it when the object does, also when the test fails half way.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace rbtest {

class ScratchFolder {
public:
    // The folder's name is `stem` and six random characters: stem says whose it is.
    explicit ScratchFolder(const std::string &stem) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder " + pattern);
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace rbtest
