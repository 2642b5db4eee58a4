// The memory file system: the HostFile operations the filter calls, each one logged, and the
// lookup of the names that kind-1 and kind-9 opens ask for. Reads deliver what the lean
// memory host's reads deliver, and names are cut as it cuts them.
#include "memory_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format.h"
#include "memory_host.h"

namespace rbtest {
namespace {

constexpr uint32_t kHandleMagic = 0x4d464831;  // "MFH1"
constexpr size_t kMaxNameLength = 4096;

// Per thread, so that hosts on several threads each open in their own file system.
thread_local MemoryFileSystem *g_current = nullptr;

[[noreturn]] void Die(const char *what) {
    std::fprintf(stderr, "rbtest memory file: %s\n", what);
    std::abort();
}

std::string Number(uint64_t value) { return std::to_string(value); }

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

std::string WideToPath(const uint16_t *name) {
    std::string path;
    for (size_t i = 0; i < kMaxNameLength && name[i] != 0; ++i)
        path += name[i] < 0x100 ? static_cast<char>(name[i]) : '?';
    return path;
}

std::string DirectoryOf(const std::string &path) {
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

std::string BareNameOf(const std::string &path) { return BareNameIn(path.c_str()); }

uint32_t NamedFile::CopyOut(uint64_t position, uint8_t *out, uint32_t count,
                            uint32_t maxReadBytes) const {
    const uint32_t n = DeliveredBytes(size(), position, count, maxReadBytes);
    if (byteAt) {
        for (uint32_t i = 0; i < n; ++i) out[i] = byteAt(position + i);
    } else if (n > 0) {
        std::memcpy(out, bytes.data() + position, n);
    }
    return n;
}

// The operation table's entries. Each resolves its HostFile, answers as the file's behaviour
// says, and logs one entry.
struct FileOps {
    static MemoryFile &Resolve(HostFile *file, const char *op) {
        MemoryFile *memory = MemoryFile::From(file);
        if (memory == nullptr) {
            std::fprintf(stderr, "rbtest memory file: %s called with a foreign file %p\n", op,
                         static_cast<void *>(file));
            std::abort();
        }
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
        if (!file.open_) return Closed(file, "close", "");
        file.open_ = false;
        file.Log("close", "close(" + file.label() + ")=0");
        return 0;
    }

    // True for one of the first failReadsAtCount reads starting at failReadsAt; counts it.
    static bool FailsAt(NamedFile &named, uint64_t position) {
        const FileBehaviour &how = named.behaviour;
        if (position != how.failReadsAt || named.failedReadsAt >= how.failReadsAtCount)
            return false;
        ++named.failedReadsAt;
        return true;
    }

    static int32_t Read(HostFile *host, void *buffer, uint32_t size, uint32_t *count) {
        MemoryFile &file = Resolve(host, "read");
        const std::string arguments = "," + Number(size);
        if (!file.open_) return Closed(file, "read", arguments);
        NamedFile &named = file.named_;
        const FileBehaviour &how = named.behaviour;
        ++named.readsSoFar;
        int32_t result = 0;
        uint32_t delivered = 0;
        if (how.failAllReads || named.readsSoFar == how.failReadNumber ||
            FailsAt(named, file.position_)) {
            result = 1;
        } else {
            delivered = named.CopyOut(file.position_, static_cast<uint8_t *>(buffer), size,
                                      how.maxReadBytes);
            file.position_ += delivered;
        }
        if (count != nullptr) *count = delivered;
        file.Log("read", "read(" + file.label() + arguments + ")=" + Number(result) + ":" +
                             Number(delivered) + (count == nullptr ? " !nullcount" : ""));
        return result;
    }

    static void Unused() {
        if (g_current != nullptr) g_current->Record("", "unused", "unused()");
    }

    static int32_t SeekTo(MemoryFile &file, const char *op, int32_t origin, int64_t position) {
        std::string arguments = "," + std::to_string(position);
        if (origin != HOST_SEEK_FROM_START) arguments += ",origin " + std::to_string(origin);
        if (!file.open_) return Closed(file, op, arguments);
        int32_t result = 0;
        if (file.named_.behaviour.failSeeks || origin != HOST_SEEK_FROM_START || position < 0)
            result = 1;
        else
            file.position_ = static_cast<uint64_t>(position);
        file.Log(op, std::string(op) + "(" + file.label() + arguments + ")=" + Number(result));
        return result;
    }

    static int32_t Seek(HostFile *host, int32_t origin, uint32_t position) {
        return SeekTo(Resolve(host, "seek"), "seek", origin, position);
    }

    static int32_t Seek64(HostFile *host, int32_t origin, int64_t position) {
        return SeekTo(Resolve(host, "seek64"), "seek64", origin, position);
    }

    template <typename Position>
    static int32_t TellAt(MemoryFile &file, const char *op, Position *position) {
        if (!file.open_) return Closed(file, op, "");
        if (position == nullptr) {
            file.Log(op, std::string(op) + "(" + file.label() + ",null)=1");
            return 1;
        }
        *position = static_cast<Position>(file.position_);
        file.Log(op, std::string(op) + "(" + file.label() + ")=0:" +
                         std::to_string(static_cast<Position>(file.position_)));
        return 0;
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
        if (!file.open_) return Closed(file, "info", arguments);
        const FileBehaviour &how = file.named_.behaviour;
        std::string text = "info(" + file.label() + arguments;
        int32_t result = 1;
        if (code == HOST_INFO_HAS_POS64) {
            result = how.pos64InfoResult;
            text += answer != nullptr ? ",nonnull)=" : ")=";
            text += std::to_string(result);
        } else if (code == HOST_INFO_NAME_WIDTH && answer != nullptr) {
            result = how.nameWidthInfoResult;
            text += ")=" + std::to_string(result);
            if (result == 0) {
                std::memcpy(answer, &how.nameWidth, sizeof how.nameWidth);
                text += ":" + Number(how.nameWidth);
            }
        } else {
            text += answer == nullptr ? ",null)=1" : ")=1";
        }
        file.Log("info", text);
        return result;
    }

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

    static int32_t Finish(MemoryFileSystem &system, HostFile **newFile, NamedFile *named,
                          std::string text) {
        MemoryFile *opened = named != nullptr ? system.OpenHandle(*named) : nullptr;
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
        NamedFile *named = system->failPathOpens_ ? nullptr : system->Find(path);
        return Finish(*system, newFile, named, text);
    }

    static int32_t OpenRelated(HostFile **newFile, const HostRelatedName *pair,
                               const std::string &flagText) {
        MemoryFile *related = pair != nullptr ? MemoryFile::From(pair->related) : nullptr;
        if (related == nullptr) {
            if (g_current == nullptr) Die("kind 9 open without a file system");
            g_current->Record("", "open", "open(9,?" + flagText + ")=1");
            return 1;
        }
        const FileBehaviour &how = related->named_.behaviour;
        const bool wide = how.nameWidthInfoResult == 0 && how.nameWidth == HOST_NAME_WIDTH_16BIT;
        const std::string shown =
            wide ? WideName(static_cast<const uint16_t *>(pair->name))
                 : NarrowName(static_cast<const char *>(pair->name));
        const std::string bare = wide ? WideToPath(static_cast<const uint16_t *>(pair->name))
                                      : std::string(static_cast<const char *>(pair->name));
        const std::string text = "open(9," + related->label() + "," + shown + flagText + ")";
        return Finish(related->system_, newFile,
                      related->system_.Find(DirectoryOf(related->path()) + bare), text);
    }
};

MemoryFile::MemoryFile(MemoryFileSystem &system, NamedFile &named)
    : system_(system), named_(named) {
    ops_.close = &FileOps::Close;
    ops_.read = &FileOps::Read;
    ops_.unused = &FileOps::Unused;
    ops_.seek = &FileOps::Seek;
    ops_.tell = &FileOps::Tell;
    ops_.info = &FileOps::Info;
    ops_.open = &FileOps::Open;
    handle_.host.ops = &ops_;
    handle_.magic = kHandleMagic;
    handle_.owner = this;
    RefreshOps();
}

const std::string &MemoryFile::path() const { return named_.path; }
const std::string &MemoryFile::label() const { return named_.label; }
uint64_t MemoryFile::size() const { return named_.size(); }
FileBehaviour &MemoryFile::behaviour() { return named_.behaviour; }

MemoryFile *MemoryFile::From(HostFile *file) {
    if (file == nullptr) return nullptr;
    auto *handle = reinterpret_cast<Handle *>(file);
    return handle->magic == kHandleMagic ? handle->owner : nullptr;
}

void MemoryFile::RefreshOps() {
    ops_.seek64 = named_.behaviour.hasSeek64 ? &FileOps::Seek64 : nullptr;
    ops_.tell64 = named_.behaviour.hasTell64 ? &FileOps::Tell64 : nullptr;
}

void MemoryFile::Log(const char *op, const std::string &text) {
    system_.Record(label(), op, text);
}

MemoryFileSystem::MemoryFileSystem() : previous_(g_current) { g_current = this; }

MemoryFileSystem::~MemoryFileSystem() {
    if (g_current == this) g_current = previous_;
}

MemoryFileSystem *MemoryFileSystem::Current() { return g_current; }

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
    AddNamed(path, std::move(label)).bytes = std::move(bytes);
}

void MemoryFileSystem::AddVirtual(const std::string &path, uint64_t size, ByteAt byteAt,
                                  std::string label) {
    NamedFile &named = AddNamed(path, std::move(label));
    named.virtualSize = size;
    named.byteAt = std::move(byteAt);
}

void MemoryFileSystem::Remove(const std::string &path) {
    auto found = files_.find(path);
    if (found == files_.end()) return;
    removed_.push_back(std::move(found->second));
    files_.erase(found);
}

NamedFile *MemoryFileSystem::Find(const std::string &path) {
    auto found = files_.find(path);
    return found == files_.end() ? nullptr : found->second.get();
}

FileBehaviour &MemoryFileSystem::Behaviour(const std::string &path) {
    NamedFile *named = Find(path);
    if (named == nullptr) {
        ADD_FAILURE() << "no file " << path << " in the memory file system";
        named = &AddNamed(path, "");
    }
    return named->behaviour;
}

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

int MemoryFileSystem::OpenCount(const std::string &path) const {
    int open = 0;
    for (const auto &handle : handles_) open += handle->isOpen() && handle->path() == path;
    return open;
}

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

std::vector<std::string> MemoryFileSystem::LogOn(const std::string &label) const {
    std::vector<std::string> out;
    for (const HostCall &call : calls_)
        if (call.file == label) out.push_back(call.text);
    return out;
}

std::vector<std::string> MemoryFileSystem::LogOf(const std::string &op) const {
    std::vector<std::string> out;
    for (const HostCall &call : calls_)
        if (call.op == op) out.push_back(call.text);
    return out;
}

std::string MemoryFileSystem::LogText() const { return Join(Log()); }

size_t MemoryFileSystem::Count(const std::string &op) const { return LogOf(op).size(); }

}  // namespace rbtest
