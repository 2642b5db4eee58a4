// librbfilter.so as a host sees it: exactly the 21 entry points exported, no C++ runtime
// needed, libquorvel.so found beside it, and the entry-point table usable after dlopen. And
// the filter's static objects: only its heap reaches the C library's allocator.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "filter.h"

namespace {

const std::set<std::string> kEntryPoints = {
    "SODummy",          "VwAllocProc",        "VwDoSpecial",     "VwFreeProc",
    "VwGetData",        "VwGetInfo",          "VwGetRtns",       "VwGetSectionData",
    "VwLocalDown",      "VwLocalUp",          "VwSetData",       "VwSetSectionData",
    "VwSetSoRtn",       "VwSetUser",          "VwStreamClose",   "VwStreamOpen",
    "VwStreamRead",     "VwStreamReadRecord", "VwStreamSection", "VwStreamSeek",
    "VwStreamTell"};

// The table's slots 0 to 18, by name.
const char *const kSlotNames[19] = {
    "VwStreamOpen", "VwStreamSection",  "VwStreamRead",     "VwStreamTell",
    "VwStreamSeek", "VwGetInfo",        "VwGetData",        "VwSetData",
    "VwLocalUp",    "VwLocalDown",      "VwAllocProc",      "VwFreeProc",
    "VwSetUser",    "VwSetSoRtn",       "VwStreamClose",    "VwGetSectionData",
    "VwSetSectionData", "VwStreamReadRecord", "VwDoSpecial"};

bool Sanitized() { return std::string(RBTEST_SANITIZE).size() > 0; }

std::string Run(const std::string &command) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

std::string ReadElf(const char *options, const char *file = RBTEST_FILTER_LIBRARY) {
    return Run(std::string(RBTEST_READELF) + " --wide " + options + " '" + file + "' 2>&1");
}

std::vector<std::string> Words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string WithoutVersion(const std::string &name) { return name.substr(0, name.find('@')); }

struct DynamicSymbols {
    std::set<std::string> defined;    // without version
    std::set<std::string> undefined;  // with the version readelf shows, e.g. memcpy@GLIBC_2.14
};

// readelf --dyn-syms rows: "Num: Value Size Type Bind Vis Ndx Name".
DynamicSymbols ParseSymbols(const std::string &listing) {
    DynamicSymbols symbols;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = Words(line);
        if (w.size() < 8 || w[0].back() != ':' || w[0] == "Num:") continue;
        const std::string &type = w[3], &bind = w[4], &ndx = w[6];
        if (bind == "LOCAL" || type == "SECTION" || type == "FILE") continue;
        if (ndx == "UND")
            symbols.undefined.insert(w[7]);
        else
            symbols.defined.insert(WithoutVersion(w[7]));
    }
    return symbols;
}

// Values of the dynamic section's entries of one tag, e.g. "(NEEDED)": the text in brackets.
std::vector<std::string> DynamicEntries(const std::string &listing, const std::string &tag) {
    std::vector<std::string> values;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.find(tag) == std::string::npos) continue;
        const size_t open = line.find('['), close = line.rfind(']');
        if (open != std::string::npos && close > open)
            values.push_back(line.substr(open + 1, close - open - 1));
    }
    return values;
}

bool AllowedOnlyWhenSanitized(const std::string &library) {
    for (const char *prefix : {"libasan.so", "libubsan.so", "libtsan.so", "libm.so",
                               "libgcc_s.so", "ld-linux"})
        if (library.rfind(prefix, 0) == 0) return true;
    return false;
}

TEST(Exports, ExactlyTheEntryPoints) {
    const DynamicSymbols symbols = ParseSymbols(ReadElf("--dyn-syms"));
    EXPECT_EQ(symbols.defined, kEntryPoints);
}

// The C library's own __cxa_finalize and __cxa_atexit aside, nothing of the C++ runtime.
TEST(Exports, NoCxxRuntimeSymbols) {
    const DynamicSymbols symbols = ParseSymbols(ReadElf("--dyn-syms"));
    for (const std::string &versioned : symbols.undefined) {
        const std::string name = WithoutVersion(versioned);
        EXPECT_NE(name.rfind("_Z", 0), 0u) << versioned;
        EXPECT_EQ(versioned.find("GLIBCXX"), std::string::npos) << versioned;
        EXPECT_EQ(versioned.find("CXXABI"), std::string::npos) << versioned;
        EXPECT_EQ(name.find("__gxx_"), std::string::npos) << versioned;
        if (name != "__cxa_finalize" && name != "__cxa_atexit") {
            EXPECT_NE(name.rfind("__cxa_", 0), 0u) << versioned;
        }
    }
}

