// Where output goes: standard output; a regular file, written under a temporary name in its
// folder and renamed over the target only when complete; or a file that is not a regular
// one (a FIFO, a device, a terminal), written directly. Symbolic links are followed to the
// file they name, so that the link stays. OutputBuffer collects bytes in one large buffer
// and writes it in big chunks, or hands the chunks to a ChunkTaker.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rbdump {

// The most workers a run may have (--jobs).
inline constexpr int kMaxJobs = 256;

// The -o path that means standard output.
inline constexpr const char *kStandardOutputName = "-";

// Where writing to `path` goes: the file at the end of its symbolic links, and whether that
// file exists and is not a regular file (then it is written directly, never replaced).
struct OutputTarget {
    std::string path;
    bool direct = false;
};
OutputTarget ResolveOutputTarget(const std::string &path);  // fails with kOutput

// SIGINT, SIGTERM and SIGHUP remove the temporary files of unfinished AtomicFiles and end
// the process with 128 + the signal. SIGPIPE gets its default action back (a parent may
// have left it ignored), so that a reader closing the pipe ends the run quietly. Set up
// once, at the start.
void SetUpSignals();

// What a command says on stderr when a signal ends the run (load: which tables were
// committed), run by the signal thread before the process ends; an empty function says
// nothing. The command sets it while it has something to say and clears it before the
// state it reads goes away.
void SetSignalNote(std::function<void(int signal)> note);

// Ends the run with kOutput: `name` cannot be written for the errno `error`.
[[noreturn]] void FailWrite(const std::string &name, int error);

// Makes the folder `path` and any missing folder above it. A folder that is already there,
// or that another process makes meanwhile (two exports into one new folder), is as good as
// one made here. Fails with kOutput.
void MakeFolder(const std::string &path);

// A file that appears under its name only when Commit() is called; destroyed without a
// commit (or interrupted by a signal), it leaves nothing behind.
class AtomicFile {
public:
    explicit AtomicFile(const std::string &target);  // fails with kOutput
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    int fd() const { return fd_; }
    const std::string &temporaryPath() const { return temporary_; }
    const std::string &target() const { return target_; }
    // Closes the descriptor when still open; fails with kOutput.
    void Close();
    // Closes the descriptor (when still open) and renames the file; fails with kOutput.
    void Commit();
    // Closes the descriptor for writers that reopen the file by name (SQLite).
    void CloseDescriptor();

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int cleanupSlot_ = -1;  // where the signal thread finds the temporary name
    bool committed_ = false;
};

// A file that is not a regular one, opened for writing as it is.
class DirectFile {
public:
    explicit DirectFile(const std::string &path);  // fails with kOutput
    ~DirectFile();
    DirectFile(const DirectFile &) = delete;
    DirectFile &operator=(const DirectFile &) = delete;

    int fd() const { return fd_; }
    void Close();  // fails with kOutput

private:
    std::string path_;
    int fd_ = -1;
};

// Takes the bytes of an OutputBuffer that is full or flushed, in place of a file.
class ChunkTaker {
public:
    virtual ~ChunkTaker() = default;
    // Takes `chunk`, whose first `used` bytes (at least one) hold the output, and leaves in
    // it the storage of OutputBuffer::kSize bytes that the buffer goes on in.
    virtual void Take(std::unique_ptr<char[]> &chunk, size_t used) = 0;
};

class OutputBuffer {
public:
    static constexpr size_t kSize = size_t{1} << 20;

    // `name` is used in messages ("standard output" or the target file).
    OutputBuffer(int fd, std::string name);
    // A buffer whose chunks go to `taker`.
    explicit OutputBuffer(ChunkTaker &taker);
    ~OutputBuffer() = default;
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    void Put(std::string_view bytes) {
        if (bytes.size() > kSize - used_) return PutLarge(bytes);
        std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    void Put(char c) {
        if (used_ == kSize) Flush();
        buffer_[used_++] = c;
    }
    // Room for `count` bytes (at most kSize) at the end, written there by the caller and
    // kept with Commit; valid until the next call.
    char *Reserve(size_t count) {
        if (count > kSize - used_) Flush();
        return buffer_.get() + used_;
    }
    // Keeps `count` bytes (no more than the last Reserve asked for) written at Reserve().
    void Commit(size_t count) { used_ += count; }
    void Flush();  // fails with kOutput
    // Writes out what is buffered, then `bytes` from where they are, without a copy; not for
    // a buffer with a ChunkTaker. Fails with kOutput.
    void WriteThrough(std::string_view bytes);

private:
    void PutLarge(std::string_view bytes);
    void Write(const char *bytes, size_t count);

    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    int fd_ = -1;
    std::string name_;
    ChunkTaker *taker_ = nullptr;
};

}  // namespace rbdump
