// VwGetInfo: the information codes a host may ask at any time, without an instance.
#include <cstring>

#include "filter.h"

namespace rbfilter {
namespace {

// The build date ("Mmm dd yyyy") and time ("hh:mm:ss") for codes 8 and 9. GCC and Clang take
// them from SOURCE_DATE_EPOCH when it is set, so builds can be reproducible.
constexpr char kBuildDate[12] = __DATE__;
constexpr char kBuildTime[9] = __TIME__;

void Write16(void *answer, uint16_t value) { std::memcpy(answer, &value, sizeof value); }
void Write32(void *answer, uint32_t value) { std::memcpy(answer, &value, sizeof value); }

// The answer for a known 16-bit code, or -1.
constexpr int32_t Info16(uint16_t code) {
    switch (code) {
        case 1: return VW_SAVE_DATA_SIZE;
        case 2: return VW_STREAM_DATA_SIZE;
        case 3: return 126;
        case 4: return 400;
        case 5: return 440;
        case 6: return 2;  // file types
        case 10: return 0;
        case 11: return VW_SECTION_DATA_SIZE;
        default: return -1;
    }
}

}  // namespace
}  // namespace rbfilter

extern "C" RBFILTER_API int32_t VwGetInfo(void *answer, uint16_t code) {
    using namespace rbfilter;
    if (const int32_t value = Info16(code); value >= 0) {
        Write16(answer, static_cast<uint16_t>(value));
        return 1;
    }
    switch (code) {
        case 7: {
            const uint16_t types[2] = {VW_FILE_TYPE_RBASE, VW_FILE_TYPE_RBASE_5000};
            std::memcpy(answer, types, sizeof types);
            return 1;
        }
        case 8: std::memcpy(answer, kBuildDate, sizeof kBuildDate); return 1;
        case 9: std::memcpy(answer, kBuildTime, sizeof kBuildTime); return 1;
        case 12: Write32(answer, 0x12345678u); return 1;
        case 13: Write32(answer, 0); return 1;
        default: return 0;
    }
}
