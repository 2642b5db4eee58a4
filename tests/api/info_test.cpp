// VwGetInfo: the exact bytes each information code writes, and the codes that write nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filter.h"

namespace {

// No expected byte in the table of fixed codes equals this value, so a byte the call left
// unwritten cannot pass for a right one.
constexpr uint8_t kSentinel = 0xA5;
using Answer = std::array<uint8_t, 32>;

// Every call gets a newly filled buffer, returned by value. The longest value checked is the
// 12-byte date, which leaves 20 bytes behind it to show an overrun.
Answer Ask(uint16_t code, int32_t *result) {
    Answer answer;
    answer.fill(kSentinel);
    *result = VwGetInfo(answer.data(), code);
    return answer;
}

// The first `written` bytes as a string, after checking every byte behind them is untouched.
std::string Written(const Answer &answer, size_t written) {
    for (size_t i = written; i < answer.size(); ++i)
        EXPECT_EQ(answer[i], kSentinel) << "byte " << i << " was written";
    // Building the string from a range keeps zero bytes, so {28, 0} still has length 2.
    return std::string(answer.begin(), answer.begin() + static_cast<long>(written));
}

// The length of bytes is also the number of bytes the call may write.
struct FixedCase {
    uint16_t code;
    std::vector<uint8_t> bytes;  // little-endian
};

class FixedInfoTest : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedInfoTest, WritesExactlyItsValue) {
    const FixedCase &c = GetParam();
    int32_t result = 0;
    const Answer answer = Ask(c.code, &result);
    EXPECT_EQ(result, 1);
    // Too many bytes written fail inside Written; too few leave sentinels that fail the comparison
    // below.
    const std::string written = Written(answer, c.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), c.bytes);
}

// Two-byte values come low byte first: 0xFC, 0x0A is 0x0AFC, or 2812. Codes 8 and 9 are matched by
// pattern further down, as they answer a date and a time.
INSTANTIATE_TEST_SUITE_P(
    Codes, FixedInfoTest,
    testing::Values(FixedCase{1, {28, 0}},                   // VwSaveData size
                    FixedCase{2, {0xA8, 0x10}},              // VwStreamData size, 4264
                    FixedCase{3, {126, 0}},
                    FixedCase{4, {0x90, 0x01}},              // 400
                    FixedCase{5, {0xB8, 0x01}},              // 440
                    FixedCase{6, {2, 0}},                    // number of file types
                    FixedCase{7, {0xBA, 0x04, 0xBB, 0x04}},  // 1210, 1211
                    FixedCase{10, {0, 0}},
                    FixedCase{11, {0xFC, 0x0A}},             // VwSectionData size, 2812
                    FixedCase{12, {0x78, 0x56, 0x34, 0x12}},
                    FixedCase{13, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<FixedCase> &row) {
        return "Code" + std::to_string(row.param.code);
    });

TEST(BuildInfo, DateIsTwelveBytesMonthDayYear) {
    int32_t result = 0;
    const Answer answer = Ask(8, &result);
    EXPECT_EQ(result, 1);
    const std::string date = Written(answer, 12);
    EXPECT_EQ(date[11], '\0');
    // The regex must match the whole string, so the zero byte is cut off first. A day below 10 may
    // be padded with a space.
    EXPECT_THAT(date.substr(0, 11),
                testing::MatchesRegex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                      "[ 123][0-9] 20[0-9][0-9]"));
}

TEST(BuildInfo, TimeIsNineBytesHoursMinutesSeconds) {
    int32_t result = 0;
    const Answer answer = Ask(9, &result);
    EXPECT_EQ(result, 1);
    const std::string time = Written(answer, 9);
    EXPECT_EQ(time[8], '\0');
    EXPECT_THAT(time.substr(0, 8),
                testing::MatchesRegex("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]"));
}

class UnknownInfoTest : public testing::TestWithParam<uint16_t> {};

TEST_P(UnknownInfoTest, WritesNothingAndAnswersZero) {
    int32_t result = -1;
    const Answer answer = Ask(GetParam(), &result);
    EXPECT_EQ(result, 0);
    // The returned string is empty; the call is made for its check, which with 0 covers all 32
    // bytes.
    Written(answer, 0);
}

// 14 follows the highest code answered above. 256 and 257 have the low bytes 0 and 1, so a code
// cut to 8 bits would make 257 answer like code 1.
INSTANTIATE_TEST_SUITE_P(Codes, UnknownInfoTest,
                         testing::Values(uint16_t{0}, uint16_t{14}, uint16_t{15},
                                         uint16_t{24}, uint16_t{255}, uint16_t{256},
                                         uint16_t{257}, uint16_t{65535}));

}  // namespace
