// The checking output routines: contract checks and a read of every byte handed out.
#include "checking_host.h"

#include <cstring>

#include "state/column_type.h"
#include "state/instance.h"

namespace rbfuzz {

namespace {

constexpr uint32_t kMaxPiece = 128;
// Room for a name blank-padded to 8 characters and its zero byte.
constexpr size_t kSectionNameRoom = 9;

// Folding the bytes into a volatile sink makes the compiler keep every read.
volatile uint8_t g_sink;

// The whole range is read, so the caller must have ruled out a null pointer for a nonzero size.
void Touch(const void *bytes, size_t size) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    uint8_t folded = 0;
    for (size_t i = 0; i < size; ++i) folded = static_cast<uint8_t>(folded ^ p[i]);
    g_sink = folded;
}

// A trap ends the process at the failed check, so the code after a Require may rely on its
// condition.
void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// No value equals its own complement, so a filter that passes the first word twice, or zero for
// both, is caught in From.
VwUserWord SecondWord(VwUserWord first) { return ~first; }

// The bytes SoCellValue's pointer covers, by the type of the column being decoded.
size_t CellSize(rbfilter::ColumnType type) {
    using rbfilter::ColumnType;
    switch (type) {
        case ColumnType::Double:
        case ColumnType::Currency: return 8;
        case ColumnType::Integer:
        case ColumnType::Real:
        case ColumnType::Date:
        case ColumnType::Time: return 4;
        default: return 0;  // text columns never come through SoCellValue
    }
}

}  // namespace

// Plain functions with the signatures the filter calls. Each one recovers its host from the user
// words and runs Enter before it looks at an argument, so a call that comes out of turn traps
// first. Being nested, they reach the host's private state.
struct CheckingHost::Routines {
    static int32_t Break(uint32_t code, uint32_t value, VwUserWord u1, VwUserWord u2) {
        return From(u1, u2).Break(code, value);
    }
    static int32_t CellValue(const void *value, VwUserWord u1, VwUserWord u2) {
        CheckingHost &host = From(u1, u2);
        host.Enter(false);
        host.CheckCell(value);
        return 0;
    }
    static int32_t TextValue(const char *text, uint32_t length, uint32_t more, VwUserWord u1,
                             VwUserWord u2) {
        CheckingHost &host = From(u1, u2);
        host.Enter(false);
        host.CheckPiece(text, length, more);
        return 0;
    }
    static int32_t TextMore(const char *text, uint32_t length, uint32_t more, VwUserWord u1,
                            VwUserWord u2) {
        CheckingHost &host = From(u1, u2);
        host.Enter(true);
        Require(text != nullptr);
        host.CheckPiece(text, length, more);
        return 0;
    }
    static int32_t FieldsBegin(VwUserWord u1, VwUserWord u2) {
        From(u1, u2).Enter(false);
        return 0;
    }
    static int32_t FieldDesc(const FieldDescRecord *field, VwUserWord u1, VwUserWord u2) {
        From(u1, u2).Enter(false);
        // Reading the full record first lets a sanitizer report one that is too short, before its
        // own size field is believed.
        Touch(field, sizeof *field);
        Require(field->size == sizeof *field);
        Require(std::memchr(field->name, 0, sizeof field->name) != nullptr);
        Require(field->fieldClass == 1 || field->fieldClass == 2);
        return 0;
    }
    static int32_t FieldsEnd(VwUserWord u1, VwUserWord u2) {
        From(u1, u2).Enter(false);
        return 0;
    }
    static int32_t SectionKind(uint32_t kind, uint32_t zero1, uint32_t zero2, VwUserWord u1,
                               VwUserWord u2) {
        From(u1, u2).Enter(false);
        Require(kind == SO_SECTION_KIND_DATABASE && zero1 == 0 && zero2 == 0);
        return 0;
    }
    static int32_t SectionName(const char *name, VwUserWord u1, VwUserWord u2) {
        From(u1, u2).Enter(false);
        // The bounded search comes before strlen, which therefore stops within the 9 bytes.
        Require(name != nullptr && std::memchr(name, 0, kSectionNameRoom) != nullptr);
        Touch(name, std::strlen(name) + 1);
        return 0;
    }
    static int32_t Abort(uint32_t code, VwUserWord u1, VwUserWord u2) {
        CheckingHost &host = From(u1, u2);
        host.Enter(false);
        Require(code == SO_ABORT_DAMAGED_CHAIN);
        ++host.aborts_;
        return 0;  // returns: the filter must carry on safely
    }
    static int32_t SectionOption(uint32_t option, uint32_t value, uint32_t zero1, uint32_t zero2,
                                 VwUserWord u1, VwUserWord u2) {
        From(u1, u2).Enter(false);
        Require(option == SO_SECTION_OPTION_CODE && value == SO_SECTION_OPTION_VALUE);
        Require(zero1 == 0 && zero2 == 0);
        return 0;
    }
};

