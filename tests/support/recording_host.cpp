// The recording host's output routines. Each finds its host through the user words, checks
// them, and appends one event; cells are described by the field of their place in the record.
#include "recording_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "format.h"

namespace rbtest {
namespace {

constexpr uint32_t kMaxPieceLength = 128;     // the filter's text pieces, by contract
constexpr uint32_t kMaxPrintedLength = 65536;  // longer lengths are not read at all
// The most bytes read from a section name, so that one without a NUL does not send the read far
// astray.
constexpr size_t kSectionNameRoom = 64;

// Hosts alive in the process; several threads may stream, each with its own host.
std::mutex g_liveHostsLock;
// In order of creation, which Resolve relies on to find the host made last. The lock guards this
// list, not the hosts' own members.
std::vector<RecordingHost *> g_liveHosts;

// The first word is the host's address and the second its bitwise complement, so swapped or
// altered words do not pass for a matching pair.
VwUserWord WordOf(const RecordingHost *host) { return reinterpret_cast<VwUserWord>(host); }
VwUserWord SecondWordOf(const RecordingHost *host) { return ~WordOf(host); }

// " a b" when either extra argument the filter should pass as 0 is not.
std::string Extras(uint32_t zero1, uint32_t zero2) {
    // Both are shown as soon as one is nonzero: 0 and 5 give " 0 5", while 0 and 0 leave the event
    // text unchanged.
    if (zero1 == 0 && zero2 == 0) return "";
    return " " + std::to_string(zero1) + " " + std::to_string(zero2);
}

std::string Piece(const char *label, const char *text, uint32_t length, uint32_t more) {
    const std::string counts = " " + std::to_string(length) + " " + std::to_string(more);
    if (text == nullptr) return std::string(label) + " null" + (length || more ? counts : "");
    if (length > kMaxPrintedLength) return std::string(label) + " ??" + counts;
    std::string event = std::string(label) + " " + Quote(text, length) + counts;
    // The order matters: the byte after the text is read only for lengths up to 128. A piece of
    // 200 bytes gets "!long" and its terminator is not looked at.
    if (length > kMaxPieceLength)
        event += " !long";
    else if (text[length] != '\0')
        event += " !nul";
    return event;
}

}  // namespace

// Kinds 0, 1 and 8 also depend on the sub-kind: 0 with 0 is Integer, 0 with 6 is Date, 0 with 3 is
// Unknown. The other known kinds ignore it. DescribeCell does not read the value of an Unknown
// cell, so a kind added here needs a matching case there.
CellKind CellKindOf(const FieldDescRecord &field) {
    switch (field.valueKind) {
        case 0:
            if (field.valueSubKind == 0) return CellKind::Integer;
            return field.valueSubKind == 6 ? CellKind::Date : CellKind::Unknown;
        case 1: return field.valueSubKind == 7 ? CellKind::Time : CellKind::Unknown;
        case 2: return CellKind::Real;
        case 4: return CellKind::Double;
        case 8: return field.valueSubKind == 1 ? CellKind::Currency : CellKind::Unknown;
        case 10:
        case 12: return CellKind::Text;
        default: return CellKind::Unknown;
    }
}

// The routines as the filter calls them; each resolves its host from the user words.
struct RecordingHost::Routines {
    static int32_t Break(uint32_t code, uint32_t value, VwUserWord u1, VwUserWord u2) {
        RecordingHost &host = Resolve(u1, u2);
        // Recorded before it is answered, so an OnBreak callback that looks at the log finds this
        // break already there, unless the log is full.
        host.Record("break " + std::to_string(code) + " " + std::to_string(value));
        return host.AnswerBreak(code, value);
    }
    static int32_t CellValue(const void *value, VwUserWord u1, VwUserWord u2) {
        RecordingHost &host = Resolve(u1, u2);
        host.Record(host.DescribeCell(value));
        return 0;
    }
    static int32_t TextValue(const char *text, uint32_t length, uint32_t more, VwUserWord u1,
                             VwUserWord u2) {
        RecordingHost &host = Resolve(u1, u2);
        // Text cells take a place in the record as well; without this step the next CellValue
        // would be described by the wrong field. TextMore continues the same cell and so leaves
        // the index alone.
        ++host.cellIndex_;
        host.Record(Piece("text", text, length, more));
        return 0;
    }
    static int32_t TextMore(const char *text, uint32_t length, uint32_t more, VwUserWord u1,
                            VwUserWord u2) {
        Resolve(u1, u2).Record(Piece("more", text, length, more));
        return 0;
    }
    static int32_t FieldsBegin(VwUserWord u1, VwUserWord u2) {
        RecordingHost &host = Resolve(u1, u2);
        // Drops the previous section's descriptions first, or the new fields would land behind
        // them and cells would be matched with old ones.
        host.StartFields();
        host.Record("fields{");
        return 0;
    }
    static int32_t FieldDesc(const FieldDescRecord *field, VwUserWord u1, VwUserWord u2) {
        RecordingHost &host = Resolve(u1, u2);
        // A null description adds nothing to fields_, so later cells are counted as if it had not
        // been sent.
        if (field == nullptr) {
            host.Record("field null");
            return 0;
        }
        host.fields_.push_back(*field);
        // The name may fill its array without a NUL. strnlen stops at the array's end, and
        // "!nonul" below marks that case.
        const size_t nameLength = strnlen(field->name, sizeof field->name);
        std::string event = "field " + std::string(field->name, nameLength) +
                            " w=" + std::to_string(field->displayWidth) +
                            " k=" + std::to_string(field->valueKind) +
                            " s=" + std::to_string(field->valueSubKind) +
                            " f=" + std::to_string(field->formatFlags) +
                            " p=" + std::to_string(field->formatParam) +
                            " c=" + std::to_string(field->fieldClass);
        if (field->size != sizeof(FieldDescRecord)) event += " size=" + std::to_string(field->size);
        if (nameLength == sizeof field->name) event += " !nonul";
        host.Record(std::move(event));
        return 0;
    }
    static int32_t FieldsEnd(VwUserWord u1, VwUserWord u2) {
        Resolve(u1, u2).Record("}fields");
        return 0;
    }
    static int32_t SectionKind(uint32_t kind, uint32_t zero1, uint32_t zero2, VwUserWord u1,
                               VwUserWord u2) {
        Resolve(u1, u2).Record("kind " + std::to_string(kind) + Extras(zero1, zero2));
        return 0;
    }
    static int32_t SectionName(const char *name, VwUserWord u1, VwUserWord u2) {
        RecordingHost &host = Resolve(u1, u2);
        host.Record(name == nullptr ? "name null"
                                    : "name " + std::string(name, strnlen(name, kSectionNameRoom)));
        return 0;
    }
    static int32_t Abort(uint32_t code, VwUserWord u1, VwUserWord u2) {
        RecordingHost &host = Resolve(u1, u2);
        host.Record("abort " + std::to_string(code));
        // The abort is in the log by the time the callback runs. The callback is optional and
        // cannot change the answer, which is 0.
        if (host.onAbort_) host.onAbort_(code);
        return 0;
    }
    static int32_t SectionOption(uint32_t option, uint32_t value, uint32_t zero1, uint32_t zero2,
                                 VwUserWord u1, VwUserWord u2) {
        Resolve(u1, u2).Record("option " + std::to_string(option) + " " + std::to_string(value) +
                               Extras(zero1, zero2));
        return 0;
    }
};

namespace {

// The cast drops the signature, so the compiler no longer checks that a routine fits its ID; the
// pairs in RoutineFor have to be right by hand.
template <typename Fn>
VwRoutine AsRoutine(Fn fn) {
    return reinterpret_cast<VwRoutine>(fn);
}

// Attach registers exactly these, so an ID added to RoutineFor's switch must be added here too, or
// it is reachable only through AttachOne.
constexpr int16_t kServedIds[] = {SO_BREAK_ID,        SO_CELL_VALUE_ID,   SO_TEXT_VALUE_ID,
                                  SO_TEXT_MORE_ID,    SO_FIELDS_BEGIN_ID, SO_FIELD_DESC_ID,
                                  SO_FIELDS_END_ID,   SO_SECTION_KIND_ID, SO_SECTION_NAME_ID,
                                  SO_ABORT_ID,        SO_SECTION_OPTION_ID};

}  // namespace

// The routines are static and shared by all hosts; which host a call belongs to is settled at call
// time by the user words.
VwRoutine RecordingHost::RoutineFor(int16_t id) {
    switch (id) {
        case SO_BREAK_ID: return AsRoutine(&Routines::Break);
        case SO_CELL_VALUE_ID: return AsRoutine(&Routines::CellValue);
        case SO_TEXT_VALUE_ID: return AsRoutine(&Routines::TextValue);
        case SO_TEXT_MORE_ID: return AsRoutine(&Routines::TextMore);
        case SO_FIELDS_BEGIN_ID: return AsRoutine(&Routines::FieldsBegin);
        case SO_FIELD_DESC_ID: return AsRoutine(&Routines::FieldDesc);
        case SO_FIELDS_END_ID: return AsRoutine(&Routines::FieldsEnd);
        case SO_SECTION_KIND_ID: return AsRoutine(&Routines::SectionKind);
        case SO_SECTION_NAME_ID: return AsRoutine(&Routines::SectionName);
        case SO_ABORT_ID: return AsRoutine(&Routines::Abort);
        case SO_SECTION_OPTION_ID: return AsRoutine(&Routines::SectionOption);
        default: return nullptr;
    }
}

// The list holds this object's address, and so do the user words, which is why a host can be
// neither copied nor moved.
RecordingHost::RecordingHost() {
    std::lock_guard<std::mutex> hold(g_liveHostsLock);
    g_liveHosts.push_back(this);
}

RecordingHost::~RecordingHost() {
    std::lock_guard<std::mutex> hold(g_liveHostsLock);
    // From here on a call that still carries this host's words no longer finds it, and goes to the
    // latest remaining host or ends the process.
    g_liveHosts.erase(std::remove(g_liveHosts.begin(), g_liveHosts.end(), this),
                      g_liveHosts.end());
}

void RecordingHost::Attach(VwInstance *instance) {
    VwSetUser(WordOf(this), SecondWordOf(this), instance);
    for (int16_t id : kServedIds) VwSetSoRtn(id, RoutineFor(id), instance);
}

// Routines the instance already has for other IDs stay as they are, but the user words now name
// this host for them too.
void RecordingHost::AttachOne(VwInstance *instance, int16_t id) {
    VwSetUser(WordOf(this), SecondWordOf(this), instance);
    VwSetSoRtn(id, RoutineFor(id), instance);
}

// Compares the words with the addresses of live hosts and never follows them as pointers, so stale
// or garbage words do no harm. The lock is released on return, so the host has to outlive the
// call.
RecordingHost &RecordingHost::Resolve(VwUserWord u1, VwUserWord u2) {
    std::lock_guard<std::mutex> hold(g_liveHostsLock);
    for (RecordingHost *host : g_liveHosts) {
        if (WordOf(host) != u1) continue;
        // A wrong second word is counted, but the call still goes to the host that the first word
        // names.
        if (u2 != SecondWordOf(host)) ++host->mismatches_;
        return *host;
    }
    // With no host there is no log to note the error in, so the process stops.
    if (g_liveHosts.empty()) {
        std::fprintf(stderr, "rbtest recording host: output routine called with no host\n");
        std::abort();
    }
    // Words that name no host: the call is charged to the host made last.
    RecordingHost &latest = *g_liveHosts.back();
    ++latest.mismatches_;
    return latest;
}

// A plain prefix test: "field" also matches "fields{", so ask for "field " with the blank to get
// descriptions only. Events shorter than the prefix do not match.
std::vector<std::string> RecordingHost::EventsStartingWith(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const std::string &event : events_)
        if (event.compare(0, prefix.size(), prefix) == 0) out.push_back(event);
    return out;
}

