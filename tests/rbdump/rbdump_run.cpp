// Running rbdump as a child process, with stdout and stderr sent to files.
#include "rbdump_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rbdump_test {

namespace fs = std::filesystem;

namespace {

// StartRbdump and RunRbdump both take the capture paths from here, so they agree on them. The
// names are fixed, so two runs at the same time in one directory would overwrite each other's
// output.
fs::path OutPath(const fs::path &directory) { return directory / ".rbdump-stdout"; }
fs::path ErrPath(const fs::path &directory) { return directory / ".rbdump-stderr"; }

}  // namespace

pid_t StartRbdump(const std::vector<std::string> &args, const fs::path &directory) {
    const fs::path outPath = OutPath(directory);
    const fs::path errPath = ErrPath(directory);
    std::vector<std::string> argv = {RBDUMP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> pointers;
    // execv wants writable char pointers ending in a null. They point into the strings of argv,
    // which must not change from here on.
    for (std::string &arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    // The strings and pointers are ready before the fork, so the child needs only plain system
    // calls until execv.
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The capture files are opened before the change of folder, so a relative `directory`
        // still resolves from where the tests run.
        if (in < 0 || out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(pointers[0], pointers.data());
        // Reached only if execv failed. _exit skips the exit handlers and the stdio buffers copied
        // from the parent, so buffered test output isn't written twice.
        _exit(127);
    }
    return child;
}

RunResult RunRbdump(const std::vector<std::string> &args, const fs::path &directory) {
    const pid_t child = StartRbdump(args, directory);
    const fs::path outPath = OutPath(directory);
    const fs::path errPath = ErrPath(directory);
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    // A run ended by a signal has no exit code and is reported as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    // Removed so that tests listing the directory see only what rbdump wrote itself.
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    // An empty file sets the stream's fail bit here, but str() still gives the empty text.
    text << in.rdbuf();
    return text.str();
}

std::string ExpectedFile(const std::string &name) {
    return ReadFile(fs::path(RBDUMP_EXPECTED_DIR) / name);
}

nlohmann::json ExampleDescription(const std::string &stem) {
    return nlohmann::json::parse(ReadFile(fs::path(RBDUMP_EXAMPLES_DIR) / (stem + ".json")));
}

fs::path WriteDatabase(const nlohmann::json &description, const fs::path &directory) {
    // Build settles the database's name, and the data file's path is derived from that name.
    const rbmake::BuiltDatabase built = rbmake::Build(rbmake::ParseDescription(description));
    rbmake::WriteFiles(built, directory);
    return directory / rbmake::DataFileName(built.name);
}

// Reads character by character, with `field` and `row` holding what is still open. The text
// a,"b""c" gives one row with a, unquoted, and b"c, quoted.
std::vector<std::vector<CsvField>> ParseCsv(const std::string &text) {
    std::vector<std::vector<CsvField>> rows;
    std::vector<CsvField> row;
    CsvField field;
    size_t i = 0;
    const auto endField = [&] {
        row.push_back(field);
        field = CsvField{};
    };
    while (i < text.size()) {
        const char c = text[i];
        // A quote opens a quoted field only at its start; in ab"c it is ordinary text.
        if (c == '"' && field.text.empty() && !field.quoted) {
            field.quoted = true;
            for (++i; i < text.size(); ++i) {
                if (text[i] != '"') {
                    field.text += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.text += '"';
                    ++i;
                } else {
                    break;
                }
            }
            if (i == text.size()) throw std::runtime_error("CSV: unterminated quote");
            ++i;
        } else if (c == ',') {
            endField();
            ++i;
        } else if (c == '\r' || c == '\n') {
            endField();
            rows.push_back(row);
            row.clear();
            // CRLF counts as one line break; taken as two, it would add a row with one empty
            // field.
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else {
            if (field.quoted) throw std::runtime_error("CSV: text after a closing quote");
            field.text += c;
            ++i;
        }
    }
    // Keeps a last row that has no line break. The check of `quoted` matters when the text ends in
    // "", a field that is empty but present.
    if (!row.empty() || !field.text.empty() || field.quoted) {
        endField();
        rows.push_back(row);
    }
    return rows;
}

ScratchDir::ScratchDir() {
    // mkdtemp writes the folder's real name over the six X in place, so it needs a string of its
    // own.
    std::string pattern = (fs::temp_directory_path() / "rbdump-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken rights away from the folder, and without them its entries couldn't be
    // removed. Errors go into `ignored`, as a destructor shouldn't throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

}  // namespace rbdump_test
