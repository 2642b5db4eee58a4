// The library's build date ("Mmm dd yyyy") and time ("hh:mm:ss") for information codes 8
// and 9. The compiler takes them from SOURCE_DATE_EPOCH when it is set.
#pragma once

namespace rbfilter {

extern const char kBuildDate[12];
extern const char kBuildTime[9];

}  // namespace rbfilter
