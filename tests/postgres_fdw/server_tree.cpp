// The copied server tree: `cp -a` of each folder to its place below a temporary root, then the
// wrapper's install component into that root.
#include "server_tree.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

#include "child_process.h"

namespace rbtest {

namespace fs = std::filesystem;

namespace {

// The server's root, and its bin, lib and share folders below it, as the build found them
// with pg_config.
const fs::path kRoot = RBFDW_PG_ROOT;
const fs::path kBelowRoot[] = {RBFDW_PG_BIN, RBFDW_PG_LIB, RBFDW_PG_SHARE};

}  // namespace

std::unique_ptr<ServerTree> ServerTree::Make(std::string &whyNot) {
    std::unique_ptr<ServerTree> tree(new ServerTree);
    std::string pattern = (fs::temp_directory_path() / "rbfdw-server-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        whyNot = "cannot make a temporary folder";
        return nullptr;
    }
    tree->root_ = pattern;
    // The server runs as another user (postgres, when the tests run as root): it reads the tree.
    chmod(pattern.c_str(), 0755);
    for (const fs::path &below : kBelowRoot) {
        const fs::path to = tree->root_ / below;
        fs::create_directories(to.parent_path());
        const ChildResult copy = RunChild({"cp", "-a", (kRoot / below).string(), to.string()});
        if (copy.exitCode != 0) {
            whyNot = "cannot copy " + (kRoot / below).string() + ": " + copy.err;
            return nullptr;
        }
    }
    const ChildResult install = RunChild({RBFDW_CMAKE, "--install", RBFDW_BUILD_DIR, "--component",
                                          "rbase_fdw", "--prefix", tree->root_.string()});
    if (install.exitCode != 0) {
        whyNot = "cmake --install of rbase_fdw failed: " + install.err + install.out;
        return nullptr;
    }
    return tree;
}

ServerTree::~ServerTree() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
}

fs::path ServerTree::binDir() const { return root_ / kBelowRoot[0]; }

}  // namespace rbtest
