// Scoped host options over UTSetGlobalOption.
#include "global_option.h"

#include <gtest/gtest.h>

#include "host.h"

namespace rbtest {

ScopedGlobalOption::ScopedGlobalOption(uint32_t option, const void *value, uint32_t size)
    : option_(option) {
    EXPECT_EQ(UTSetGlobalOption(option, value, size), 0) << "option " << option;
}

// A null value of size 0 makes the host forget the option. A value set before this scope is not
// put back.
ScopedGlobalOption::~ScopedGlobalOption() { UTSetGlobalOption(option_, nullptr, 0); }

ScopedBufferKilobytes::ScopedBufferKilobytes(uint32_t kilobytes)
    : ScopedGlobalOption(UT_OPTION_READER_BUFFER_KB, &kilobytes, sizeof kilobytes) {}

}  // namespace rbtest