size_t RecordingHost::Count(const std::string &prefix) const {
    return EventsStartingWith(prefix).size();
}

// Resetting the overflow state along with the events gives the host its full limit again.
void RecordingHost::Clear() {
    events_.clear();
    fields_.clear();
    cellIndex_ = 0;
    overflowed_ = false;
    callsAfterOverflow_ = 0;
    lastBreakCode_ = 0;
}

void RecordingHost::AnswerBreaks(std::vector<int32_t> answers) {
    // Replaces any answers left over from an earlier script instead of adding to them.
    breakAnswers_.assign(answers.begin(), answers.end());
}

void RecordingHost::OnBreak(std::function<int32_t(uint32_t, uint32_t)> callback) {
    // An empty function takes the callback away, and breaks go back to the script.
    onBreak_ = std::move(callback);
}

void RecordingHost::OnAbort(std::function<void(uint32_t)> callback) {
    onAbort_ = std::move(callback);
}

// Works in two stages. With a limit of 3, events 1 to 3 are kept, the 4th is dropped and sets
// overflowed_, the 5th to 7th are only counted, and the 8th stops the process. The gap gives the
// filter time to react to the 1 that breaks answer after overflow.
void RecordingHost::Record(std::string event) {
    if (overflowed_) {
        if (++callsAfterOverflow_ > eventLimit_) {
            std::fprintf(stderr, "rbtest recording host: the stream does not end (%zu events)\n",
                         events_.size());
            std::abort();
        }
        return;
    }
    if (events_.size() >= eventLimit_) {
        overflowed_ = true;
        return;
    }
    events_.push_back(std::move(event));
}

