// Walking the sources for database pairs.
#include "sources.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "failure.h"
#include "output_plan.h"
#include "rbhost/database_path.h"
#include "rbhost/error.h"

namespace rbdump::batch {

namespace fs = std::filesystem;

namespace {

constexpr size_t kDigitFromEnd = 5;

char DigitOf(const std::string &name) {
    return name.size() < kDigitFromEnd ? '\0' : name[name.size() - kDigitFromEnd];
}

std::string WithDigit(std::string name, char digit) {
    name[name.size() - kDigitFromEnd] = digit;
    return name;
}

// The pairs of one folder: each data file with the schema sibling found ignoring case.
void AddPairsIn(const fs::path &folder, const std::string &source,
                std::vector<FoundDatabase> &found) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error))
        if (!entry.is_directory(error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        if (DigitOf(name) != '2') continue;
        const std::string schema = WithDigit(name, '1');
        const auto sibling = std::find_if(names.begin(), names.end(), [&](const std::string &n) {
            return strcasecmp(n.c_str(), schema.c_str()) == 0;
        });
        if (sibling == names.end()) continue;
        const std::string data = (folder / name).string();
        found.push_back({data, (folder / *sibling).string(), OutputInFolder(source, data)});
    }
}

// Every folder under `source` and itself, in name order; links to folders are not followed,
// so that a link to a folder above cannot make the walk endless.
void AddFolder(const std::string &source, std::vector<FoundDatabase> &found) {
    std::vector<fs::path> folders{fs::path(source)};
    std::error_code error;
    for (fs::recursive_directory_iterator walk(source, fs::directory_options::skip_permission_denied,
                                               error),
         end;
         walk != end; walk.increment(error)) {
        if (error) break;
        if (walk->is_directory(error) && !walk->is_symlink(error)) folders.push_back(walk->path());
    }
    std::sort(folders.begin() + 1, folders.end());
    for (const fs::path &folder : folders) AddPairsIn(folder, source, found);
}

void AddSource(const std::string &source, std::vector<FoundDatabase> &found) {
    std::error_code error;
    if (fs::is_directory(source, error)) return AddFolder(source, found);
    try {
        const rbhost::DatabasePaths paths = rbhost::ResolveDatabase(source);
        found.push_back({paths.dataFile, paths.schemaFile, OutputOfFile(paths.dataFile)});
    } catch (const rbhost::Error &failure) {
        Fail(ExitCode::kUsage, std::string("batch: ") + failure.what());
    }
}

std::vector<std::string> LinesOf(std::istream &in) {
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ListedIn(const std::string &from) {
    if (from == "-") return LinesOf(std::cin);
    std::ifstream in(from);
    if (!in) Fail(ExitCode::kUsage, "batch: --from " + from + ": cannot be read");
    return LinesOf(in);
}

}  // namespace

std::vector<FoundDatabase> FindDatabases(const std::vector<std::string> &sources,
                                         const std::string &from) {
    std::vector<FoundDatabase> found;
    for (const std::string &source : sources) AddSource(source, found);
    if (!from.empty())
        for (const std::string &source : ListedIn(from)) AddSource(source, found);
    return found;
}

}  // namespace rbdump::batch
