// Loads librbfilter.so with dlopen and takes its entry points from the table VwGetRtns fills;
// also reaches UTSetGlobalOption in libquorvel.so beside it to size the filter's reader.
// One FilterLibrary serves every database and stream of a process: it is read-only once
// loaded, so threads may share it.
#pragma once

#include <string>

#include "rbfilter/filter.h"

namespace rbhost {

// The entry points the kit drives, typed. Valid while the FilterLibrary lives.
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
    static constexpr uint32_t kDefaultReaderBufferKb = 128;

    // Loads `explicitPath`; when it is empty, the file the environment variable
    // RBFILTER_LIBRARY names; when that is unset or empty, the first librbfilter.so found
    // beside the shared object holding the kit (librbhost.so, or a module linking the kit
    // in), beside the executable, in <exe>/../lib or in `installedLibDir` (relative to the
    // executable's folder). The loader's own search path is not used. A file named by the
    // caller or the variable is loaded or fails; nothing else is tried then. Fails with
    // kLibraryMissing or kLibraryUnusable. Sets the filter's reader buffer to
    // `readerBufferKb` kilobytes, a process-wide option, before any stream opens. The
    // default fits a core's second-level cache, so the filter reads the bytes the read has
    // just put there; with 1 MiB, counting a database on 15 threads took 15% longer.
    explicit FilterLibrary(const std::string &explicitPath,
                           const std::string &installedLibDir = "../lib",
                           uint32_t readerBufferKb = kDefaultReaderBufferKb);
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary &) = delete;
    FilterLibrary &operator=(const FilterLibrary &) = delete;

    const FilterEntryPoints &entry() const { return entry_; }
    const std::string &path() const { return path_; }

private:
    // Sets the reader buffer option (kilobytes) through libquorvel.so, when it can be found.
    void SetReaderBufferKb(uint32_t kilobytes) const;

    void *handle_ = nullptr;
    void *quorvel_ = nullptr;
    std::string path_;
    FilterEntryPoints entry_{};
};

}  // namespace rbhost
