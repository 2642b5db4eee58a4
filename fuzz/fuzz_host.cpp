// fuzz_host: valid databases (built in with rbmake's library) driven by a fuzzed host: break
// answers, an SoAbort that returns, save and section blocks handed back edited, seeks and
// direct record reads at any position, option 112 values, a host position that moves, and
// host reads, seeks and tells that fail on a fuzzed schedule. The input layout is in
// host_actions.h. The session's checks (fuzz_session.h, checking_host.h) hold throughout.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "databases.h"
#include "fuzz_session.h"
#include "host_actions.h"
#include "input_bytes.h"
#include "memory_host.h"
#include "rbmake.h"

namespace {

using rbfuzz::HostAction;
using rbfuzz::Position;
using rbtest::Col;

// Caps the work one input can cause. Run also stops at the end of the input, and each action takes
// at least its own byte.
constexpr size_t kMaxActions = 256;
// Used as a modulus, so it is never reached: EditCount gives 0 to 7 edits.
constexpr int kMaxEdits = 8;

// ---- The built-in databases -----------------------------------------------------------

std::string Repeat(const char *piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Every column type with nulls, text pieces, notes, dead slots, an odd link, a system
// table, an entry passed over and a table without records.
rbmake::Database EveryType() {
    using rbmake::ColumnType;
    using rbmake::Record;
    rbmake::Database db;
    db.name = "EVERY";
    db.settings.datePicture = "YYYY-MM-DD";
    db.settings.currencyParam = 2;

    rbmake::Table system;
    system.name = "SYSINFO";
    system.system = true;
    system.columns = {Col("KEY", ColumnType::Text, 8)};
    system.records = {Record::Live({std::string("v1")})};

    rbmake::Table people;
    people.name = "PEOPLE";
    people.columns = {Col("ID", ColumnType::Integer),     Col("NAME", ColumnType::Text, 20),
                      Col("BORN", ColumnType::Date),       Col("AT", ColumnType::Time),
                      Col("BALANCE", ColumnType::Currency), Col("SCORE", ColumnType::Real),
                      Col("RATIO", ColumnType::Double),    Col("REMARKS", ColumnType::Note),
                      Col("CODE", ColumnType::Text, 2)};
    // The note is 10 characters repeated 20 times, 200 bytes, so it cannot come in one piece of at
    // most 128. The time is 24 * 3600, one past the last second of a day.
    Record odd = Record::Live({int64_t{2}, std::string("Second  "),
                               rbmake::Date::FromIso("1999-12-31"), rbmake::Time{86400},
                               rbmake::Money{-7510}, -0.5, 1e300,
                               Repeat("note text ", 20), std::string("b")});
    odd.oddLink = true;
    // Cells stand in the order of people.columns, nine to a live record. The dead slots lie
    // between live records, so a walk has to go through them to reach the rest.
    people.records = {
        Record::Live({int64_t{1}, std::string("First"), rbmake::Date::FromIso("2000-01-01"),
                      rbmake::Time{3600}, rbmake::Money{123456}, 1.5, 0.25,
                      std::string("short note  "), std::string("a")}),
        Record::Dead(),
        odd,
        Record::Dead(-5),
        Record::Live({rbmake::Null{}, rbmake::Null{}, rbmake::Null{}, rbmake::Null{},
                      rbmake::Null{}, rbmake::Null{}, rbmake::Null{}, rbmake::Null{},
                      rbmake::Null{}}),
        Record::Live({int64_t{-1}, std::string(""), rbmake::Date::FromIso("2024-02-29"),
                      rbmake::Time{0}, rbmake::Money{0}, 0.0, 0.0, std::string(""),
                      std::string("")}),
    };

    rbmake::Table gone;
    gone.name = "GONE";
    gone.passedOver = true;
    gone.columns = {Col("X", ColumnType::Integer)};
    gone.records = {Record::Live({int64_t{9}})};

    rbmake::Table items;
    items.name = "ITEMS";
    items.columns = {Col("LABEL", ColumnType::Text, 300), Col("MEMO", ColumnType::Note)};
    // Both long cells exceed one 128-byte piece and end in blanks: LABEL has 120 characters of
    // text and 60 blanks, MEMO 150 letters and 3 blanks.
    items.records = {
        Record::Live({Repeat("label ", 20) + Repeat(" ", 60), Repeat("m", 150) + "   "}),
        Record::Live({rbmake::Null{}, std::string("four")}),
    };

    rbmake::Table empty;
    empty.name = "EMPTY";
    empty.columns = {Col("E", ColumnType::Integer)};

    // The entry passed over stands between two tables with records, so the step over it happens in
    // mid-catalog and not at an end.
    db.tables = {system, people, gone, items, empty};
    return db;
}

// Column blocks: 30 columns span two catalog blocks; 210 declared columns exceed what the
// section block holds.
rbmake::Database Wide() {
    using rbmake::ColumnType;
    rbmake::Database db;
    db.name = "WIDE";
    rbmake::Table narrow, broad;
    narrow.name = "W30";
    broad.name = "W210";
    std::vector<rbmake::Value> narrowCells, broadCells;
    // One pass fills both tables: columns 0 to 29 go to both, the rest to W210 only. Each integer
    // cell holds its column's number, and the odd columns of W30 are texts.
    for (int i = 0; i < 210; ++i) {
        const std::string name = "C" + std::to_string(i);
        broad.columns.push_back(Col(name.c_str(), ColumnType::Integer));
        broadCells.emplace_back(int64_t{i});
        if (i >= 30) continue;
        if (i % 2 == 0) {
            narrow.columns.push_back(Col(name.c_str(), ColumnType::Integer));
            narrowCells.emplace_back(int64_t{i});
        } else {
            narrow.columns.push_back(Col(name.c_str(), ColumnType::Text, 6));
            narrowCells.emplace_back(std::string("t"));
        }
    }
    narrow.records = {rbmake::Record::Live(narrowCells), rbmake::Record::Live(narrowCells)};
    broad.records = {rbmake::Record::Live(broadCells), rbmake::Record::Live(broadCells)};
    db.tables = {narrow, broad};
    return db;
}

// Damaged chains: a link with its top bit set inside a table that claims more records than
// it holds, and a dead slot whose link leads back to itself.
rbmake::Database Damaged() {
    using rbmake::ColumnType;
    using rbmake::Record;
    rbmake::Database db;
    db.name = "DAMAGED";
    rbmake::Table broken, looped;
    broken.name = "BROKEN";
    broken.columns = {Col("N", ColumnType::Integer), Col("T", ColumnType::Note)};
    Record negative = Record::Live({int64_t{2}, std::string("after")});
    // Read as a signed 32-bit number this link is -2147483632.
    negative.link = 0x80000010u;
    broken.records = {Record::Live({int64_t{1}, std::string("before")}), negative,
                      Record::Live({int64_t{3}, std::string("lost")})};
    // Three records are stored, so the count alone would lead a reader two records too far.
    broken.recordCount = 5;
    looped.name = "LOOPED";
    looped.columns = {Col("N", ColumnType::Integer)};
    // CloseTheLoop finds the dead slot by its index, 1; keep it second.
    looped.records = {Record::Live({int64_t{1}}), Record::Dead(), Record::Live({int64_t{2}})};
    // LOOPED must stay the last table, because CloseTheLoop takes the table at the back of the
    // layout.
    db.tables = {broken, looped};
    return db;
}

// A database in its built form, with the positions of its records from all tables in one row. The
// two vectors run in parallel: the same index means the same record in both.
struct BuiltIn {
    rbmake::BuiltDatabase built;
    std::vector<uint32_t> recordPositions;
    std::vector<uint32_t> headerPositions;
};

// Builds the database and flattens its layout. Dead slots have layout entries too, so their
// positions are among those a fuzzed seek can pick.
BuiltIn Prepare(const rbmake::Database &description) {
    BuiltIn db{rbmake::Build(description), {}, {}};
    for (const rbmake::TableLayout &table : db.built.layout.tables) {
        for (const rbmake::RecordLayout &record : table.records) {
            db.recordPositions.push_back(record.recordPos);
            db.headerPositions.push_back(record.headerPos);
        }
    }
    return db;
}

// The dead slot of LOOPED links to its own header.
void CloseTheLoop(BuiltIn &db) {
    // Relies on the shape Damaged gives its last table: live, dead, live. The patch comes after
    // the build because the header's position is known only then.
    const rbmake::RecordLayout &dead = db.built.layout.tables.back().records[1];
    // The link is the first four bytes of the header, low byte first: a header at 0x1234 gets the
    // bytes 34 12 00 00.
    for (int i = 0; i < 4; ++i)
        db.built.data[dead.headerPos + i] = static_cast<uint8_t>(dead.headerPos >> (8 * i));
}

// Built at the first call and then shared by all inputs of the process. Nothing may change the
// databases afterwards, or the result of an input would depend on those run before it.
const std::vector<BuiltIn> &Databases() {
    static const std::vector<BuiltIn> databases = [] {
        // The order is part of the input format: the first input byte modulo 3 picks the entry.
        // Reordering or adding entries changes what saved inputs mean. Damaged must stay last for
        // the call below.
        std::vector<BuiltIn> all{Prepare(EveryType()), Prepare(Wide()), Prepare(Damaged())};
        CloseTheLoop(all.back());
        return all;
    }();
    return databases;
}

// ---- The fuzzed host --------------------------------------------------------------------

// Option 112 as the head says; forgotten again when the input is done.
class BufferOption {
public:
    // Buffers of up to 256 KiB keep inputs fast; Huge reaches the cap, 16 MiB.
    void Set(rbfuzz::OptionForm form, uint32_t value) {
        // Gives 0 to 256; 300, for example, becomes 43. Only the Word form uses this reduced
        // value, while OneByte and Empty pass the address of the raw one.
        uint32_t kilobytes = value % 257;
        switch (form) {
            case rbfuzz::OptionForm::Word: Store(&kilobytes, sizeof kilobytes); break;
            case rbfuzz::OptionForm::OneByte: Store(&value, 1); break;
            case rbfuzz::OptionForm::Empty: Store(&value, 0); break;
            case rbfuzz::OptionForm::Huge:
                // The set top bit makes the value at least 2147483648 whatever the input holds.
                kilobytes = value | 0x80000000u;
                Store(&kilobytes, sizeof kilobytes);
                break;
            default: Forget(); break;
        }
    }
    // The option belongs to the whole process, so without this it would carry over into the next
    // input.
    ~BufferOption() { Forget(); }

private:
    static void Store(const void *value, uint32_t size) {
        UTSetGlobalOption(UT_OPTION_READER_BUFFER_KB, value, size);
    }
    // A null pointer with size 0, unlike the Empty form, which passes a valid pointer with size 0.
    static void Forget() { UTSetGlobalOption(UT_OPTION_READER_BUFFER_KB, nullptr, 0); }
};

// Turns the head's flags into host behaviour that lasts for the whole input. Calls that fail on a
// schedule are not set here; they come from the ScheduleFailures action.
rbtest::Faults FaultsFrom(uint8_t flags, uint8_t maxReadBytes) {
    rbtest::Faults faults;
    if ((flags & rbfuzz::kHostFlagPositions32) != 0) faults.Use32BitPositions();
    faults.failPathOpen = (flags & rbfuzz::kHostFlagRelatedOpen) != 0;
    faults.nameWidth = (flags & rbfuzz::kHostFlagWideNames) != 0 ? HOST_NAME_WIDTH_16BIT : 1;
    faults.nameWidthInfo = (flags & rbfuzz::kHostFlagFailNameInfo) != 0 ? 1 : 0;
    faults.failRelatedOpen = (flags & rbfuzz::kHostFlagFailRelated) != 0;
    faults.maxReadBytes = maxReadBytes;
    return faults;
}

// Starts from all groups and flips off those the flags name. XOR works as a clear because each
// group is set at the start and flipped at most once: without cells and abort, 0x0F becomes 0x06.
// The section routines always stay registered.
uint8_t RoutineGroupsFrom(uint8_t flags) {
    uint8_t groups = rbfuzz::kAllRoutines;
    if ((flags & rbfuzz::kHostFlagNoCells) != 0) groups ^= rbfuzz::kCellRoutines;
    if ((flags & rbfuzz::kHostFlagNoFields) != 0) groups ^= rbfuzz::kFieldRoutines;
    if ((flags & rbfuzz::kHostFlagNoAbort) != 0) groups ^= rbfuzz::kAbortRoutine;
    return groups;
}

// Copies bytes, so the offset needs no alignment. The caller must keep the offset plus the value's
// size inside the block; both callers write one byte at an offset reduced modulo the block size.
template <typename T>
void PutAt(void *block, size_t offset, T value) {
    std::memcpy(static_cast<uint8_t *>(block) + offset, &value, sizeof value);
}

// Plays the host from the input bytes: the constructor reads the head, then Run takes the rest as
// actions, each reading its own arguments. A Restart replaces only the session. The files, the
// save and section blocks and the told position live on, so a new session can be handed state from
// an old one.
class HostDriver : public rbfuzz::BreakHook {
public:
    // The order of these reads is the layout of the head. The flags are read in a statement of
    // their own so that they come before the read limit, and the option is set before the session
    // starts, as in Restart.
    HostDriver(const BuiltIn &db, rbfuzz::InputBytes &input) : db_(db), input_(input) {
        const auto form = static_cast<rbfuzz::OptionForm>(
            input_.U8() % static_cast<uint8_t>(rbfuzz::OptionForm::Count));
        option_.Set(form, input_.U32());
        capacity_ = input_.U8();
        const uint8_t flags = input_.U8();
        routineGroups_ = RoutineGroupsFrom(flags);
        files_.emplace(db_.built.data.data(), db_.built.data.size(), db_.built.schema.data(),
                       db_.built.schema.size(), rbfuzz::kSchemaName,
                       FaultsFrom(flags, input_.U8()));
        StartSession();
    }

    // The modulo turns any byte into a valid action. It also means that a new action changes how
    // saved inputs decode, as the divisor changes.
    void Run() {
        for (size_t n = 0; n < kMaxActions && !input_.empty(); ++n)
            Do(static_cast<HostAction>(input_.U8() % static_cast<uint8_t>(HostAction::Count)));
    }

    // Noting the position inside a break, as a host that may come back to it does.
    void AtBreak(uint32_t) override {
        // One NoteAtBreak action arms one break. Later breaks leave the noted block and position
        // alone until it is armed again.
        if (!noteArmed_) return;
        noteArmed_ = false;
        VwGetData(&save_, session_->instance());
        VwStreamTell(session_->reader(), &told_);
    }

private:
    void StartSession() {
        // Replaces any session there was. The new one has a host of its own, so the hook must be
        // set again, and before Open. The result of Open is not needed here, since Do asks isOpen.
        session_.emplace(*files_, capacity_, routineGroups_);
        session_->host().SetBreakHook(this);
        session_->Open();
    }

    void Do(HostAction action) {
        // These five actions come before the check for an open stream, so after a failed open or a
        // Close the input can still restart, reopen or change the host.
        if (action == HostAction::Restart) return Restart();
        if (action == HostAction::Reopen) return (void)session_->Open();
        if (action == HostAction::AnswerBreaks) return session_->host().AnswerBreaks(input_.U64());
        if (action == HostAction::ScheduleFailures) return Schedule();
        if (action == HostAction::MoveHost) return files_->MoveDataTo(input_.U32());
        // An action dropped here has not read its arguments, so the next byte is taken as the next
        // action.
        if (!session_->isOpen()) return;  // a host streams only an open stream
        VwInstance *instance = session_->instance();
        VwReader *reader = session_->reader();
        switch (action) {
            case HostAction::Section: return session_->Section();
            case HostAction::Read: return session_->Read();
            case HostAction::ReadRecord: return session_->ReadRecord(PositionArgument());
            case HostAction::GetData: return VwGetData(&save_, instance);
            case HostAction::SetData:
                // Edits pile up in save_ over repeated SetData actions until GetData or a noted
                // break fills it anew. Before the first fill the block is all zeros.
                EditSaveBlock();
                return VwSetData(&save_, instance);
            case HostAction::GetSectionData: return VwGetSectionData(&section_, instance);
            case HostAction::SetSectionData:
                EditSectionBlock();
                return VwSetSectionData(&section_, instance);
            case HostAction::Seek: return session_->Seek(PositionArgument());
            case HostAction::Tell:
                VwStreamTell(reader, &told_);
                return;
            case HostAction::NoteAtBreak: noteArmed_ = true; return;
            case HostAction::Close: return session_->Close();
            default: return;
        }
    }

    void Restart() {
        // The old session ends before the option changes. The files keep their failure schedule
        // and moved position, and the capacity and routine groups stay as the head gave them.
        session_.reset();
        option_.Set(rbfuzz::OptionForm::Word, input_.U32());
        StartSession();
    }

    void Schedule() {
        rbtest::Faults schedule;
        schedule.reads.calls = input_.U32();
        schedule.seeks.calls = input_.U32();
        schedule.tells.calls = input_.U32();
        schedule.opens.calls = input_.U8();
        files_->Schedule(schedule);
    }

    // Kind and operand are both read whatever the kind, so every position takes the same number of
    // input bytes, even Told, which ignores the operand.
    uint32_t PositionArgument() {
        const auto kind = static_cast<Position>(input_.U8() % static_cast<uint8_t>(Position::Count));
        const uint32_t operand = input_.U32();
        const std::vector<uint32_t> &records = db_.recordPositions;
        switch (kind) {
            case Position::Record: return records[operand % records.size()];
            // The size of the record list serves here too, because Prepare fills both lists in
            // step. Neither is empty, as each built-in database has records, so the modulo never
            // divides by zero.
            case Position::Header: return db_.headerPositions[operand % records.size()];
            case Position::Told: return told_;
            case Position::NearRecord:
                // The low 16 bits pick the record and the next 8 are a signed distance of -128 to
                // 127. Operand 0x00FF0002 means record 2 and -1, one byte before it; the unsigned
                // addition wraps as intended.
                return records[(operand & 0xFFFF) % records.size()] +
                       static_cast<uint32_t>(static_cast<int8_t>(operand >> 16));
            default: return operand;
        }
    }

    int EditCount() { return input_.U8() % kMaxEdits; }

    void EditSaveBlock() {
        using rbfuzz::SaveEdit;
        for (int n = EditCount(); n > 0; --n) {
            switch (static_cast<SaveEdit>(input_.U8() % static_cast<uint8_t>(SaveEdit::Count))) {
                case SaveEdit::Byte: {
                    // The offset is read in its own statement because the order in which a call's
                    // arguments are evaluated is not fixed, and the same input must always decode
                    // the same way.
                    const size_t offset = input_.U16() % sizeof save_;
                    PutAt(&save_, offset, input_.U8());
                    break;
                }
                case SaveEdit::RecordIndex: save_.recordIndex = input_.U16(); break;
                case SaveEdit::TableIndex: save_.tableIndex = input_.U16(); break;
                case SaveEdit::NextRecordPos:
                    // Positions from 0x80000000 up become negative here, which lets an edit
                    // produce links with the top bit set.
                    save_.nextRecordPos = static_cast<int32_t>(PositionArgument());
                    break;
                default: save_.recordPos = PositionArgument(); break;
            }
        }
    }

    void EditSectionBlock() {
        using rbfuzz::SectionEdit;
        for (int n = EditCount(); n > 0; --n) {
            switch (static_cast<SectionEdit>(input_.U8() % static_cast<uint8_t>(SectionEdit::Count))) {
                case SectionEdit::Byte: {
                    const size_t offset = input_.U16() % sizeof section_;
                    PutAt(&section_, offset, input_.U8());
                    break;
                }
                case SectionEdit::ColumnCount:
                    // Not limited to the size of the column array: 0xFFFF gives -1, and large
                    // counts pass through too.
                    section_.columnCount = static_cast<int16_t>(input_.U16());
                    break;
                case SectionEdit::RecordCount: section_.recordCount = input_.U16(); break;
                case SectionEdit::SectionTable: section_.sectionTable = input_.U16(); break;
                case SectionEdit::TypeCode:
                    // An assignment evaluates its right side first, so the type code comes before
                    // the column index in the input. The width case below reads the index first.
                    section_.columns[input_.U8() % VW_MAX_COLUMNS].typeCode =
                        static_cast<int16_t>(input_.U16());
                    break;
                default: {
                    RbColumn &column = section_.columns[input_.U8() % VW_MAX_COLUMNS];
                    column.width = static_cast<int16_t>(input_.U16());
                    break;
                }
            }
        }
    }

    const BuiltIn &db_;
    rbfuzz::InputBytes &input_;
    // Members are destroyed in reverse order: the session, then the files it reads from, then this
    // option. Keep the three in this order.
    BufferOption option_;
    uint8_t capacity_ = 0;
    uint8_t routineGroups_ = rbfuzz::kAllRoutines;
    // Optional because the files can be built only once the head has been read, and the session
    // only after them.
    std::optional<rbtest::MemoryHost> files_;
    std::optional<rbfuzz::FuzzSession> session_;
    VwSaveData save_{};
    VwSectionData section_{};
    uint32_t told_ = 0;
    bool noteArmed_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rbfuzz::InputBytes input(data, size);
    const std::vector<BuiltIn> &databases = Databases();
    // The database byte comes before the head that HostDriver reads, so it must be taken first
    // from the shared input.
    const BuiltIn &db = databases[input.U8() % databases.size()];
    HostDriver driver(db, input);
    driver.Run();
    // Nothing is reported through the return value; a broken contract shows as a trap during the
    // run.
    return 0;
}