// An entry is registered when its group shares a bit with the mask. SoBreak carries every bit, so
// any nonzero mask selects it: kCellRoutines alone registers SoBreak and the three cell routines.
// The casts drop the signatures, so each routine must match what the filter calls for its id.
void CheckingHost::Attach(VwInstance *instance, uint8_t groups) {
    instance_ = instance;
    const auto word = reinterpret_cast<VwUserWord>(this);
    VwSetUser(word, SecondWord(word), instance);
    const struct {
        uint8_t group;
        int16_t id;
        VwRoutine routine;
    } routines[] = {
        {kAllRoutines, SO_BREAK_ID, reinterpret_cast<VwRoutine>(&Routines::Break)},
        {kCellRoutines, SO_CELL_VALUE_ID, reinterpret_cast<VwRoutine>(&Routines::CellValue)},
        {kCellRoutines, SO_TEXT_VALUE_ID, reinterpret_cast<VwRoutine>(&Routines::TextValue)},
        {kCellRoutines, SO_TEXT_MORE_ID, reinterpret_cast<VwRoutine>(&Routines::TextMore)},
        {kFieldRoutines, SO_FIELDS_BEGIN_ID, reinterpret_cast<VwRoutine>(&Routines::FieldsBegin)},
        {kFieldRoutines, SO_FIELD_DESC_ID, reinterpret_cast<VwRoutine>(&Routines::FieldDesc)},
        {kFieldRoutines, SO_FIELDS_END_ID, reinterpret_cast<VwRoutine>(&Routines::FieldsEnd)},
        {kSectionRoutines, SO_SECTION_KIND_ID, reinterpret_cast<VwRoutine>(&Routines::SectionKind)},
        {kSectionRoutines, SO_SECTION_NAME_ID, reinterpret_cast<VwRoutine>(&Routines::SectionName)},
        {kAbortRoutine, SO_ABORT_ID, reinterpret_cast<VwRoutine>(&Routines::Abort)},
        {kSectionRoutines, SO_SECTION_OPTION_ID,
         reinterpret_cast<VwRoutine>(&Routines::SectionOption)},
    };
    for (const auto &entry : routines)
        if ((entry.group & groups) != 0) VwSetSoRtn(entry.id, entry.routine, instance);
}

CheckingHost &CheckingHost::From(VwUserWord u1, VwUserWord u2) {
    Require(u1 != 0 && u2 == SecondWord(u1));
    return *reinterpret_cast<CheckingHost *>(u1);
}

void CheckingHost::BeginRead(bool readerMoved) {
    inRead_ = true;
    sectionEndedInRead_ = false;
    firstRecordMayRepeat_ = readerMoved;
}

// A read may not return in the middle of a text: the last piece must have said that nothing
// follows.
void CheckingHost::EndRead() {
    Require(!morePieces_);
    inRead_ = false;
    firstRecordMayRepeat_ = false;
}

void CheckingHost::BeginRepeatedBreak(uint32_t code) {
    repeatedBreak_ = code;
    callsInRepeat_ = 0;
}

// Enter already traps on a second call, so this catches the read that made no call at all.
void CheckingHost::EndRepeatedBreak() {
    Require(callsInRepeat_ == 1);
    repeatedBreak_ = 0;
}

// Empties just the slots in use, so a short walk doesn't pay for clearing all 4096.
void CheckingHost::StartWalk() {
    for (uint32_t i = 0; i < walkCount_; ++i) walkKeys_[walkUsed_[i]] = 0;
    walkCount_ = 0;
}

