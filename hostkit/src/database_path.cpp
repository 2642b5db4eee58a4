// Database name rules on the host side: the data and schema files differ only in the
// fifth character from the end of the name (2 for data, 1 for schema); names are matched
// ignoring case, since databases often come from systems that ignore it.
#include "rbhost/database_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "paths.h"
#include "rbhost/error.h"

namespace rbhost {

namespace {

// Turns the name a caller gives, a folder or either file of a pair, into the paths of both the
// data and the schema file. A folder is scanned for data files that have a schema sibling and must
// yield exactly one; a file is taken as named, or else found in its folder ignoring case. The
// digit in the resulting name then tells which of the two it is, and the other is looked up beside
// it. Failures leave through Fail, so a returned pair has both paths filled.
constexpr size_t kDigitFromEnd = 5;

struct SplitPath {
    std::string directory;  // "." when the path has no folder part
    std::string base;
};

SplitPath Split(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    // "db/SHOP2.RBF" splits into "db" and "SHOP2.RBF"; for "/SHOP2.RBF" the slash itself is the
    // folder, as an empty one would not name the root.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string Join(const std::string &directory, const std::string &base) {
    // Leaves out the "." that Split puts in, so a bare name comes back bare.
    if (directory == ".") return base;
    return directory == "/" ? "/" + base : directory + "/" + base;
}

// The name must have at least five characters, or the index wraps round; callers make sure of it
// by testing DigitOf first. In "SHOP2.RBF", 9 characters, the digit is at index 4.
std::string WithDigit(std::string base, char digit) {
    base[base.size() - kDigitFromEnd] = digit;
    return base;
}

char DigitOf(const std::string &base) {
    // A name too short to have the digit gives '\0', which matches neither '1' nor '2', so callers
    // need no length check of their own.
    return base.size() < kDigitFromEnd ? '\0' : base[base.size() - kDigitFromEnd];
}

// The data files of a folder that have a schema sibling.
std::vector<std::string> DatabasesIn(const std::string &directory) {
    DIR *dir = opendir(directory.c_str());
    if (dir == nullptr)
        Fail(ErrorKind::kNotFound, directory + ": cannot read the folder: " + std::strerror(errno));
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    // readdir returns entries in no set order; sorting keeps the list in the message for several
    // databases the same from run to run.
    std::sort(names.begin(), names.end());
    std::vector<std::string> data;
    for (const std::string &name : names) {
        if (DigitOf(name) != '2' || IsDirectory(Join(directory, name))) continue;
        // The sibling may differ in case: "shop2.rbf" counts as a database beside "SHOP1.RBF".
        if (!FindIgnoringCase(directory, WithDigit(name, '1')).empty()) data.push_back(name);
    }
    return data;
}

std::string DataFileInFolder(const std::string &directory) {
    const std::vector<std::string> found = DatabasesIn(directory);
    if (found.empty())
        Fail(ErrorKind::kNotADatabaseName, directory +
                                          ": no database here (no pair of files such as "
                                      "NAME1.RBF and NAME2.RBF); name the data file");
    if (found.size() > 1) {
        std::string list;
        for (const std::string &name : found) list += (list.empty() ? "" : ", ") + name;
        Fail(ErrorKind::kAmbiguous, directory + ": holds several databases (" + list +
                                   "); name the data file of the one you want");
    }
    return Join(directory, found.front());
}

// A folder named with trailing slashes, without them ("/" stays): a file in it then shows
// one separator before its name.
std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The argument itself, or the entry of its folder that matches it ignoring case.
std::string ExistingFile(const std::string &argument) {
    if (Exists(argument)) return argument;
    const SplitPath split = Split(argument);
    // Only the last part of the path is matched ignoring case; the folder part must exist as it
    // was given.
    const std::string found = IsDirectory(split.directory)
                                  ? FindIgnoringCase(split.directory, split.base)
                                  : std::string();
    if (found.empty()) Fail(ErrorKind::kNotFound, argument + ": no such file or folder");
    return Join(split.directory, found);
}

// Empty when there is no such file, which leaves the caller to say which of the two is missing.
std::string Sibling(const SplitPath &split, char digit) {
    const std::string found = FindIgnoringCase(split.directory, WithDigit(split.base, digit));
    return found.empty() ? std::string() : Join(split.directory, found);
}

}  // namespace

std::string FindIgnoringCase(const std::string &directory, const std::string &name) {
    struct stat info {};
    // An exact match wins, so where names differing only in case stand side by side, the choice
    // does not hang on the order of readdir.
    if (stat((directory + "/" + name).c_str(), &info) == 0) return name;
    DIR *dir = opendir(directory.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (const dirent *entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

DatabasePaths ResolveDatabase(const std::string &argument) {
    if (argument.empty()) Fail(ErrorKind::kInvalidArgument, "the database name is empty");
    const std::string path =
        IsDirectory(argument) ? DataFileInFolder(WithoutTrailingSlashes(argument))
                              : ExistingFile(argument);
    const SplitPath split = Split(path);
    const char digit = DigitOf(split.base);
    if (digit == '2') {
        const std::string schema = Sibling(split, '1');
        if (schema.empty())
            Fail(ErrorKind::kSchema, path + ": the schema file " + WithDigit(split.base, '1') +
                                        " is missing; copy it beside the data file");
        return {path, schema};
    }
    // Naming the schema file works as well: SHOP1.RBF leads to SHOP2.RBF, and the data file still
    // comes first in the result.
    if (digit == '1') {
        const std::string data = Sibling(split, '2');
        if (data.empty())
            Fail(ErrorKind::kNotFound, path + ": the data file " + WithDigit(split.base, '2') +
                                          " is missing; copy it beside the schema file");
        return {data, path};
    }
    Fail(ErrorKind::kNotADatabaseName,
         path +
             ": not a database file name: the fifth character from the end must be 2 "
             "(data file, e.g. SHOP2.RBF) or 1 (schema file, e.g. SHOP1.RBF)");
}

}  // namespace rbhost
