// A PostgreSQL 15 server tree of the tests' own: the server's bin, lib and share folders
// copied into a temporary folder, in the places they have below the server's root (the server
// finds its share and library folders relative to its programs), with rbase_fdw installed into
// it by `cmake --install --component rbase_fdw --prefix`. The server reads extension control
// files only from its own share folder, so a wrapper under test cannot be loaded otherwise
// without writing into the system's folders. Removed when the object goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace rbtest {

class ServerTree {
public:
    // Makes the tree, or answers null and says why in `whyNot`.
    static std::unique_ptr<ServerTree> Make(std::string &whyNot);
    ~ServerTree();
    ServerTree(const ServerTree &) = delete;
    ServerTree &operator=(const ServerTree &) = delete;

    // The copied server's programs.
    std::filesystem::path binDir() const;

private:
    ServerTree() = default;
    std::filesystem::path root_;
};

}  // namespace rbtest
