// Small text helpers for the kit's logs: hex dumps, quoted byte strings and joining, so that
// host calls and output events read the same way in every test.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace rbtest {

// Lower-case hex of `size` bytes, two digits per byte, no separators: "0000803f".
std::string Hex(const void *bytes, size_t size);
// The bytes between double quotes; quote, backslash and bytes outside 0x20..0x7e escaped
// as \" \\ \xNN.
std::string Quote(const char *bytes, size_t size);
// The items with `separator` between them.
std::string Join(const std::vector<std::string> &items, const char *separator = " ");

}  // namespace rbtest
