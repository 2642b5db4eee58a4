// fuzz_seeds: writes the seed corpora of the three fuzz targets into OUT/<target>/.
//
//   fuzz_seeds OUT DESCRIPTION.json...
//
// fuzz_database gets every description built by rbmake and a spread of small generated
// databases, each with the plain host and a few hosts that misbehave; fuzz_host gets host
// programs over each built-in database; fuzz_reader gets operation sequences over a file
// of every byte value. Everything is deterministic.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "database_input.h"
#include "host_actions.h"
#include "rbmake.h"

namespace {

namespace fs = std::filesystem;
using rbfuzz::HostAction;
using rbfuzz::HostProgram;
using rbfuzz::Position;

// Creates the folder on demand, so callers never prepare one; a seed already there under the same
// name is replaced.
void WriteSeed(const fs::path &dir, const std::string &name, const std::vector<uint8_t> &bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is reported here too: the stream stays in its failed state
    // through the write.
    if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
}

std::vector<uint8_t> ReadWhole(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    // The braces still choose the iterator-pair constructor, because stream iterators do not
    // convert to bytes; an empty file gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- fuzz_database ------------------------------------------------------------------------

struct HostVariant {
    // Appended to the seed's file name; two hosts sharing a suffix would overwrite each other's
    // seeds of one database.
    const char *suffix;
    uint16_t capacityField;  // buffer size - 1
    uint8_t flags;
    uint8_t maxReadBytes;
    uint64_t breakAnswers;
};

constexpr HostVariant kPlainHost = {"", 2047, 0, 0, 0};
// WriteExampleSeeds picks from these by index, so inserting or reordering entries changes which
// host each example gets. Capacity fields hold the size less one: 30 for the 31 bytes of
// -buffer31.
constexpr HostVariant kHostVariants[] = {
    {"-buffer1", 0, 0, 0, 0},
    {"-buffer31", 30, rbfuzz::kDatabaseFlagPositions32, 7, 0},
    {"-stops", 2047, rbfuzz::kDatabaseFlagRelatedOpen | rbfuzz::kDatabaseFlagWideNames, 0,
     0x5555555555555555ull},
    {"-type1210", 511, rbfuzz::kDatabaseFlagType1210 | rbfuzz::kDatabaseFlagRelatedOpen, 1, 0},
    {"-counting", 63, rbfuzz::kDatabaseFlagNoCells, 0, 0},
};

void WriteDatabaseSeed(const fs::path &dir, const std::string &name,
                       const std::vector<uint8_t> &schema, const std::vector<uint8_t> &data,
                       const HostVariant &host) {
    rbfuzz::DatabaseInput input;
    input.capacityField = host.capacityField;
    input.flags = host.flags;
    input.maxReadBytes = host.maxReadBytes;
    input.breakAnswers = host.breakAnswers;
    // The input only points into the caller's vectors, which therefore have to live until
    // PackDatabaseInput has made its own bytes.
    input.schema = schema.data();
    input.schemaSize = schema.size();
    input.data = data.data();
    input.dataSize = data.size();
    WriteSeed(dir, name + host.suffix, rbfuzz::PackDatabaseInput(input));
}

void WriteExampleSeeds(const fs::path &dir, const std::vector<fs::path> &descriptions) {
    // Variants go round by position: with five of them, the sixth description (i = 5) gets the
    // first again. The order of the command line thus decides the pairing.
    for (size_t i = 0; i < descriptions.size(); ++i) {
        const rbmake::BuiltDatabase built =
            rbmake::Build(rbmake::ParseDescriptionFile(descriptions[i]));
        // The folder and extension are dropped, so descriptions need distinct stems even when they
        // come from different folders.
        const std::string stem = descriptions[i].stem().string();
        WriteDatabaseSeed(dir, stem, built.schema, built.data, kPlainHost);
        // One misbehaving host per example, in turn, keeps the corpus small.
        const HostVariant &variant = kHostVariants[i % std::size(kHostVariants)];
        WriteDatabaseSeed(dir, stem, built.schema, built.data, variant);
    }
}

// Goes by way of files: each database is generated into a scratch folder, read back and packed
// with the plain host. Three shapes by two record counts make six seeds.
void WriteGeneratedSeeds(const fs::path &dir, const fs::path &scratch) {
    const struct {
        const char *name;
        rbmake::Shape shape;
    } shapes[] = {{"numeric", rbmake::Shape::Numeric},
                  {"text", rbmake::Shape::Text},
                  {"mixed", rbmake::Shape::Mixed}};
    const uint64_t recordCounts[] = {1, 12};
    for (const auto &shape : shapes) {
        for (const uint64_t records : recordCounts) {
            rbmake::GenerateOptions options;
            options.shape = shape.shape;
            options.records = records;
            options.tableSize = 5;  // several tables, so several sections
            // The record count doubles as the random seed, a fixed value that keeps the corpus the
            // same from run to run.
            options.seed = records;
            options.name = "GEN";
            // Each database is named GEN, so each needs a folder of its own, such as numeric12, to
            // keep their files apart.
            const fs::path out = scratch / (std::string(shape.name) + std::to_string(records));
            rbmake::Generate(options, out);
            const std::string name = std::string("generated-") + shape.name + std::to_string(records);
            WriteDatabaseSeed(dir, name, ReadWhole(out / rbmake::SchemaFileName("GEN")),
                              ReadWhole(out / rbmake::DataFileName("GEN")), kPlainHost);
        }
    }
}

// ---- fuzz_host ----------------------------------------------------------------------------

// The number of built-in databases of fuzz_host.
constexpr uint8_t kHostDatabases = 3;

// Appends to the program it is given and returns that same program, so the rounds land after
// whatever is already there. Each round is three bytes without arguments: six rounds behind the
// 9-byte head make 27 bytes.
HostProgram &ReadToTheEnd(HostProgram &program, int sections) {
    for (int i = 0; i < sections; ++i)
        program.Do(HostAction::Section).Do(HostAction::Read).Do(HostAction::Read);
    return program;
}

void WriteHostSeeds(const fs::path &dir) {
    for (uint8_t db = 0; db < kHostDatabases; ++db) {
        const std::string name = "db" + std::to_string(db);
        HostProgram plain(db);
        WriteSeed(dir, name + "-read-all", ReadToTheEnd(plain, 6).bytes());
        HostProgram counting(db);
        counting.Flags(rbfuzz::kHostFlagNoCells | rbfuzz::kHostFlagNoFields, 0);
        WriteSeed(dir, name + "-counting", ReadToTheEnd(counting, 6).bytes());

        // Stop after each record, note the position inside a break, and come back to it.
        HostProgram resume(db);
        // All 64 answers are 1, so each scripted break stops the filter.
        resume.Do(HostAction::AnswerBreaks).Word64(~0ull).Do(HostAction::Section);
        // NoteAtBreak acts at the next break, so it has to come before the Read that causes one.
        resume.Do(HostAction::NoteAtBreak).Do(HostAction::Read).Do(HostAction::Read);
        // The zero is the edit count: the save block goes back as it was taken. Told ignores its
        // operand, but At still writes the four bytes the format calls for.
        resume.Do(HostAction::SetData).Byte(0).Do(HostAction::Seek).At(Position::Told, 0);
        resume.Do(HostAction::Read).Do(HostAction::GetSectionData);
        resume.Do(HostAction::SetSectionData).Byte(0).Do(HostAction::Read);
        WriteSeed(dir, name + "-resume", resume.bytes());

        // Direct record reads at known and nearby positions, then streaming on.
        HostProgram direct(db);
        direct.Do(HostAction::Section);
        // The operand is taken modulo the record count, so in a database of three records the last
        // read returns to record 0.
        for (uint32_t record = 0; record < 4; ++record)
            direct.Do(HostAction::ReadRecord).At(Position::Record, record);
        // The low half picks record 1 and the byte 0xFF is the signed offset -1: one byte before
        // that record.
        direct.Do(HostAction::ReadRecord).At(Position::NearRecord, 0x00FF0001);
        direct.Do(HostAction::ReadRecord).At(Position::Raw, 0xFFFFFFF0u);
        WriteSeed(dir, name + "-direct", ReadToTheEnd(direct, 2).bytes());

        // A section block put back with a count past 200 and odd types and widths.
        HostProgram section(db);
        section.Do(HostAction::Section).Do(HostAction::GetSectionData);
        // Must equal the number of edits appended below, or the bytes after them are read out of
        // step. It is taken modulo 8, so seven edits are the most.
        section.Do(HostAction::SetSectionData).Byte(4);
        section.Byte(static_cast<uint8_t>(rbfuzz::SectionEdit::ColumnCount)).Word16(250);
        // Column edits carry a column byte between the kind and the value; the two count edits do
        // not.
        section.Byte(static_cast<uint8_t>(rbfuzz::SectionEdit::TypeCode)).Byte(0).Word16(0x8000);
        section.Byte(static_cast<uint8_t>(rbfuzz::SectionEdit::Width)).Byte(1).Word16(32767);
        section.Byte(static_cast<uint8_t>(rbfuzz::SectionEdit::RecordCount)).Word16(65534);
        WriteSeed(dir, name + "-section-block", ReadToTheEnd(section, 2).bytes());

        // Host failures and option 112 forms.
        HostProgram failing(db);
        failing.Option(rbfuzz::OptionForm::Word, 1).ReaderBytes(3);
        failing.Flags(rbfuzz::kHostFlagPositions32 | rbfuzz::kHostFlagRelatedOpen, 5);
        // The masks follow in fixed order and width: reads, seeks and tells with 32 bits each,
        // then opens with 8. The read mask has bits 0, 8 and 16 set.
        failing.Do(HostAction::ScheduleFailures).Word32(0x00010101).Word32(0x5).Word32(0xFF).Byte(1);
        failing.Do(HostAction::MoveHost).Word32(3);
        // Restart's operand is the new option 112 value, 0 in place of the head's 1. The program
        // then reopens, and the next line adds one more round to stream after that.
        ReadToTheEnd(failing, 3).Do(HostAction::Restart).Word32(0).Do(HostAction::Reopen);
        WriteSeed(dir, name + "-failing", ReadToTheEnd(failing, 1).bytes());
    }
}

// ---- fuzz_reader --------------------------------------------------------------------------

void WriteReaderSeeds(const fs::path &dir) {
    const uint16_t capacities[] = {0, 1, 30, 2047};  // buffer sizes 1, 2, 31, 2048
    for (const uint16_t capacity : capacities) {
        // The capacity field comes first, low byte first: 2047 is stored as FF 07.
        std::vector<uint8_t> seed = {static_cast<uint8_t>(capacity), static_cast<uint8_t>(capacity >> 8),
                                     static_cast<uint8_t>(capacity & 1), 0, 0, 1};
        // The counter is an int because a uint8_t would wrap at 255 and never end the loop.
        for (int value = 0; value < 256; ++value) seed.push_back(static_cast<uint8_t>(value));
        // Every operation code (taken modulo their number) with small arguments.
        for (int round = 0; round < 2; ++round)
            for (uint8_t op = 0; op < 32; ++op) {
                // Five bytes per operation, 64 operations: with 6 leading bytes and 256 values,
                // each seed has 582 bytes.
                seed.push_back(op);
                seed.insert(seed.end(), {0x10, 0x01, 0x00, 0x00});
            }
        WriteSeed(dir, "buffer" + std::to_string(capacity + 1), seed);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // OUT alone is enough: the description list is then empty and only the example seeds are left
    // out. Without this check, argv + 2 would lie past the end of the range.
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT DESCRIPTION.json...\n");
        return 2;
    }
    try {
        const fs::path out = argv[1];
        const std::vector<fs::path> descriptions(argv + 2, argv + argc);
        WriteExampleSeeds(out / "fuzz_database", descriptions);
        // The scratch folder sits beside the target folders, so the generated files never mix with
        // a corpus.
        WriteGeneratedSeeds(out / "fuzz_database", out / "scratch");
        fs::remove_all(out / "scratch");
        WriteHostSeeds(out / "fuzz_host");
        WriteReaderSeeds(out / "fuzz_reader");
    } catch (const std::exception &error) {
        // Seeds written before the failure stay on disk; the exit status 1 tells this from a usage
        // error, which gives 2.
        std::fprintf(stderr, "fuzz_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
