// The benchmarks' databases in memory and do-nothing output routines.
#include "bench_host.h"


namespace rbbench {

// Gives a host object the bytes of two files to serve, and installs output callbacks on a filter
// instance for streaming to report to. `host` is built from raw pointers and sizes taken from the
// two vectors, so they must be filled first, which the member order in the struct ensures. The
// callbacks come as a silent set and a counting set that share one registration helper. The
// counting set reaches its tally through the first user word, which must be set before streaming
// starts.
MemoryDatabase::MemoryDatabase(std::vector<uint8_t> schemaFile, std::vector<uint8_t> dataFile,
                               const char *schemaName)
    : schemaBytes(std::move(schemaFile)),
      dataBytes(std::move(dataFile)),
      host(dataBytes.data(), dataBytes.size(), schemaBytes.data(), schemaBytes.size(),
           schemaName, rbtest::Faults{.failPathOpen = true}) {}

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
        // Overwritten on every break, so after a run it shows which break the stream ended on.
        counts.lastBreak = code;
        return 0;
    }
    static int32_t Cell(const void *, VwUserWord u1, VwUserWord) {
        ++CountsOf(u1).cells;
        return 0;
    }
    // Counts a text once, by its first piece: a text sent in three pieces adds 1 here, and the
    // other two go to the `SO_TEXT_MORE_ID` routine, which counts nothing.
    static int32_t Text(const char *, uint32_t, uint32_t, VwUserWord u1, VwUserWord) {
        ++CountsOf(u1).cells;
        return 0;
    }
};

// The cast drops the signature, so the compiler can't check that a routine fits the id it is
// registered under; each pairing must be right by hand.
template <typename Fn>
VwRoutine AsRoutine(Fn fn) {
    return reinterpret_cast<VwRoutine>(fn);
}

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

// Only the address of `counts` is kept, so it must outlive the streaming. Nothing is zeroed here:
// a second run with the same object adds to its totals.
void RegisterCountingHost(VwInstance *instance, StreamCounts &counts) {
    VwSetUser(reinterpret_cast<VwUserWord>(&counts), 0, instance);
    RegisterEveryRoutine(instance, AsRoutine(&Counting::Break), AsRoutine(&Counting::Cell),
                         AsRoutine(&Counting::Text));
}

}  // namespace rbbench