// The first rule that applies gives the answer: overflow, stop at section end, callback, script. A
// script entry is used up only when the script itself answers, so breaks settled earlier do not
// shift it.
int32_t RecordingHost::AnswerBreak(uint32_t code, uint32_t value) {
    lastBreakCode_ = code;
    // Whatever its code, a break puts the next cell back at field 0.
    cellIndex_ = 0;
    if (overflowed_) return 1;
    const bool sectionEnd = code == SO_BREAK_SECTION_LAST || code == SO_BREAK_SECTION_NEXT;
    if (stopAtSectionEnd_ && sectionEnd) return 1;
    if (onBreak_) return onBreak_(code, value);
    if (breakAnswers_.empty()) return 0;
    const int32_t answer = breakAnswers_.front();
    breakAnswers_.pop_front();
    return answer;
}

void RecordingHost::StartFields() {
    fields_.clear();
    cellIndex_ = 0;
}

std::string RecordingHost::DescribeCell(const void *value) {
    // The index moves on before any check, so a null or unknown cell still takes its place and the
    // cells after it keep their fields.
    const size_t index = cellIndex_++;
    if (value == nullptr) return "cell null";
    if (index >= fields_.size()) return "cell ?";
    switch (CellKindOf(fields_[index])) {
        case CellKind::Integer: {
            int32_t number;
            // Copied rather than read through a cast pointer, since the value may not be aligned
            // for its type.
            std::memcpy(&number, value, sizeof number);
            return "int " + std::to_string(number);
        }
        case CellKind::Time: {
            uint32_t seconds;
            std::memcpy(&seconds, value, sizeof seconds);
            return "time " + std::to_string(seconds);
        }
        // Logged as raw bytes, so tests compare the exact bits with no rounding from a decimal
        // form.
        case CellKind::Real: return "real " + Hex(value, 4);
        case CellKind::Double: return "double " + Hex(value, 8);
        case CellKind::Date: return "date " + Hex(value, 4);
        case CellKind::Currency: return "currency " + Hex(value, 8);
        // Text is expected through TextValue; a text field that arrives as a plain value is logged
        // as "cell ?" and not read.
        case CellKind::Text:
        case CellKind::Unknown: break;
    }
    return "cell ?";
}

}  // namespace rbtest
