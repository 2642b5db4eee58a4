// A fuse on a memory file: once the filter has read more than a budget of bytes from it,
// every further read and seek fails, so that a loop the filter failed to bound meets the end
// of the file and stops instead of hanging the test. The test's own bound on host calls is
// what fails then.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "memory_file.h"

namespace rbtest {

inline void ArmReadFuse(MemoryFileSystem &files, const std::string &path,
                        std::vector<uint8_t> bytes, uint64_t budget) {
    struct Fuse {
        std::vector<uint8_t> bytes;
        uint64_t budget;
        uint64_t delivered = 0;
        Faults *faults = nullptr;
    };
    auto fuse = std::make_shared<Fuse>(Fuse{std::move(bytes), budget});
    files.AddVirtual(path, fuse->bytes.size(), [fuse](uint64_t position) {
        if (++fuse->delivered > fuse->budget && fuse->faults != nullptr) {
            fuse->faults->reads = Failing::Every();
            fuse->faults->seeks = Failing::Every();
        }
        return fuse->bytes[position];
    });
    fuse->faults = &files.FaultsOf(path);
}

}  // namespace rbtest
