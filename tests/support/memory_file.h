// The logging layer of the kit's memory host: named files in memory that the filter reaches
// through HostFile operations. Every operation the filter makes is logged with its arguments
// and result; each name has its own fault plan (fault_plan.h), shared by its opens, so that a
// file can be told to misbehave: failing reads, seeks, tells or opens, short reads, no 64-bit
// positions, other name widths.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "memory_host.h"

namespace rbtest {

// The byte at a position of a virtual file.
using ByteAt = std::function<uint8_t(uint64_t position)>;

// One logged host call: the file's label ("" for an open that failed), the operation's name
// as in the operation table ("read", "seek64", ...), and the whole entry as text, e.g.
// "read(data,2048)=0:2048".
struct HostCall {
    std::string file;
    std::string op;
    std::string text;
};

class MemoryFileSystem;
struct NamedFile;

// One open of a named file: its own position over the shared contents. The filter sees it
// as host(); the file system owns it until the file system ends, also after its close.
class MemoryFile {
public:
    MemoryFile(MemoryFileSystem &system, NamedFile &named);
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    HostFile *host() { return &handle_.host; }
    const std::string &path() const;
    const std::string &label() const;
    uint64_t size() const;
    bool isOpen() const { return cursor_.open; }
    uint64_t position() const { return cursor_.position; }
    // Moves the host's position behind the filter's back; not logged.
    void MoveTo(uint64_t position) { cursor_.position = position; }
    // The schedule of the file's name, shared with its other opens.
    Faults &faults();

    // The MemoryFile behind a HostFile the kit made, or nullptr for any other pointer.
    static MemoryFile *From(HostFile *file);

private:
    friend struct FileOps;
    struct Handle {
        HostFile host;  // first member: the filter calls through host.ops
        uint32_t magic;
        MemoryFile *owner;
    };

    void RefreshOps();
    void Log(const char *op, const std::string &text);

    MemoryFileSystem &system_;
    NamedFile &named_;
    HostFileOps ops_{};
    Handle handle_{};
    MemoryCursor cursor_;
};

// Named files, the opens the filter makes of them, and the log of every host call. While a
// file system lives it is the one that kind-1 opens on its thread search (the last one made
// there, if several). One file system serves one thread.
class MemoryFileSystem {
public:
    MemoryFileSystem();
    ~MemoryFileSystem();
    MemoryFileSystem(const MemoryFileSystem &) = delete;
    MemoryFileSystem &operator=(const MemoryFileSystem &) = delete;

    // Adds or replaces a file. The label names it in the log; by default its bare name.
    void Add(const std::string &path, std::vector<uint8_t> bytes, std::string label = "");
    // A file of `size` bytes (4 GiB and more) whose contents come from byteAt, never stored.
    void AddVirtual(const std::string &path, uint64_t size, ByteAt byteAt,
                    std::string label = "");
    void Remove(const std::string &path);
    // The schedule of a file added before, for all its opens.
    Faults &FaultsOf(const std::string &path);

    // The host opens a file itself, e.g. the data file it gives to VwLocalUp; not logged.
    // A path that was not added is a test failure and opens an empty file.
    MemoryFile &Open(const std::string &path);
    // Opens (by the host or the filter) not closed yet, in all or of one path.
    int OpenCount() const;
    int OpenCount(const std::string &path) const;
    // Successful opens of a path made by the filter (kind 1 or 9).
    int OpensOf(const std::string &path) const;

    const std::vector<HostCall> &Calls() const { return calls_; }
    std::vector<std::string> Log() const;
    // The entries on the file with this label, or of this operation.
    std::vector<std::string> LogOn(const std::string &label) const;
    std::vector<std::string> LogOf(const std::string &op) const;
    // The whole log on one line, entries separated by a blank.
    std::string LogText() const;
    size_t Count(const std::string &op) const;
    void ClearLog() { calls_.clear(); }

    // The file system kind-1 opens on this thread search, or nullptr.
    static MemoryFileSystem *Current();

private:
    friend class MemoryFile;
    friend struct FileOps;

    NamedFile *Find(const std::string &path);
    NamedFile &AddNamed(const std::string &path, std::string label);
    MemoryFile *OpenHandle(NamedFile &named);
    void Record(const std::string &file, const char *op, std::string text);

    std::map<std::string, std::unique_ptr<NamedFile>> files_;
    std::vector<std::unique_ptr<NamedFile>> removed_;  // kept for handles still pointing there
    std::vector<std::unique_ptr<MemoryFile>> handles_;
    std::vector<HostCall> calls_;
    MemoryFileSystem *previous_ = nullptr;
};

// The name, contents and fault plan of a file, shared by its opens.
struct NamedFile {
    std::string path;
    std::string label;
    std::vector<uint8_t> bytes;
    ByteAt byteAt;          // set for a virtual file
    MemoryBytes contents;   // what the opens read: `bytes`, or byteAt's
    FaultPlan plan;
    int filterOpens = 0;
};

// The part of a path after its last backslash, slash or colon.
std::string BareNameOf(const std::string &path);

}  // namespace rbtest
