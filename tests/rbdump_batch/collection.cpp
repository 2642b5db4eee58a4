// Writing the collections and reading what the batch leaves.
#include "collection.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "hostile_databases.h"
#include "random_database.h"
#include "rbmake.h"

namespace batch_test {

namespace {

void WriteText(const fs::path &file, const std::string &text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

fs::path WriteRandom(const fs::path &folder, uint64_t seed) {
    const rbmake::BuiltDatabase built = rbmake::Build(rbtest::RandomDatabase(seed));
    rbmake::WriteFiles(built, folder);
    return folder / rbmake::DataFileName(built.name);
}

// The outcome of a database, from the exit code of rbdump export alone.
std::string OutcomeOfExport(int exitCode) {
    // An exit code outside these cases becomes text such as "exit 2", so a failed comparison shows
    // the code itself.
    switch (exitCode) {
        case 0: return "complete";
        case 1: return "partial";
        case 3:
        case 4:
        case 5: return "refused";
        default: return "exit " + std::to_string(exitCode);
    }
}

}  // namespace

std::vector<Expected> WriteRandomDatabases(const fs::path &folder, int count) {
    std::vector<Expected> written;
    for (int seed = 1; seed <= count; ++seed)
        written.push_back(
            {WriteRandom(folder / "random" / ("r" + std::to_string(seed)), seed), "complete"});
    return written;
}

std::vector<Expected> WriteHostileDatabases(const fs::path &folder, const fs::path &probe) {
    std::vector<Expected> written;
    const auto &all = rbtest::HostileDatabases();
    for (size_t i = 0; i < all.size(); ++i) {
        // The position names the folder, h0 for the first, so a slash in a database's name cannot
        // add a folder level.
        const fs::path data =
            rbtest::WriteHostileDatabase(all[i], folder / "hostile" / ("h" + std::to_string(i)));
        const rbtest::ChildResult alone =
            Rbdump({"export", data.string(), "-o", probe.string() + "/"});
        // Only the exit code is kept. Clearing the probe keeps this output out of the next export,
        // and removing a path that does not exist is no error.
        fs::remove_all(probe);
        written.push_back({data, OutcomeOfExport(alone.exitCode)});
    }
    return written;
}

std::vector<Expected> WriteNonDatabases(const fs::path &folder) {
    WriteText(folder / "junk" / "NOTES1.RBF", "a letter, not a schema\n");
    WriteText(folder / "junk" / "NOTES2.RBF", "and its second page\n");
    WriteText(folder / "junk" / "EMPTY1.TXT", "");
    WriteText(folder / "junk" / "EMPTY2.TXT", "");
    // A pair is expected once, under its second file; NOTES1.RBF and EMPTY1.TXT get no entry of
    // their own.
    return {{folder / "junk" / "EMPTY2.TXT", "refused"}, {folder / "junk" / "NOTES2.RBF", "refused"}};
}

Expected WriteFifoDatabase(const fs::path &folder) {
    const fs::path data = WriteRandom(folder / "fifo", 1);
    // mkfifo fails on a path that exists, so the regular data file has to go first. Opening a FIFO
    // to read blocks until a writer opens it, hence the expected timeout.
    fs::remove(data);
    EXPECT_EQ(mkfifo(data.c_str(), 0600), 0);
    return {data, "timeout"};
}

Expected WriteNamedDatabase(const fs::path &folder, const std::string &name,
                            const std::string &outcome) {
    // Databases made here share seed 7, and the outcome is taken from the caller, not probed.
    return {WriteRandom(folder / name, 7), outcome};
}

rbtest::ChildResult Rbdump(const std::vector<std::string> &arguments,
                           const std::vector<std::string> &environment) {
    std::vector<std::string> argv{RBDUMP_PATH, "-q"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    rbtest::ChildOptions options;
    options.environment = environment;
    return rbtest::RunChild(argv, options);
}

std::vector<nlohmann::json> StatusRecords(const fs::path &file) {
    std::vector<nlohmann::json> records;
    std::ifstream in(file);
    // A missing file gives an empty list, while a blank or half-written line makes parse throw.
    for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
    return records;
}

std::map<std::string, nlohmann::json> LastRecords(const std::vector<nlohmann::json> &records) {
    std::map<std::string, nlohmann::json> last;
    // Assignment overwrites, so with records A, B, A the map holds B and the second A.
    for (const nlohmann::json &record : records) last[record.at("database")] = record;
    return last;
}

std::map<std::string, std::string> FilesUnder(const fs::path &folder) {
    std::map<std::string, std::string> files;
    // The directory iterator would throw on a missing folder; an export that wrote nothing counts
    // as no files.
    if (!fs::is_directory(folder)) return files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        // An empty file sets the fail bit of `bytes`, as no character is inserted, but str() is
        // still "" and the file keeps its entry.
        bytes << in.rdbuf();
        files[fs::relative(entry.path(), folder).string()] = bytes.str();
    }
    return files;
}

std::vector<std::string> Formats() {
    // The help shows the option as "-f,--format csv|tsv|...=csv".
    const std::string help = Rbdump({"batch", "--help"}).out;
    // Splitting at blanks puts "-f,--format" in `option` and the list in `names`. From
    // "csv|tsv=csv" the part before '=' is kept, giving csv and tsv. If the help lacks the option,
    // find returns npos and substr throws.
    std::istringstream line(help.substr(help.find("-f,--format")));
    std::string option, names;
    line >> option >> names;
    std::vector<std::string> formats;
    std::istringstream split(names.substr(0, names.find('=')));
    for (std::string name; std::getline(split, name, '|');) formats.push_back(name);
    return formats;
}

std::map<std::string, std::string> ExportAlone(const fs::path &dataFile, const fs::path &scratch,
                                               const std::vector<std::string> &options) {
    const fs::path folder = scratch / "alone";
    // Files left by an interrupted run would otherwise be counted as this export's.
    fs::remove_all(folder);
    std::vector<std::string> arguments{"export", dataFile.string(), "-o", folder.string() + "/"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The exit code is not passed on; callers see only the files, read into memory before the
    // folder is removed.
    Rbdump(arguments);
    std::map<std::string, std::string> files = FilesUnder(folder);
    fs::remove_all(folder);
    return files;
}

}  // namespace batch_test
