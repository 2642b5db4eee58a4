// Helpers for the writer's tests: little-endian reads and hex spellings of the bytes the
// writer produced, and case names.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databases.h"
#include "rbmake.h"

namespace rbmake_test {

inline uint32_t Read16(const std::vector<uint8_t> &bytes, size_t offset) {
    return bytes.at(offset) | bytes.at(offset + 1) << 8;
}

inline uint32_t Read32(const std::vector<uint8_t> &bytes, size_t offset) {
    return Read16(bytes, offset) | Read16(bytes, offset + 2) << 16;
}

// "FF FF FF 7F" for `size` bytes at `offset`.
inline std::string HexAt(const std::vector<uint8_t> &bytes, size_t offset, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (size_t i = offset; i < offset + size; ++i) {
        if (!hex.empty()) hex += ' ';
        hex += kDigits[bytes.at(i) >> 4];
        hex += kDigits[bytes.at(i) & 15];
    }
    return hex;
}

// Names a parameterised case by its `label`: letters and digits kept, the rest '_'.
struct ByLabel {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case> &param) const {
        std::string name;
        for (char c : std::string(param.param.label))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    }
};

}  // namespace rbmake_test
