// The input of fuzz_host: a head that picks a database and sets up the host, then a program
// of host actions, each one byte (value % kActionCount) followed by its arguments. Shared by
// fuzz_host, which runs programs, and fuzz_seeds, which writes a few to start from.
//
// Head, little-endian:
//   0      database (value % the number of built-in databases)
//   1      option 112 form (OptionForm below), 2-5 its 32-bit value
//   6      data reader buffer: 0 = the one VwLocalUp made, n = exactly n bytes
//   7      host flags (kHostFlag... below)
//   8      most bytes a host read delivers; 0 = no limit
#pragma once

#include <cstdint>
#include <vector>

namespace rbfuzz {

inline constexpr uint8_t kHostFlagPositions32 = 1 << 0;    // no seek64 and tell64
inline constexpr uint8_t kHostFlagRelatedOpen = 1 << 1;    // kind 1 opens fail: kind 9
inline constexpr uint8_t kHostFlagWideNames = 1 << 2;      // kind 9 names 16-bit
inline constexpr uint8_t kHostFlagFailNameInfo = 1 << 3;   // info 14 fails
inline constexpr uint8_t kHostFlagFailRelated = 1 << 4;    // kind 9 opens fail
// Output routines the host leaves unregistered (SODummy answers in their place).
inline constexpr uint8_t kHostFlagNoCells = 1 << 5;        // a counting host
inline constexpr uint8_t kHostFlagNoFields = 1 << 6;
inline constexpr uint8_t kHostFlagNoAbort = 1 << 7;

// How option 112 is set before VwLocalUp (and before VwStreamOpen, which reads it too).
enum class OptionForm : uint8_t {
    Unset,      // not answered: the default buffer
    Word,       // value % 257 kilobytes, stored as a 32-bit word as hosts normally do
    OneByte,    // only the value's low byte is stored
    Empty,      // answered with no bytes
    Huge,       // the 32-bit value with its top bit set: far past the reader's cap
    Count
};

enum class HostAction : uint8_t {
    Section,           // VwStreamSection
    Read,              // VwStreamRead
    ReadRecord,        // VwStreamReadRecord at a Position
    GetData,           // VwGetData into the host's save block
    SetData,           // VwSetData of the host's save block after its SaveEdits
    GetSectionData,    // VwGetSectionData into the host's section block
    SetSectionData,    // VwSetSectionData of the host's section block after SectionEdits
    Seek,              // seekPosition = a Position (through VwSetData), then VwStreamSeek
    Tell,              // VwStreamTell; the answer becomes Position::Told
    AnswerBreaks,      // a 64-bit script of break answers (bit k: 1 = stop)
    ScheduleFailures,  // masks for the next reads, seeks, tells (32-bit), opens (8-bit)
    NoteAtBreak,       // at the next break: VwGetData and VwStreamTell inside the call
    MoveHost,          // the data file's host position moves (32-bit)
    Reopen,            // VwStreamClose if open, VwStreamOpen
    Close,             // VwStreamClose
    Restart,           // everything down, option 112 as a Word, everything up again
    Count
};

// A position argument: one byte of kind, then a 32-bit operand.
enum class Position : uint8_t {
    Raw,         // the operand itself
    Record,      // the record position of record (operand % records) of the database
    Header,      // the header position of that record
    Told,        // the last position VwStreamTell gave the host; the operand is unused
    NearRecord,  // a record position (low 16 bits) plus a signed offset (bits 16-23)
    Count
};

// Edits of a block the host hands back: one byte of count (value % 8 edits), then per edit
// one byte of kind and its operands.
enum class SaveEdit : uint8_t {
    Byte,           // 16-bit offset (% 28), 8-bit value
    RecordIndex,    // 16-bit value
    TableIndex,     // 16-bit value
    NextRecordPos,  // a Position
    RecordPos,      // a Position
    Count
};

enum class SectionEdit : uint8_t {
    Byte,          // 16-bit offset (% 2812), 8-bit value
    ColumnCount,   // 16-bit value
    RecordCount,   // 16-bit value
    SectionTable,  // 16-bit value
    TypeCode,      // 8-bit column (% 200), 16-bit value
    Width,         // 8-bit column (% 200), 16-bit value
    Count
};

inline constexpr int kHostHeadSize = 9;

// Writes programs for the seed corpus.
class HostProgram {
public:
    explicit HostProgram(uint8_t database) {
        bytes_ = {database, static_cast<uint8_t>(OptionForm::Unset), 0, 0, 0, 0, 0, 0, 0};
    }
    HostProgram &Option(OptionForm form, uint32_t value) {
        bytes_[1] = static_cast<uint8_t>(form);
        for (int i = 0; i < 4; ++i) bytes_[2 + i] = static_cast<uint8_t>(value >> (8 * i));
        return *this;
    }
    HostProgram &ReaderBytes(uint8_t capacity) {
        bytes_[6] = capacity;
        return *this;
    }
    HostProgram &Flags(uint8_t flags, uint8_t maxReadBytes) {
        bytes_[7] = flags;
        bytes_[8] = maxReadBytes;
        return *this;
    }
    HostProgram &Do(HostAction action) { return Byte(static_cast<uint8_t>(action)); }
    HostProgram &Byte(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    HostProgram &Word16(uint16_t value) {
        return Byte(static_cast<uint8_t>(value & 0xFF)).Byte(static_cast<uint8_t>(value >> 8));
    }
    HostProgram &Word32(uint32_t value) {
        return Word16(static_cast<uint16_t>(value & 0xFFFF)).Word16(static_cast<uint16_t>(value >> 16));
    }
    HostProgram &Word64(uint64_t value) {
        return Word32(static_cast<uint32_t>(value)).Word32(static_cast<uint32_t>(value >> 32));
    }
    HostProgram &At(Position kind, uint32_t operand) {
        return Byte(static_cast<uint8_t>(kind)).Word32(operand);
    }
    const std::vector<uint8_t> &bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace rbfuzz