// Sanitizer runtimes may add their own libraries and take over every C library symbol.
TEST(Exports, NeedsOnlyTheCLibraryAndQuorvel) {
    const std::vector<std::string> needed = DynamicEntries(ReadElf("-d"), "(NEEDED)");
    if (!Sanitized()) {
        EXPECT_THAT(needed, testing::UnorderedElementsAre("libc.so.6", "libquorvel.so"));
        return;
    }
    EXPECT_THAT(needed, testing::Contains("libquorvel.so"));
    for (const std::string &library : needed) {
        EXPECT_TRUE(library == "libc.so.6" || library == "libquorvel.so" ||
                    AllowedOnlyWhenSanitized(library))
            << library;
    }
}

TEST(Exports, FindsQuorvelBesideItself) {
    const std::string listing = ReadElf("-d");
    EXPECT_THAT(DynamicEntries(listing, "(RUNPATH)"), testing::ElementsAre("$ORIGIN"));
    EXPECT_THAT(DynamicEntries(listing, "(RPATH)"), testing::ElementsAre());
}

class LoadedFilter : public testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(RBTEST_FILTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle_ != nullptr) dlclose(handle_);
    }
    void *handle_ = nullptr;
};

// Each table slot is the library's own entry point of that name, inside the library.
TEST_F(LoadedFilter, TableSlotsAreTheLibrarysEntryPoints) {
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(handle_, "VwGetRtns"));
    ASSERT_NE(getRtns, nullptr);
    std::array<VwRoutine, VW_ROUTINE_TABLE_SLOTS> table{};
    getRtns(table.data(), VW_ROUTINE_TABLE_SLOTS);
    for (int slot = 0; slot < 19; ++slot) {
        void *named = dlsym(handle_, kSlotNames[slot]);
        EXPECT_EQ(reinterpret_cast<void *>(table[slot]), named) << kSlotNames[slot];
        Dl_info where{};
        ASSERT_NE(dladdr(reinterpret_cast<void *>(table[slot]), &where), 0) << slot;
        EXPECT_THAT(where.dli_fname, testing::EndsWith("/librbfilter.so")) << slot;
    }
    for (int slot = 19; slot < VW_ROUTINE_TABLE_SLOTS; ++slot) EXPECT_EQ(table[slot], nullptr);

    auto getInfo = reinterpret_cast<VwGetInfoFn>(table[VW_SLOT_GET_INFO]);
    uint16_t size = 0;
    EXPECT_EQ(getInfo(&size, 2), 1);
    EXPECT_EQ(size, VW_STREAM_DATA_SIZE);
}

// The C library's and the C++ runtime's allocation entry points.
const char *const kAllocatorSymbols[] = {"malloc", "calloc",  "realloc", "free",
                                         "aligned_alloc", "posix_memalign", "strdup",
                                         "_Znwm",  "_Znam",   "_ZdlPv",  "_ZdaPv", "_ZdlPvm"};

// Every object but the heap's names no allocator, so the counting heap the tests link in the
// heap's place sees every block the filter takes; the heap's object takes them from calloc
// and gives them back to free.
TEST(StaticFilter, OnlyTheHeapCallsTheAllocator) {
    const DynamicSymbols core = ParseSymbols(ReadElf("--syms", RBTEST_FILTER_CORE));
    ASSERT_TRUE(core.defined.count("VwAllocProc")) << "no symbols read from the core library";
    for (const char *name : kAllocatorSymbols) EXPECT_FALSE(core.undefined.count(name)) << name;
    const DynamicSymbols heap = ParseSymbols(ReadElf("--syms", RBTEST_FILTER_HEAP));
    EXPECT_TRUE(heap.undefined.count("calloc"));
    EXPECT_TRUE(heap.undefined.count("free"));
}

}  // namespace
