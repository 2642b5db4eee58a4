// Loads librbfilter.so with dlopen and takes its entry points from the table VwGetRtns fills;
// also reaches UTSetGlobalOption in libquorvel.so beside it to size the filter's reader.
#pragma once

#include <string>

#include "rbfilter/filter.h"

namespace rbdump {

// The entry points rbdump drives, typed. Valid while the FilterLibrary lives.
struct FilterEntryPoints {
    VwStreamOpenFn streamOpen;
    VwStreamSectionFn streamSection;
    VwStreamReadFn streamRead;
    VwStreamSeekFn streamSeek;
    VwGetDataFn getData;
    VwSetDataFn setData;
    VwLocalUpFn localUp;
    VwLocalDownFn localDown;
    VwAllocProcFn allocProc;
    VwFreeProcFn freeProc;
    VwSetUserFn setUser;
    VwSetSoRtnFn setSoRtn;
    VwStreamCloseFn streamClose;
    VwGetSectionDataFn getSectionData;
};

class FilterLibrary {
public:
    // Loads `explicitPath`, or when it is empty the first librbfilter.so found beside the
    // executable, in <exe>/../lib or in the installed library folder. Fails with kLibrary.
    explicit FilterLibrary(const std::string &explicitPath);
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary &) = delete;
    FilterLibrary &operator=(const FilterLibrary &) = delete;

    const FilterEntryPoints &entry() const { return entry_; }
    const std::string &path() const { return path_; }

    // Sets the reader buffer option (kilobytes) through libquorvel.so, when it can be found.
    void SetReaderBufferKb(uint32_t kilobytes) const;

private:
    void *handle_ = nullptr;
    void *quorvel_ = nullptr;
    std::string path_;
    FilterEntryPoints entry_{};
};

}  // namespace rbdump
