// Partial folders: made, renamed into place, removed.
#include "partial_outputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "failure.h"
#include "output_file.h"

namespace rbdump::batch {

namespace fs = std::filesystem;

namespace {

std::string FinalFolder(const std::string &outdir, const std::string &output) {
    return (fs::path(outdir) / output).string();
}

bool EndsWithSuffix(const fs::path &path) {
    return path.filename().string().ends_with(kPartialSuffix);
}

void RemoveAll(const std::string &path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error) Fail(ExitCode::kOutput, path + ": cannot be removed: " + error.message());
}

void Sync(const fs::path &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!synced) Fail(ExitCode::kOutput, path.string() + ": cannot be flushed to disk");
}

// Every file and folder under `folder`, and itself.
void SyncAll(const fs::path &folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end;
         walk.increment(error))
        Sync(walk->path());
    Sync(folder);
}

}  // namespace

std::string PartialFolderFor(const std::string &outdir, const std::string &output) {
    const std::string partial = FinalFolder(outdir, output) + kPartialSuffix;
    RemoveAll(partial);
    const fs::path parent = fs::path(partial).parent_path();
    if (!parent.empty()) MakeFolder(parent.string());
    return partial;
}

void RemovePartialFolders(const std::string &outdir) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(outdir, error), end; !error && walk != end;
         walk.increment(error))
        if (walk->is_directory(error) && !walk->is_symlink(error) && EndsWithSuffix(walk->path())) {
            found.push_back(walk->path());
            walk.disable_recursion_pending();
        }
    for (const fs::path &folder : found) RemoveAll(folder.string());
}

void PutInPlace(const std::string &outdir, const std::string &output, bool sync) {
    const std::string final = FinalFolder(outdir, output);
    if (sync) SyncAll(final + kPartialSuffix);
    RemoveAll(final);
    if (std::rename((final + kPartialSuffix).c_str(), final.c_str()) != 0)
        Fail(ExitCode::kOutput, final + ": the outputs cannot be put in place");
    if (sync) Sync(fs::path(final).parent_path());
}

void RemoveOutputs(const std::string &outdir, const std::string &output) {
    const std::string final = FinalFolder(outdir, output);
    RemoveAll(final + kPartialSuffix);
    RemoveAll(final);
    // The folders made for it alone, up to OUTDIR: rmdir leaves any that hold something.
    for (fs::path above = fs::path(output).parent_path(); !above.empty();
         above = above.parent_path())
        if (rmdir((fs::path(outdir) / above).c_str()) != 0) break;
}

}  // namespace rbdump::batch
