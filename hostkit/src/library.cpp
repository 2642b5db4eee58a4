// Finding and loading the filter library. Only "VwGetRtns" is looked up by name; every other
// entry point comes from the table it fills, as a host engine would take them.
#include "rbhost/library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

#include "paths.h"
#include "rbhost/error.h"

namespace rbhost {

namespace {

constexpr const char *kLibraryName = "librbfilter.so";
constexpr const char *kUtilityName = "libquorvel.so";
// Names the filter to load when the caller names none.
constexpr const char *kLibraryVariable = "RBFILTER_LIBRARY";

// readlink writes no terminating zero, so the string is built from the returned length. When the
// link cannot be read the answer is ".", which makes the default candidates relative to the
// working folder.
std::string ExecutableDirectory() {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return ".";
    return DirectoryOf(std::string(buffer.data(), static_cast<size_t>(length)));
}

// The folder of the shared object that holds the kit's code: librbhost.so, or a module
// (a Python extension, an engine's plugin) that links the kit in. Empty when that is the
// program itself, whose folder is searched anyway: dladdr names the program only as its
// command line did.
std::string KitModuleDirectory() {
    Dl_info info{};
    link_map *map = nullptr;
    if (dladdr1(reinterpret_cast<void *>(&KitModuleDirectory), &info,
                reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0')
        return {};
    return DirectoryOf(map->l_name);
}

// The file the caller names, or else the one RBFILTER_LIBRARY names; empty for neither.
std::string NamedLibrary(const std::string &explicitPath) {
    if (!explicitPath.empty()) return explicitPath;
    const char *variable = std::getenv(kLibraryVariable);
    return variable != nullptr ? variable : "";
}

// Beside the kit's own file first: an installed kit runs inside programs (sqlite3, python3,
// postgres) whose folders say nothing of where the filter is.
std::vector<std::string> DefaultCandidates(const std::string &installedLibDir) {
    std::vector<std::string> candidates;
    const std::string kit = KitModuleDirectory();
    if (!kit.empty()) candidates.push_back(kit + "/" + kLibraryName);
    const std::string exe = ExecutableDirectory();
    for (const std::string &folder : {exe, exe + "/../lib", exe + "/" + installedLibDir})
        candidates.push_back(folder + "/" + kLibraryName);
    return candidates;
}

std::string NotFoundMessage() {
    const std::string kit = KitModuleDirectory();
    return std::string("cannot find ") + kLibraryName + " beside " +
           (kit.empty() ? "" : kit + ", beside ") + ExecutableDirectory() + " or in its ../lib";
}

// Casts the untyped routine in `slot` to its real signature. Nothing checks that `Fn` belongs to
// the slot, so each pairing in the constructor must be right.
template <typename Fn>
Fn Slot(const std::array<VwRoutine, VW_ROUTINE_TABLE_SLOTS> &table, int slot) {
    return reinterpret_cast<Fn>(table[static_cast<size_t>(slot)]);
}

}  // namespace

FilterLibrary::FilterLibrary(const std::string &explicitPath, const std::string &installedLibDir,
                             uint32_t readerBufferKb) {
    std::string lastError;
    const std::string named = NamedLibrary(explicitPath);
    const std::vector<std::string> candidates =
        named.empty() ? DefaultCandidates(installedLibDir) : std::vector<std::string>{named};
    for (const std::string &candidate : candidates) {
        if (!named.empty() || access(candidate.c_str(), F_OK) == 0) {
            handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle_ != nullptr) {
                path_ = candidate;
                break;
            }
            lastError = dlerror();
        }
    }
    if (handle_ == nullptr) {
        if (lastError.empty()) Fail(ErrorKind::kLibraryMissing, NotFoundMessage());
        Fail(ErrorKind::kLibraryMissing, "cannot load the filter library: " + lastError);
    }
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(handle_, "VwGetRtns"));
    if (getRtns == nullptr) {
        dlclose(handle_);
        Fail(ErrorKind::kLibraryUnusable, path_ + ": not a filter library (no VwGetRtns)");
    }
    std::array<VwRoutine, VW_ROUTINE_TABLE_SLOTS> table{};
    getRtns(table.data(), VW_ROUTINE_TABLE_SLOTS);
    entry_ = FilterEntryPoints{
        Slot<VwStreamOpenFn>(table, VW_SLOT_STREAM_OPEN),
        Slot<VwStreamSectionFn>(table, VW_SLOT_STREAM_SECTION),
        Slot<VwStreamReadFn>(table, VW_SLOT_STREAM_READ),
        Slot<VwStreamSeekFn>(table, VW_SLOT_STREAM_SEEK),
        Slot<VwGetDataFn>(table, VW_SLOT_GET_DATA),
        Slot<VwSetDataFn>(table, VW_SLOT_SET_DATA),
        Slot<VwLocalUpFn>(table, VW_SLOT_LOCAL_UP),
        Slot<VwLocalDownFn>(table, VW_SLOT_LOCAL_DOWN),
        Slot<VwAllocProcFn>(table, VW_SLOT_ALLOC_PROC),
        Slot<VwFreeProcFn>(table, VW_SLOT_FREE_PROC),
        Slot<VwSetUserFn>(table, VW_SLOT_SET_USER),
        Slot<VwSetSoRtnFn>(table, VW_SLOT_SET_SO_RTN),
        Slot<VwStreamCloseFn>(table, VW_SLOT_STREAM_CLOSE),
        Slot<VwGetSectionDataFn>(table, VW_SLOT_GET_SECTION_DATA),
    };
    for (int slot = 0; slot <= VW_SLOT_STREAM_READ_RECORD; ++slot) {
        if (table[static_cast<size_t>(slot)] == nullptr) {
            dlclose(handle_);
            Fail(ErrorKind::kLibraryUnusable, path_ + ": VwGetRtns left entry point " +
                                         std::to_string(slot) + " empty; not a usable filter");
        }
    }
    quorvel_ = dlopen((DirectoryOf(path_) + "/" + kUtilityName).c_str(), RTLD_NOW | RTLD_LOCAL);
    SetReaderBufferKb(readerBufferKb);
}

// handle_ needs no test, because the constructor throws unless it is set; quorvel_ may be null.
FilterLibrary::~FilterLibrary() {
    if (quorvel_ != nullptr) dlclose(quorvel_);
    dlclose(handle_);
}

// Best effort: when the symbol is missing the setting is skipped, and the call's result is
// ignored. It can be const because it changes the library's state and no member.
void FilterLibrary::SetReaderBufferKb(uint32_t kilobytes) const {
    // Without the utility handle the search goes through the filter's own, which dlsym extends to
    // the libraries it depends on.
    void *source = quorvel_ != nullptr ? quorvel_ : handle_;
    using SetOptionFn = int32_t (*)(uint32_t, const void *, uint32_t);
    auto setOption = reinterpret_cast<SetOptionFn>(dlsym(source, "UTSetGlobalOption"));
    if (setOption != nullptr) setOption(UT_OPTION_READER_BUFFER_KB, &kilobytes, sizeof kilobytes);
}

}  // namespace rbhost
