// Which librbfilter.so the kit loads: the file its caller names, else the one RBFILTER_LIBRARY
// names, else the first found beside the kit and beside the program (this test program
// lives in <build>/bin, the filter in <build>/lib). A file named by either is loaded or
// fails; no other file is tried then.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rbhost/error.h"
#include "rbhost/library.h"

namespace {

const std::string kFilter = RBHOST_FILTER_PATH;
const std::string kFilterFolder = kFilter.substr(0, kFilter.rfind('/'));
const std::string kUtility = kFilterFolder + "/libquorvel.so";

// What the search beside the program finds: the filter in the program's ../lib.
std::string FilterBesideProgram() {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    return program.parent_path().string() + "/../lib/librbfilter.so";
}

// Sets RBFILTER_LIBRARY (or unsets it for nullopt) for the life of the object.
class LibraryVariable {
public:
    explicit LibraryVariable(const std::optional<std::string> &value) {
        if (value)
            setenv("RBFILTER_LIBRARY", value->c_str(), 1);
        else
            unsetenv("RBFILTER_LIBRARY");
    }
    ~LibraryVariable() { unsetenv("RBFILTER_LIBRARY"); }
    LibraryVariable(const LibraryVariable &) = delete;
    LibraryVariable &operator=(const LibraryVariable &) = delete;
};

struct LookupCase {
    const char *what;
    std::string explicitPath;
    std::optional<std::string> variable;
    std::string loaded;  // the path loaded from, or empty when the load must fail
    rbhost::ErrorKind kind = rbhost::ErrorKind::kLibraryMissing;
    std::string message;  // words of the failure's message
};

TEST(FilterLibrary, LoadsTheNamedFileElseTheVariablesElseTheOneBesideTheProgram) {
    const std::string besideProgram = FilterBesideProgram();
    const std::vector<LookupCase> cases = {
        {"nothing named", "", std::nullopt, besideProgram, {}, {}},
        {"an empty variable names nothing", "", "", besideProgram, {}, {}},
        {"the variable names the filter", "", kFilter, kFilter, {}, {}},
        {"the caller's path wins over the variable", kFilter, kUtility, kFilter, {}, {}},
        {"the variable names no filter", "", kUtility, "", rbhost::ErrorKind::kLibraryUnusable,
         "libquorvel.so: not a filter library"},
        {"the variable names a missing file", "", kFilterFolder + "/missing.so", "",
         rbhost::ErrorKind::kLibraryMissing, "cannot load the filter library"},
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.what);
        const LibraryVariable variable(c.variable);
        try {
            const rbhost::FilterLibrary library(c.explicitPath);
            EXPECT_FALSE(c.loaded.empty()) << "loaded " << library.path();
            EXPECT_EQ(library.path(), c.loaded);
            EXPECT_NE(library.entry().streamOpen, nullptr);
        } catch (const rbhost::Error &error) {
            EXPECT_TRUE(c.loaded.empty()) << error.what();
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
