// Build date and time, in the compiler's __DATE__ and __TIME__ forms. GCC and Clang take
// them from SOURCE_DATE_EPOCH when it is set, so builds can be reproducible.
#include "interface/build_info.h"

namespace rbfilter {

const char kBuildDate[12] = __DATE__;
const char kBuildTime[9] = __TIME__;

}  // namespace rbfilter