// Position 0xFFFFFFFF would wrap to the empty mark 0 and is skipped. The table is never more than
// half full, so the probe always finds a free slot. Position 0 gives key 1 and slot 2481; position
// 4096 gives key 4097, lands on 2481 too and moves on to 2482.
void CheckingHost::CheckDeliveredOnce(uint32_t recordPos) {
    const uint32_t key = recordPos + 1;
    if (key == 0 || walkCount_ == kWalkRecords) return;
    uint32_t slot = (key * 0x9E3779B1u) % kWalkSlots;
    while (walkKeys_[slot] != 0 && walkKeys_[slot] != key) slot = (slot + 1) % kWalkSlots;
    const bool delivered = walkKeys_[slot] == key;
    Require(!delivered || firstRecordMayRepeat_);
    if (delivered) return;
    walkKeys_[slot] = key;
    walkUsed_[walkCount_++] = slot;
}

void CheckingHost::Enter(bool textMore) {
    if (files_ != nullptr) {
        const uint64_t reads = files_->dataReads();
        // Reads since the previous output call or StartCall. For a data file of 1000 bytes the
        // bound is 32 * 1000 + 4096 = 36096.
        Require(reads - dataReadsAtLastCall_ <= readsPerCall_);
        dataReadsAtLastCall_ = reads;
    }
    if (repeatedBreak_ != 0) Require(++callsInRepeat_ == 1);
    Require(!(inRead_ && sectionEndedInRead_));
    // SoTextMore comes exactly while the last piece said more follows.
    Require(textMore == morePieces_);
}

void CheckingHost::CheckCell(const void *value) const {
    const rbfilter::VwStreamData &stream = instance_->stream;
    // The index comes from the filter's own state, so it is checked before it selects a column.
    Require(stream.columnIndex >= 0 && stream.columnIndex < VW_MAX_COLUMNS);
    const auto type = rbfilter::ColumnTypeOf(stream.section.columns[stream.columnIndex].typeCode);
    const size_t size = CellSize(type);
    Require(size != 0);
    if (value != nullptr) Touch(value, size);
}

void CheckingHost::CheckPiece(const char *text, uint32_t length, uint32_t more) {
    Require(more <= 1);
    if (text == nullptr) {
        // A null text is complete in itself: it can't have a length, announce more or continue an
        // earlier piece.
        Require(length == 0 && more == 0 && !morePieces_);
        return;
    }
    Require(length <= kMaxPiece);
    // One byte more than the length, because the zero byte belongs to the piece. A 300-byte text
    // could come as 128, 128 and 44 bytes with more set to 1, 1 and 0.
    Touch(text, length + 1);
    Require(text[length] == '\0');
    // Enter compares this with the kind of the next call.
    morePieces_ = more == 1;
}

int32_t CheckingHost::Break(uint32_t code, uint32_t value) {
    Enter(false);
    const bool sectionEnd = code == SO_BREAK_SECTION_NEXT || code == SO_BREAK_SECTION_LAST;
    // A section end carries the value 0; a record break carries the record's position, which
    // CheckDeliveredOnce uses.
    Require(sectionEnd ? value == 0 : code == SO_BREAK_RECORD);
    if (repeatedBreak_ != 0) Require(code == repeatedBreak_);
    if (code == SO_BREAK_RECORD) ++records_;
    if (code == SO_BREAK_RECORD && inRead_) {
        CheckDeliveredOnce(value);
        // The allowance covers one record, so a second repeat in the same read traps.
        firstRecordMayRepeat_ = false;
    }
    if (sectionEnd && inRead_) {
        // Set after Enter has passed this break, so it is the next call in this read that traps.
        sectionEndedInRead_ = true;
        StartWalk();  // the next table's walk
    }
    lastBreak_ = code;
    if (hook_ != nullptr) hook_->AtBreak(code);
    // Counted even when the budget decides the answer, so break k keeps its script bit. With
    // script 4, breaks 0 and 1 answer 0, break 2 answers 1, and break 66 uses bit 2 again.
    const uint64_t index = breaks_++;
    if (budgetSpent()) return 1;
    return static_cast<int32_t>((script_ >> (index % 64)) & 1);
}

}  // namespace rbfuzz
