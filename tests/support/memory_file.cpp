// The memory file system: the HostFile operations the filter calls, each answered by the
// memory host's cursor over the file and logged, and the lookup of the names that kind-1 and
// kind-9 opens ask for, cut as the lean host cuts them.
#include "memory_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format.h"

namespace rbtest {
namespace {

// Turns each host call into a cursor operation plus one log entry. A call arrives through the
// operation table with a bare HostFile pointer, is resolved to its MemoryFile, answered by that
// file's cursor, and recorded in the owning MemoryFileSystem. Handles point at a NamedFile that
// holds contents, label and fault plan, so opens of one name share these but keep their own
// positions. Closed handles and replaced files stay allocated until the file system ends, so late
// calls can still be resolved. Path opens search a thread-local current file system, while related
// opens use the file system of the file they are given.
constexpr uint32_t kHandleMagic = 0x4d464831;  // "MFH1"
constexpr size_t kMaxNameLength = 4096;

// Per thread, so that hosts on several threads each open in their own file system.
thread_local MemoryFileSystem *g_current = nullptr;

// For kit misuse where no file system exists to hold a log entry: it aborts instead of returning a
// failure that the filter might handle quietly.
[[noreturn]] void Die(const char *what) {
    std::fprintf(stderr, "rbtest memory file: %s\n", what);
    std::abort();
}

std::string Number(uint64_t value) { return std::to_string(value); }

// The cut affects only the logged text; the lookup in OpenPath uses the whole name.
std::string NarrowName(const char *name) {
    const size_t length = strnlen(name, kMaxNameLength);
    return Quote(name, length);
}

// A 16-bit name as u"...": units above 0xff show as '?'.
std::string WideName(const uint16_t *name) {
    std::string narrow;
    for (size_t i = 0; i < kMaxNameLength && name[i] != 0; ++i)
        narrow += name[i] < 0x100 ? static_cast<char>(name[i]) : '?';
    return "u" + Quote(narrow.data(), narrow.size());
}

// Unlike WideName this gives the unquoted text, used as part of a lookup key. A unit such as 0xe4
// becomes the single byte 0xe4, so a path added with that byte is found; a unit of 0x100 or more
// becomes '?'.
std::string WideToPath(const uint16_t *name) {
    std::string path;
    for (size_t i = 0; i < kMaxNameLength && name[i] != 0; ++i)
        path += name[i] < 0x100 ? static_cast<char>(name[i]) : '?';
    return path;
}

// Keeps the separator, so a bare name can be appended directly: "C:\data\a.dat" gives "C:\data\",
// "C:a.dat" gives "C:", and "a.dat" gives an empty string.
std::string DirectoryOf(const std::string &path) {
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

std::string BareNameOf(const std::string &path) { return BareNameIn(path.c_str()); }

// The operation table's entries. Each resolves its HostFile, answers through the file's
// cursor, and logs one entry.
struct FileOps {
    static MemoryFile &Resolve(HostFile *file, const char *op) {
        MemoryFile *memory = MemoryFile::From(file);
        if (memory == nullptr) {
            std::fprintf(stderr, "rbtest memory file: %s called with a foreign file %p\n", op,
                         static_cast<void *>(file));
            std::abort();
        }
        // The plan's faults may have changed since the last call, so the table is rebuilt here.
        // The filter sees an added or withdrawn seek64 or tell64 after its next operation on this
        // file.
        memory->RefreshOps();
        return *memory;
    }

    // Logs and fails an operation on a file that was closed.
    static int32_t Closed(MemoryFile &file, const char *op, const std::string &arguments) {
        file.Log(op, std::string(op) + "(" + file.label() + arguments + ")=1 !closed");
        return 1;
    }

    static int32_t Close(HostFile *host) {
        MemoryFile &file = Resolve(host, "close");
        if (!file.cursor_.open) return Closed(file, "close", "");
        file.cursor_.open = false;
        file.Log("close", "close(" + file.label() + ")=0");
        return 0;
    }

    static int32_t Read(HostFile *host, void *buffer, uint32_t size, uint32_t *count) {
        MemoryFile &file = Resolve(host, "read");
        const std::string arguments = "," + Number(size);
        if (!file.cursor_.open) return Closed(file, "read", arguments);
        uint32_t delivered = 0;
        const int32_t result = file.cursor_.Read(buffer, size, delivered);
        // The count lands in a local first, so a null count pointer is tolerated and tagged in the
        // log. A failing read still stores 0 here, because the cursor clears the count before it
        // asks the plan, and logs as "read(data,2048)=1:0".
        if (count != nullptr) *count = delivered;
        file.Log("read", "read(" + file.label() + arguments + ")=" + Number(result) + ":" +
                             Number(delivered) + (count == nullptr ? " !nullcount" : ""));
        return result;
    }

    // This table entry receives no HostFile, so the call can only be logged in the thread's
    // current file system, under an empty label. Without one it leaves no trace.
    static void Unused() {
        if (g_current != nullptr) g_current->Record("", "unused", "unused()");
    }

    // Shared by both seek widths. The position is printed signed, so a negative seek64 shows as it
    // was passed before the cursor refuses it; a 32-bit seek is widened from unsigned and can't be
    // negative. The origin is logged only when it isn't the start, which the cursor also refuses.
    static int32_t SeekTo(MemoryFile &file, const char *op, int32_t origin, int64_t position) {
        std::string arguments = "," + std::to_string(position);
        if (origin != HOST_SEEK_FROM_START) arguments += ",origin " + std::to_string(origin);
        if (!file.cursor_.open) return Closed(file, op, arguments);
        const int32_t result = file.cursor_.Seek(origin, position);
        file.Log(op, std::string(op) + "(" + file.label() + arguments + ")=" + Number(result));
        return result;
    }

    static int32_t Seek(HostFile *host, int32_t origin, uint32_t position) {
        return SeekTo(Resolve(host, "seek"), "seek", origin, position);
    }

    static int32_t Seek64(HostFile *host, int32_t origin, int64_t position) {
        return SeekTo(Resolve(host, "seek64"), "seek64", origin, position);
    }

    // Instantiated for 32-bit and 64-bit answers. The cursor converts its position to the answer's
    // type, so at position 4294967301 tell stores and logs 5 while tell64 gives the full value.
    template <typename Position>
    static int32_t TellAt(MemoryFile &file, const char *op, Position *position) {
        if (!file.cursor_.open) return Closed(file, op, "");
        const int32_t result = file.cursor_.Tell(position);
        std::string text = std::string(op) + "(" + file.label() +
                           (position == nullptr ? ",null)=" : ")=") + std::to_string(result);
        // A result of 0 implies a non-null pointer, since the cursor fails a tell without one;
        // that makes the dereference valid.
        if (result == 0) text += ":" + std::to_string(*position);
        file.Log(op, text);
        return result;
    }

    static int32_t Tell(HostFile *host, uint32_t *position) {
        return TellAt(Resolve(host, "tell"), "tell", position);
    }

    static int32_t Tell64(HostFile *host, int64_t *position) {
        return TellAt(Resolve(host, "tell64"), "tell64", position);
    }

    static int32_t Info(HostFile *host, uint32_t code, void *answer) {
        MemoryFile &file = Resolve(host, "info");
        const std::string arguments = "," + Number(code);
        if (!file.cursor_.open) return Closed(file, "info", arguments);
        const int32_t result = file.cursor_.Info(code, answer);
        // Info 24 takes no answer, so a pointer given is noted; the others need one.
        const bool takesAnswer = code != HOST_INFO_HAS_POS64;
        std::string text = "info(" + file.label() + arguments;
        if (takesAnswer && answer == nullptr) text += ",null";
        if (!takesAnswer && answer != nullptr) text += ",nonnull";
        text += ")=" + std::to_string(result);
        if (code == HOST_INFO_NAME_WIDTH && answer != nullptr && result == 0) {
            uint32_t width = 0;
            // The answer is an untyped pointer, so its four bytes are copied out, which needs no
            // particular alignment.
            std::memcpy(&width, answer, sizeof width);
            text += ":" + Number(width);
        }
        file.Log("info", text);
        return result;
    }

    // Flags enter the log only when they differ from the expected value, and they never decide the
    // result. An unknown kind is logged under an empty label and fails with 1.
    static int32_t Open(HostFile **newFile, uint32_t kind, const void *name, uint32_t flags) {
        const std::string flagText =
            flags == HOST_OPEN_FLAGS ? "" : ",flags " + std::to_string(flags);
        if (kind == HOST_OPEN_PATH) return OpenPath(newFile, static_cast<const char *>(name),
                                                    flagText);
        if (kind == HOST_OPEN_RELATED)
            return OpenRelated(newFile, static_cast<const HostRelatedName *>(name), flagText);
        if (g_current == nullptr) Die("open of an unknown kind without a file system");
        g_current->Record("", "open", "open(" + std::to_string(kind) + flagText + ")=1");
        return 1;
    }

    // Opens `named` unless it is missing or its plan fails the open, and logs the open.
    static int32_t Finish(MemoryFileSystem &system, HostFile **newFile, uint32_t kind,
                          NamedFile *named, std::string text) {
        // The plan is asked only about a name that was found. On failure newFile is left untouched
        // and the entry gets an empty label.
        const bool opens = named != nullptr && !named->plan.OpenFails(kind);
        MemoryFile *opened = opens ? system.OpenHandle(*named) : nullptr;
        if (opened != nullptr) {
            ++named->filterOpens;
            if (newFile != nullptr) *newFile = opened->host();
        }
        system.Record(opened != nullptr ? opened->label() : "", "open",
                      text + (opened != nullptr ? "=0" : "=1"));
        return opened != nullptr ? 0 : 1;
    }

    static int32_t OpenPath(HostFile **newFile, const char *path, const std::string &flagText) {
        MemoryFileSystem *system = g_current;
        if (system == nullptr) Die("kind 1 open without a file system");
        const std::string text = "open(1," + NarrowName(path) + flagText + ")";
        return Finish(*system, newFile, HOST_OPEN_PATH, system->Find(path), text);
    }

    static int32_t OpenRelated(HostFile **newFile, const HostRelatedName *pair,
                               const std::string &flagText) {
        // A null or foreign related file fails the open instead of aborting as Resolve does. With
        // no related file to lead to a file system, the entry goes to the thread's current one. A
        // closed related file still works, as its handle outlives the close.
        MemoryFile *related = pair != nullptr ? MemoryFile::From(pair->related) : nullptr;
        if (related == nullptr) {
            if (g_current == nullptr) Die("kind 9 open without a file system");
            g_current->Record("", "open", "open(9,?" + flagText + ")=1");
            return 1;
        }
        const bool wide = related->named_.plan.faults.WideNames();
        const std::string shown =
            wide ? WideName(static_cast<const uint16_t *>(pair->name))
                 : NarrowName(static_cast<const char *>(pair->name));
        // The name is read as 16-bit units or as bytes according to the related file's plan, not
        // that of the file being opened. With the related file at "C:\d\a.dat" and the name
        // "b.dat", the lookup key is "C:\d\b.dat".
        const std::string bare = wide ? WideToPath(static_cast<const uint16_t *>(pair->name))
                                      : std::string(static_cast<const char *>(pair->name));
        const std::string text = "open(9," + related->label() + "," + shown + flagText + ")";
        return Finish(related->system_, newFile, HOST_OPEN_RELATED,
                      related->system_.Find(DirectoryOf(related->path()) + bare), text);
    }
};

// The entries are positional and must follow the field order of HostFileOps. This full table stays
// constant; each file gets its own filtered copy.
constexpr HostFileOps kLoggedOps = {&FileOps::Close, &FileOps::Read,   &FileOps::Unused,
                                    &FileOps::Seek,  &FileOps::Tell,   &FileOps::Info,
                                    &FileOps::Open,  &FileOps::Seek64, &FileOps::Tell64};

// The handle points into this very object (its table and owner), so a MemoryFile must stay at one
// address. The cursor likewise keeps pointers to the NamedFile's contents and plan, and starts
// open at position 0.
MemoryFile::MemoryFile(MemoryFileSystem &system, NamedFile &named)
    : system_(system), named_(named), cursor_{&named.contents, &named.plan, 0, true} {
    handle_.host.ops = &ops_;
    handle_.magic = kHandleMagic;
    handle_.owner = this;
    RefreshOps();
}

const std::string &MemoryFile::path() const { return named_.path; }
const std::string &MemoryFile::label() const { return named_.label; }
uint64_t MemoryFile::size() const { return named_.contents.size; }
Faults &MemoryFile::faults() { return named_.plan.faults; }

// The cast relies on host being the first member of Handle. The magic is read through the pointer,
// so a non-null argument must point to memory readable as a Handle.
MemoryFile *MemoryFile::From(HostFile *file) {
    if (file == nullptr) return nullptr;
    auto *handle = reinterpret_cast<Handle *>(file);
    return handle->magic == kHandleMagic ? handle->owner : nullptr;
}

// Starts from the full table each time, so an operation the plan took away returns once the plan
// allows it again. The table is overwritten in place, which keeps host.ops valid.
void MemoryFile::RefreshOps() { ops_ = OpsFor(kLoggedOps, named_.plan.faults); }

void MemoryFile::Log(const char *op, const std::string &text) {
    system_.Record(label(), op, text);
}

MemoryFileSystem::MemoryFileSystem() : previous_(g_current) { g_current = this; }

// File systems nest on a thread: with B made after A, ending B makes A current again. Ending one
// that isn't current leaves the current one alone, so nested ones must end in reverse order.
MemoryFileSystem::~MemoryFileSystem() {
    if (g_current == this) g_current = previous_;
}

MemoryFileSystem *MemoryFileSystem::Current() { return g_current; }

// A replaced path gets a new NamedFile with a fresh plan and an open count of 0. Handles opened
// earlier, and Faults references taken earlier, still belong to the old one.
NamedFile &MemoryFileSystem::AddNamed(const std::string &path, std::string label) {
    Remove(path);
    auto named = std::make_unique<NamedFile>();
    named->path = path;
    named->label = label.empty() ? BareNameOf(path) : std::move(label);
    NamedFile &added = *named;
    files_[path] = std::move(named);
    return added;
}

void MemoryFileSystem::Add(const std::string &path, std::vector<uint8_t> bytes,
                           std::string label) {
    NamedFile &named = AddNamed(path, std::move(label));
    named.bytes = std::move(bytes);
    // Taken after the move, so it points at the vector's final storage. The bytes must not be
    // resized afterwards, or the opens would read through a stale pointer.
    named.contents.bytes = named.bytes.data();
    named.contents.size = named.bytes.size();
}

void MemoryFileSystem::AddVirtual(const std::string &path, uint64_t size, ByteAt byteAt,
                                  std::string label) {
    NamedFile &named = AddNamed(path, std::move(label));
    named.byteAt = std::move(byteAt);
    named.contents.size = size;
    // MemoryBytes takes a plain function pointer, which can't carry the std::function. The lambda
    // therefore captures nothing and gets the NamedFile back through source, whose address is
    // stable because the map holds it by unique_ptr.
    named.contents.byteAt = [](const void *source, uint64_t position) {
        return static_cast<const NamedFile *>(source)->byteAt(position);
    };
    named.contents.source = &named;
}

void MemoryFileSystem::Remove(const std::string &path) {
    auto found = files_.find(path);
    if (found == files_.end()) return;
    // Moved aside, not destroyed, because open handles refer to this NamedFile. They go on reading
    // the old contents while new lookups miss it.
    removed_.push_back(std::move(found->second));
    files_.erase(found);
}

NamedFile *MemoryFileSystem::Find(const std::string &path) {
    auto found = files_.find(path);
    return found == files_.end() ? nullptr : found->second.get();
}

Faults &MemoryFileSystem::FaultsOf(const std::string &path) {
    NamedFile *named = Find(path);
    if (named == nullptr) {
        ADD_FAILURE() << "no file " << path << " in the memory file system";
        // ADD_FAILURE doesn't stop the test and a reference must be returned, so an empty file is
        // added. Later opens of this path will then find it.
        named = &AddNamed(path, "");
    }
    return named->plan.faults;
}

// Handles are appended and not dropped at close, which lets a call on a closed file be reported as
// such. Growth of the vector moves the pointers, not the MemoryFiles. The filter's open count is
// raised in Finish, so opens by the host don't count.
MemoryFile *MemoryFileSystem::OpenHandle(NamedFile &named) {
    handles_.push_back(std::make_unique<MemoryFile>(*this, named));
    return handles_.back().get();
}

MemoryFile &MemoryFileSystem::Open(const std::string &path) {
    NamedFile *named = Find(path);
    if (named == nullptr) {
        ADD_FAILURE() << "no file " << path << " in the memory file system";
        named = &AddNamed(path, "");
    }
    return *OpenHandle(*named);
}

int MemoryFileSystem::OpenCount() const {
    int open = 0;
    for (const auto &handle : handles_) open += handle->isOpen() ? 1 : 0;
    return open;
}

// Compares path text, so handles still open on a removed or replaced file of the same path are
// counted too.
int MemoryFileSystem::OpenCount(const std::string &path) const {
    int open = 0;
    for (const auto &handle : handles_) open += handle->isOpen() && handle->path() == path;
    return open;
}

// Reads the counter of the file now under this path: it restarts at 0 when the path is added
// again, and a removed path gives 0.
int MemoryFileSystem::OpensOf(const std::string &path) const {
    auto found = files_.find(path);
    return found == files_.end() ? 0 : found->second->filterOpens;
}

void MemoryFileSystem::Record(const std::string &file, const char *op, std::string text) {
    calls_.push_back(HostCall{file, op, std::move(text)});
}

std::vector<std::string> MemoryFileSystem::Log() const {
    std::vector<std::string> out;
    for (const HostCall &call : calls_) out.push_back(call.text);
    return out;
}

// An empty label selects the failed opens and the unused calls, which are recorded without a file.
// Files given the same label are returned together.
std::vector<std::string> MemoryFileSystem::LogOn(const std::string &label) const {
    std::vector<std::string> out;
    for (const HostCall &call : calls_)
        if (call.file == label) out.push_back(call.text);
    return out;
}

// Matches the operation's name exactly, so "seek" doesn't include "seek64" entries. Calls on
// closed files are included.
std::vector<std::string> MemoryFileSystem::LogOf(const std::string &op) const {
    std::vector<std::string> out;
    for (const HostCall &call : calls_)
        if (call.op == op) out.push_back(call.text);
    return out;
}

std::string MemoryFileSystem::LogText() const { return Join(Log()); }

size_t MemoryFileSystem::Count(const std::string &op) const { return LogOf(op).size(); }

}  // namespace rbtest
