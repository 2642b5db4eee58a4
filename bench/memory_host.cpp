// The benchmarks' memory files and do-nothing output routines.
#include "memory_host.h"

#include <cstring>

namespace rbbench {

namespace {

// Implements a read-only file over a byte vector as a table of host file operations, pairs two
// such files into a database, and installs silent or counting output callbacks. The filter holds a
// `HostFile` pointer, which `Of` turns back into the enclosing `MemoryHostFile`; this works only
// while `host` is that struct's first member. Reads and seeks share the one `position` kept in the
// file object. A related open on the data file hands out its sibling, the schema file.
MemoryHostFile &Of(HostFile *file) { return *reinterpret_cast<MemoryHostFile *>(file); }

// Nothing to release: the file object belongs to whoever initialized it, and can be opened again
// after a close.
int32_t Close(HostFile *) { return 0; }

int32_t Read(HostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    MemoryHostFile &memory = Of(file);
    const uint64_t total = memory.bytes->size();
    // A seek may leave the position past the end; the test keeps the unsigned subtraction from
    // wrapping, so such a read gets 0 bytes.
    const uint64_t left = memory.position < total ? total - memory.position : 0;
    // A short read is not an error: with 100 bytes, position 90 and a request for 20, `run` is 10
    // and the position becomes 100. The next read reports 0 bytes and still returns 0.
    const auto run = static_cast<uint32_t>(left < size ? left : size);
    // An empty vector's `data()` may be null, which `memcpy` must not be given even for a length
    // of 0.
    if (run > 0) std::memcpy(buffer, memory.bytes->data() + memory.position, run);
    memory.position += run;
    *count = run;
    return 0;
}

// The second argument is ignored, so each position counts from the start of the file. It is not
// checked against the size; `Read` deals with a position past the end.
int32_t Seek(HostFile *file, int32_t, uint32_t position) {
    Of(file).position = position;
    return 0;
}

int32_t Tell(HostFile *file, uint32_t *position) {
    *position = static_cast<uint32_t>(Of(file).position);
    return 0;
}

// Code 24 (64-bit positions) answers yes; code 14 (name width) answers 8-bit names.
int32_t Info(HostFile *, uint32_t code, void *answer) {
    if (code == HOST_INFO_NAME_WIDTH) {
        const uint32_t width = 0;
        std::memcpy(answer, &width, sizeof width);
        return 0;
    }
    return code == HOST_INFO_HAS_POS64 ? 0 : 1;
}

// Only files beside an open one exist: paths are refused, a kind-9 name gives the sibling.
int32_t Open(HostFile **newFile, uint32_t kind, const void *name, uint32_t) {
    // The check must come before the cast, since `name` is read as a `HostRelatedName` only for
    // this kind.
    if (kind != HOST_OPEN_RELATED) return 1;
    MemoryHostFile *sibling = Of(static_cast<const HostRelatedName *>(name)->related).sibling;
    if (sibling == nullptr) return 1;
    // The sibling is one shared object, not a fresh handle, so each open has to rewind it;
    // otherwise a second run would start where the first stopped reading.
    sibling->position = 0;
    *newFile = &sibling->host;
    return 0;
}

int32_t Seek64(HostFile *file, int32_t, int64_t position) {
    Of(file).position = static_cast<uint64_t>(position);
    return 0;
}

int32_t Tell64(HostFile *file, int64_t *position) {
    *position = static_cast<int64_t>(Of(file).position);
    return 0;
}

// The entries are matched to the `HostFileOps` members by position alone, so their order must
// follow that struct; the null entry is an operation these files do not provide.
constexpr HostFileOps kMemoryOps = {Close, Read, nullptr, Seek, Tell, Info, Open, Seek64, Tell64};

}  // namespace

// Keeps the address of `bytes`, not a copy, so the vector must outlive the file. With a null
// `sibling`, every open through this file is refused.
void InitMemoryFile(MemoryHostFile &file, const std::vector<uint8_t> &bytes,
                    MemoryHostFile *sibling) {
    file.host.ops = &kMemoryOps;
    file.bytes = &bytes;
    file.position = 0;
    file.sibling = sibling;
}

// Both files point into this object's own members, which is why the struct can't be copied. Only
// `data` gets a sibling, so the schema is reached through it and not the other way round.
MemoryDatabase::MemoryDatabase(std::vector<uint8_t> schemaFile, std::vector<uint8_t> dataFile)
    : schemaBytes(std::move(schemaFile)), dataBytes(std::move(dataFile)) {
    InitMemoryFile(schema, schemaBytes);
    InitMemoryFile(data, dataBytes, &schema);
}

namespace {

// The routines of a host that does nothing. Every routine answers 0: breaks never stop.
struct Null {
    static int32_t Break(uint32_t, uint32_t, VwUserWord, VwUserWord) { return 0; }
    static int32_t Cell(const void *, VwUserWord, VwUserWord) { return 0; }
    static int32_t Text(const char *, uint32_t, uint32_t, VwUserWord, VwUserWord) { return 0; }
    static int32_t Words(VwUserWord, VwUserWord) { return 0; }
    static int32_t Field(const FieldDescRecord *, VwUserWord, VwUserWord) { return 0; }
    static int32_t Kind(uint32_t, uint32_t, uint32_t, VwUserWord, VwUserWord) { return 0; }
    static int32_t Name(const char *, VwUserWord, VwUserWord) { return 0; }
    static int32_t Abort(uint32_t, VwUserWord, VwUserWord) { return 0; }
    static int32_t Option(uint32_t, uint32_t, uint32_t, uint32_t, VwUserWord, VwUserWord) {
        return 0;
    }
};

// The counting host: the same, but cells, records and breaks are counted.
StreamCounts &CountsOf(VwUserWord word) { return *reinterpret_cast<StreamCounts *>(word); }

struct Counting {
    static int32_t Break(uint32_t code, uint32_t, VwUserWord u1, VwUserWord) {
        StreamCounts &counts = CountsOf(u1);
        if (code == SO_BREAK_RECORD) ++counts.records;
        counts.lastBreak = code;
        return 0;
    }
    static int32_t Cell(const void *, VwUserWord u1, VwUserWord) {
        ++CountsOf(u1).cells;
        return 0;
    }
    // Later pieces of the same text go to `Null::Text`, so a long text still counts as one cell.
    static int32_t Text(const char *, uint32_t, uint32_t, VwUserWord u1, VwUserWord) {
        ++CountsOf(u1).cells;
        return 0;
    }
};

template <typename Fn>
VwRoutine AsRoutine(Fn fn) {
    return reinterpret_cast<VwRoutine>(fn);
}

// Only the three routines that differ between the silent and counting hosts are parameters; the
// other eight ids get `Null` routines in both.
void RegisterEveryRoutine(VwInstance *instance, VwRoutine breakFn, VwRoutine cellFn,
                          VwRoutine textFn) {
    VwSetSoRtn(SO_BREAK_ID, breakFn, instance);
    VwSetSoRtn(SO_CELL_VALUE_ID, cellFn, instance);
    VwSetSoRtn(SO_TEXT_VALUE_ID, textFn, instance);
    VwSetSoRtn(SO_TEXT_MORE_ID, AsRoutine(&Null::Text), instance);
    VwSetSoRtn(SO_FIELDS_BEGIN_ID, AsRoutine(&Null::Words), instance);
    VwSetSoRtn(SO_FIELD_DESC_ID, AsRoutine(&Null::Field), instance);
    VwSetSoRtn(SO_FIELDS_END_ID, AsRoutine(&Null::Words), instance);
    VwSetSoRtn(SO_SECTION_KIND_ID, AsRoutine(&Null::Kind), instance);
    VwSetSoRtn(SO_SECTION_NAME_ID, AsRoutine(&Null::Name), instance);
    VwSetSoRtn(SO_ABORT_ID, AsRoutine(&Null::Abort), instance);
    VwSetSoRtn(SO_SECTION_OPTION_ID, AsRoutine(&Null::Option), instance);
}

}  // namespace

void RegisterNullHost(VwInstance *instance) {
    RegisterEveryRoutine(instance, AsRoutine(&Null::Break), AsRoutine(&Null::Cell),
                         AsRoutine(&Null::Text));
}

void RegisterBreaksOnlyHost(VwInstance *instance) {
    VwSetSoRtn(SO_BREAK_ID, AsRoutine(&Null::Break), instance);
}

// The address of `counts` travels as the first user word, where `CountsOf` reads it back, so the
// object must stay in place until streaming ends.
void RegisterCountingHost(VwInstance *instance, StreamCounts &counts) {
    VwSetUser(reinterpret_cast<VwUserWord>(&counts), 0, instance);
    RegisterEveryRoutine(instance, AsRoutine(&Counting::Break), AsRoutine(&Counting::Cell),
                         AsRoutine(&Counting::Text));
}

}  // namespace rbbench
