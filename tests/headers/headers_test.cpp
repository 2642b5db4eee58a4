// The public headers compiled as C++: the same layouts, constants and prototypes as in C,
// records a host may copy byte for byte, the schema file's layout, and the sizes the library
// reports.
#include "filter.h"
#include "host.h"
#include "schema_layout.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "abi_expectations.h"

namespace {

// Standard layout is what makes the offsetof checks below well defined, and trivial copyability is
// what permits a memcpy of the record. The macro ends its own statements, because the lists set
// their entries side by side with no separator.
#define CHECK_RECORD(record, size)                                            \
    static_assert(sizeof(record) == (size), #record " size");                 \
    static_assert(std::is_standard_layout_v<record>, #record " layout");      \
    static_assert(std::is_trivially_copyable_v<record>, #record " copyable");
// Size alone would let int32_t pass for uint32_t, as both take 4 bytes, so the declared type is
// compared as well.
#define CHECK_FIELD(record, field, offset, size, type)                                 \
    static_assert(offsetof(record, field) == (offset), #record "." #field " offset");  \
    static_assert(sizeof(record::field) == (size), #record "." #field " size");        \
    static_assert(std::is_same_v<decltype(record::field), type>, #record "." #field " type");
// The size is that of the whole array in bytes, not its element count: VwSectionData::columns
// starts at 6 and takes 200 * 14 = 2800, which ends at 2806, where reserved begins.
#define CHECK_ARRAY(record, field, offset, size)                                      \
    static_assert(offsetof(record, field) == (offset), #record "." #field " offset"); \
    static_assert(sizeof(record::field) == (size), #record "." #field " size");
// Stringizing takes the name as written in the list, so a failure shows the constant's name even
// if it is itself a macro.
#define CHECK_CONSTANT(name, value) static_assert((name) == (value), #name);
// The match must be exact: a function that merely converts to the typedef's arguments or result
// does not pass.
#define CHECK_ENTRY_POINT(name, type) \
    static_assert(std::is_same_v<decltype(&name), type>, #name " prototype");

// All of these expand to static_asserts, so a wrong number stops the build instead of failing a
// test at run time.
RBTEST_ABI_RECORDS(CHECK_RECORD)
RBTEST_ABI_FIELDS(CHECK_FIELD)
RBTEST_ABI_ARRAYS(CHECK_ARRAY)
RBTEST_ABI_CONSTANTS(CHECK_CONSTANT)
RBTEST_ABI_FILTER_CONSTANTS(CHECK_CONSTANT)
RBTEST_ABI_ENTRY_POINTS(CHECK_ENTRY_POINT)
RBTEST_SCHEMA_LAYOUT(CHECK_CONSTANT)

static_assert(std::is_same_v<VwUserWord, uintptr_t>);
static_assert(std::is_same_v<VwRoutine, void (*)(void)>);
static_assert(std::is_same_v<decltype(HostFileOps::read),
                             int32_t (*)(HostFile *, void *, uint32_t, uint32_t *)>);
static_assert(std::is_same_v<decltype(HostFileOps::open),
                             int32_t (*)(HostFile **, uint32_t, const void *, uint32_t)>);
// The two trailing user words are as wide as a pointer; declared as uint32_t they would cut a
// pointer in half on a 64-bit host.
static_assert(std::is_same_v<SoBreakFn, int32_t (*)(uint32_t, uint32_t, VwUserWord, VwUserWord)>);
static_assert(std::is_same_v<SoSectionOptionFn, int32_t (*)(uint32_t, uint32_t, uint32_t,
                                                            uint32_t, VwUserWord, VwUserWord)>);

// The assertions above judge the header as this file compiles it; here the library itself is
// asked. The return value is asserted before the size is read, since after a failed call the
// variable could still hold the previous answer.
TEST(Headers, LibraryReportsTheRecordSizesOfTheHeader) {
    uint16_t size = 0;
    ASSERT_EQ(VwGetInfo(&size, 1), 1);
    EXPECT_EQ(size, sizeof(VwSaveData));
    ASSERT_EQ(VwGetInfo(&size, 2), 1);
    EXPECT_EQ(size, VW_STREAM_DATA_SIZE);
    ASSERT_EQ(VwGetInfo(&size, 11), 1);
    EXPECT_EQ(size, sizeof(VwSectionData));
}

}  // namespace
