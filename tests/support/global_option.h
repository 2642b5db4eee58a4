// Scoped host options: a test sets a global option of the host's utility library for its
// own duration, and the option is forgotten again when the scope ends.
#pragma once

#include <cstdint>

namespace rbtest {

class ScopedGlobalOption {
public:
    // Keeps `size` bytes of `value` as the option (UTSetGlobalOption).
    ScopedGlobalOption(uint32_t option, const void *value, uint32_t size);
    ~ScopedGlobalOption();
    ScopedGlobalOption(const ScopedGlobalOption &) = delete;
    ScopedGlobalOption &operator=(const ScopedGlobalOption &) = delete;

private:
    uint32_t option_;
};

// Option 112, the reader's buffer size in kilobytes, as a 4-byte word.
class ScopedBufferKilobytes : public ScopedGlobalOption {
public:
    explicit ScopedBufferKilobytes(uint32_t kilobytes);
};

}  // namespace rbtest
