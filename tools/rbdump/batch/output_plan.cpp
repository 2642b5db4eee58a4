// Output folders, the clash check and the schema names of --load.
#include "output_plan.h"


#include <cstdio>
#include <filesystem>
#include <map>

#include "failure.h"

namespace rbdump::batch {

namespace fs = std::filesystem;

namespace {

constexpr size_t kDigitFromEnd = 5;
constexpr size_t kPostgresNameBytes = 63;
constexpr size_t kHashSuffixBytes = 9;  // "_" and eight hex digits

fs::path Absolute(const std::string &path) {
    std::error_code error;
    return fs::absolute(path, error).lexically_normal();
}

// A path without a leading "/" (and "." for none), to stand under OUTDIR.
std::string Relative(const fs::path &path) {
    std::string text = path.string();
    while (!text.empty() && text.front() == '/') text.erase(0, 1);
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

std::string Joined(const std::string &folder, const std::string &name) {
    return folder.empty() || folder == "." ? name : folder + "/" + name;
}

// FNV-1a: a short, stable hash; the suffix only has to tell names cut alike apart.
uint32_t Hash(const std::string &text) {
    uint32_t hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

}  // namespace

std::string DatabaseName(const std::string &dataFile) {
    const std::string base = fs::path(dataFile).filename().string();
    return base.size() > kDigitFromEnd ? base.substr(0, base.size() - kDigitFromEnd) : base;
}

std::string OutputInFolder(const std::string &source, const std::string &dataFile) {
    const fs::path root = Absolute(source);
    const std::string rootName =
        (root.has_filename() ? root : root.parent_path()).filename().string();
    const fs::path folder = Absolute(dataFile).parent_path().lexically_relative(
        root.has_filename() ? root : root.parent_path());
    return Joined(Joined(rootName.empty() ? "root" : rootName, Relative(folder)),
                  DatabaseName(dataFile));
}

std::string OutputOfFile(const std::string &dataFile) {
    const fs::path folder = Absolute(dataFile).parent_path();
    const fs::path relative = folder.lexically_relative(fs::current_path());
    const bool outside = relative.empty() || *relative.begin() == "..";
    return Joined(Relative(outside ? folder : relative), DatabaseName(dataFile));
}

void RefuseClashes(const std::vector<FoundDatabase> &databases) {
    std::map<std::string, const FoundDatabase *> taken;
    for (const FoundDatabase &database : databases) {
        const auto [at, added] = taken.emplace(database.output, &database);
        if (!added)
            Fail(ExitCode::kUsage, "batch: " + at->second->dataFile + " and " + database.dataFile +
                                       " would both write " + database.output +
                                       "/; give them apart");
    }
    for (const auto &[output, database] : taken)
        for (fs::path above = fs::path(output).parent_path(); !above.empty();
             above = above.parent_path())
            if (const auto found = taken.find(above.string()); found != taken.end())
                Fail(ExitCode::kUsage, "batch: " + database->dataFile + " would write " + output +
                                           "/, inside the output of " +
                                           found->second->dataFile + "; give them apart");
}

std::string SchemaNameFor(const std::string &output) {
    std::string name = output;
    for (char &c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name.size() <= kPostgresNameBytes) return name;
    size_t cut = kPostgresNameBytes - kHashSuffixBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    char suffix[kHashSuffixBytes + 1];
    std::snprintf(suffix, sizeof suffix, "_%08x", Hash(name));
    return name.substr(0, cut) + suffix;
}

}  // namespace rbdump::batch
