// Child processes for end-to-end tests. Output goes to unlinked temporary files rather than
// pipes, so a child that writes much to both streams never blocks on the test.
#include "child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace rbtest {
namespace {

namespace fs = std::filesystem;

// An unlinked temporary file, open for reading and writing.
int AnonymousFile() {
    std::string pattern = (fs::temp_directory_path() / "rbtest-child-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("cannot make a temporary file in " + pattern);
    // The name goes at once, but the file lives on until the last descriptor to it is closed, so
    // nothing is left behind even if the test dies.
    unlink(pattern.c_str());
    return fd;
}

void WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        // A write may take only part of the text, so the loop goes on from `done`.
        if (n <= 0) throw std::runtime_error("cannot write a child's input");
        done += static_cast<size_t>(n);
    }
}

std::string ReadAllFrom(int fd) {
    std::string text;
    char block[65536];
    // The child wrote through the same open file and moved its shared offset to the end, so
    // reading without this would find nothing.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(n));
    close(fd);
    return text;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string> &argv, const ChildOptions &options) {
    return WaitChild(StartChild(argv, options));
}

StartedChild StartChild(const std::vector<std::string> &argv, const ChildOptions &options) {
    if (argv.empty()) throw std::invalid_argument("StartChild: no program");
    const int in = AnonymousFile();
    WriteAll(in, options.input);
    // Writing left the offset at the end, where the child would meet end of file at once.
    lseek(in, 0, SEEK_SET);
    const int out = AnonymousFile();
    const int err = AnonymousFile();

    std::vector<std::string> args = argv;
    std::vector<char *> pointers;
    for (std::string &arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // putenv keeps the pointer it is given, so these strings must live until execvp.
    std::vector<std::string> environment = options.environment;

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Comes before execvp, so a relative path in argv[0] is resolved from the new directory.
        if (chdir(options.directory.c_str()) != 0) _exit(127);
        for (std::string &entry : environment) putenv(entry.data());
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execvp(pointers[0], pointers.data());
        // Reached only when execvp fails; descriptor 2 is already redirected, so the message ends
        // up in the result's `err` with exit code 127.
        std::fprintf(stderr, "cannot run %s\n", pointers[0]);
        _exit(127);
    }
    close(in);
    return {child, out, err};
}

ChildResult WaitChild(const StartedChild &child) {
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ChildResult result;
    // A child ended by SIGKILL (9) gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadAllFrom(child.out);
    result.err = ReadAllFrom(child.err);
    return result;
}

}  // namespace rbtest
