// Writes, for a spread of databases, reader buffer sizes and host behaviours, the recording
// host's event log and the log of every host file call. Built twice, over the filter with
// bulk fetches and over the byte-at-a-time one: the two logs must be equal byte for byte.
//
// Usage: differential_log OUTFILE. Exits 1 when a case fails to open or to stream to its end,
// or when the host with only a break routine makes other file calls than the full host.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "databases.h"
#include "memory_file.h"
#include "rbmake.h"
#include "stream.h"

namespace {

using rbtest::Col;
using rbtest::RawCell;

constexpr uint32_t kReaderCapacities[] = {1, 2, 31, 2048, 65536};

struct Fixture {
    std::string label;
    rbmake::BuiltDatabase files;
};

// How the host answers: every break 0 (stream each table at once), or a stop request at
// every third record break (the stream resumes from the state the break left); whether it
// offers 64-bit positions; and whether it registers every routine or only the break, as a
// host that counts records does. A host without cell routines must see the same file calls
// as one with them, whatever the filter does with cells nobody receives.
// A rereading host then reads the last table's records again, each directly by its position,
// after the stream has ended (outside VwStreamRead, as a host that jumps to a record does).
struct HostVariant {
    const char *label;
    uint32_t stopEvery;
    bool positions64;
    bool breaksOnly;
    bool rereadsLastTable;
};

// The first is the reference whose file calls the breaks-only host must repeat.
constexpr HostVariant kHostVariants[] = {
    {"through", 0, true, false, false},
    {"stop3", 3, true, false, false},
    {"pos32", 0, false, false, false},
    {"breaks-only", 0, true, true, false},
    {"reread", 0, true, false, true},
};

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Fixture Generated(rbmake::Shape shape, const char *shapeName, uint64_t records,
                  uint32_t tableSize, uint64_t seed, const std::filesystem::path &scratch) {
    rbmake::GenerateOptions options;
    options.shape = shape;
    options.records = records;
    options.tableSize = tableSize;
    options.seed = seed;
    options.name = "GEN";
    const auto dir = scratch / (std::string(shapeName) + std::to_string(seed));
    rbmake::Generate(options, dir);
    rbmake::BuiltDatabase built;
    built.name = "GEN";
    built.schema = ReadWholeFile(dir / rbmake::SchemaFileName("GEN"));
    built.data = ReadWholeFile(dir / rbmake::DataFileName("GEN"));
    return {std::string(shapeName) + "-seed" + std::to_string(seed), std::move(built)};
}

std::string Repeat(const std::string &part, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += part;
    return out;
}

// Every column type, with widths at the piece limits and below the 4-byte minimum.
std::vector<rbmake::Column> AllTypeColumns() {
    using rbmake::ColumnType;
    return {Col("ID", ColumnType::Integer),   Col("NAME", ColumnType::Text, 10),
            Col("BIO", ColumnType::Text, 300), Col("MEMO", ColumnType::Note),
            Col("PAY", ColumnType::Currency), Col("DAY", ColumnType::Date),
            Col("AT", ColumnType::Time),       Col("R", ColumnType::Real),
            Col("D", ColumnType::Double),      Col("TAG", ColumnType::Text, 2),
            Col("W128", ColumnType::Text, 128)};
}

rbmake::Record FullRecord(int64_t id, const std::string &bio, const std::string &memo,
                          const std::string &w128) {
    return rbmake::Record::Live(
        {id, std::string("name ") + std::to_string(id), bio, memo, rbmake::Money{-123456789 * id},
         rbmake::Date::FromIso("1999-12-31"),
         rbmake::Time::FromHms(23, 59, static_cast<int>(id % 60)), 0.25 * static_cast<double>(id),
         -1e300 / static_cast<double>(id), std::string("ab"), w128});
}

// A table of every type: live records of long and blank-padded texts and notes, all-null
// records, dead slots of length 0 and -1, an odd link, and raw cells (null text marker, a
// 4-byte note, a note of negative length, null markers of the fixed types).
rbmake::Table AllTypesTable() {
    rbmake::Table table;
    table.name = "PEOPLE";
    table.columns = AllTypeColumns();
    const std::string blanks = std::string(40, ' ');
    table.records.push_back(FullRecord(1, Repeat("words and ", 30), "a short note  ",
                                       std::string(126, 'x') + "  "));
    table.records.push_back(rbmake::Record::Dead(0));
    table.records.push_back(FullRecord(2, std::string(120, 'b') + blanks + std::string(20, 'c'),
                                       std::string(100, 'n') + std::string(30, ' ') +
                                           std::string(20, 'm') + "   ",
                                       std::string(100, 'y') + std::string(28, ' ')));
    table.records.push_back(rbmake::Record::Dead(-1));
    rbmake::Record nulls = rbmake::Record::Live(std::vector<rbmake::Value>(11, rbmake::Null{}));
    nulls.oddLink = true;
    table.records.push_back(nulls);
    table.records.push_back(rbmake::Record::Live(
        {RawCell("FFFFFF7F"), RawCell("FFFF414243444546 4748"), std::string(300, ' '),
         RawCell("0000 0400"), RawCell("FFFF FF7F 0000 0000"), RawCell("FFFFFF7F"),
         RawCell("80510100"), RawCell("FFFFFF7F"), RawCell("FFFFFF7F 00000000"),
         RawCell("FFFF2020"), std::string(128, ' ')}));
    table.records.push_back(rbmake::Record::Live(
        {int64_t{7}, std::string(""), Repeat("x ", 150), RawCell("0000 00F0"),
         rbmake::Money{999999999999}, rbmake::Date::FromIso("0001-01-01"),
         rbmake::Time::FromHms(24, 0, 0), 1.5, 2.5, std::string("z"), Repeat("q", 128)}));
    return table;
}

// Notes of every length class: 4 (kept whole), 4 marked empty, 0, 1, 2, 127 to 129, 300.
rbmake::Table NotesTable() {
    rbmake::Table table;
    table.name = "NOTES";
    table.columns = {Col("N", rbmake::ColumnType::Note), Col("K", rbmake::ColumnType::Integer),
                     Col("M", rbmake::ColumnType::Note)};
    const std::vector<std::string> notes = {"ab  ", "", "a", "b ", std::string(127, 'p'),
                                            std::string(126, 'p') + "  ", std::string(129, 'r'),
                                            Repeat("note ", 60)};
    int64_t id = 0;
    for (const std::string &note : notes)
        table.records.push_back(rbmake::Record::Live({note, ++id, note + "   "}));
    table.records.push_back(
        rbmake::Record::Live({RawCell("0000 0400"), ++id, RawCell("0000 FFFF")}));
    return table;
}

// More notes in a record than the record loop's pass-over plan holds, so a host without cell
// routines goes column by column.
rbmake::Table ManyNotesTable() {
    rbmake::Table table;
    table.name = "MANYNOTE";
    std::vector<rbmake::Value> cells;
    for (int i = 0; i < 20; ++i) {
        table.columns.push_back(Col(("N" + std::to_string(i)).c_str(), rbmake::ColumnType::Note));
        table.columns.push_back(Col(("K" + std::to_string(i)).c_str(), rbmake::ColumnType::Integer));
        cells.emplace_back(Repeat("n", i * 7));
        cells.emplace_back(int64_t{i});
    }
    for (int r = 0; r < 3; ++r) table.records.push_back(rbmake::Record::Live(cells));
    return table;
}

rbmake::Table SmallTable(const char *name, int records) {
    rbmake::Table table;
    table.name = name;
    table.columns = {Col("K", rbmake::ColumnType::Integer), Col("T", rbmake::ColumnType::Text, 6)};
    for (int i = 0; i < records; ++i)
        table.records.push_back(
            rbmake::Record::Live({int64_t{i}, std::string("row") + std::to_string(i)}));
    return table;
}

// Every table kind the catalog has: a system table and a passed-over one (never shown), an
// empty table, and tables around them.
rbmake::Database OddsDatabase() {
    rbmake::Database database;
    database.name = "ODDS";
    database.tables.push_back(AllTypesTable());
    rbmake::Table system = SmallTable("", 2);
    system.system = true;
    database.tables.push_back(system);
    database.tables.push_back(NotesTable());
    rbmake::Table passed = SmallTable("SKIP", 3);
    passed.passedOver = true;
    database.tables.push_back(passed);
    database.tables.push_back(SmallTable("EMPTY", 0));
    database.tables.push_back(SmallTable("LAST", 5));
    database.tables.push_back(ManyNotesTable());
    return database;
}

// A chain that runs backwards through the file, so every step seeks away from the buffer,
// and a table whose chain breaks (a negative link) after its second record.
rbmake::Database ChainsDatabase() {
    rbmake::Database database;
    database.name = "CHAINS";
    database.tables.push_back(SmallTable("BACK", 12));
    database.tables.push_back(SmallTable("BROKEN", 6));
    const rbmake::BuiltDatabase first = rbmake::Build(database);
    const auto &back = first.layout.tables[0].records;
    std::vector<rbmake::Record> &records = database.tables[0].records;
    for (size_t i = records.size(); i-- > 1;) records[i].link = back[i - 1].headerPos;
    records[0].link = 0;
    database.tables[0].firstRecordPos = back.back().headerPos;
    database.tables[1].records[1].link = 0x80000010u;
    return database;
}

// The database cut short at `keep` bytes of its data file.
Fixture CutShort(const std::string &label, rbmake::BuiltDatabase built, size_t keep) {
    built.data.resize(keep);
    return {label, std::move(built)};
}

std::vector<Fixture> Fixtures(const std::filesystem::path &scratch) {
    std::vector<Fixture> fixtures;
    for (uint64_t seed : {1, 2}) {
        fixtures.push_back(Generated(rbmake::Shape::Numeric, "numeric", 150, 60, seed, scratch));
        fixtures.push_back(Generated(rbmake::Shape::Text, "text", 30, 12, seed, scratch));
        fixtures.push_back(Generated(rbmake::Shape::Mixed, "mixed", 90, 40, seed, scratch));
    }
    const rbmake::BuiltDatabase odds = rbmake::Build(OddsDatabase());
    fixtures.push_back({"odds", odds});
    fixtures.push_back({"chains", rbmake::Build(ChainsDatabase())});
    // Cut inside the last live record of the first table: in its header, in a text, in a
    // currency cell; past the end the reader answers 0xFFFF.
    const rbmake::RecordLayout &last = odds.layout.tables[0].records.back();
    for (uint32_t cut : {last.headerPos + 5, last.recordPos + 9, last.recordPos + 330})
        fixtures.push_back(CutShort("odds-cut" + std::to_string(cut), odds, cut));
    return fixtures;
}

struct CaseLog {
    std::string events;
    std::string calls;
    bool complete = false;
};

// The record positions of the record breaks after the last break 3: the last table's.
std::vector<uint32_t> LastTablePositions(const std::vector<std::string> &events) {
    std::vector<uint32_t> positions;
    for (const std::string &event : events) {
        if (event.rfind("break 3 ", 0) == 0) positions.clear();
        if (event.rfind("break 5 ", 0) == 0)
            positions.push_back(static_cast<uint32_t>(std::stoul(event.substr(8))));
    }
    return positions;
}

std::vector<std::string> RereadLastTable(rbtest::Stream &stream,
                                         const std::vector<std::string> &events) {
    for (uint32_t position : LastTablePositions(events)) stream.ReadRecord(position);
    return stream.host().Events();
}

CaseLog RunCase(const Fixture &fixture, uint32_t capacity, const HostVariant &variant) {
    rbtest::MemoryFileSystem files;
    const std::string schemaName = rbmake::SchemaFileName(fixture.files.name);
    const std::string dataName = rbmake::DataFileName(fixture.files.name);
    files.Add(schemaName, fixture.files.schema, "schema");
    files.Add(dataName, fixture.files.data, "data");
    for (const std::string &name : {schemaName, dataName})
        files.FaultsOf(name).pos64Info = variant.positions64 ? 0 : 1;
    CaseLog log;
    std::vector<std::string> events;
    {
        rbtest::StreamOptions options;
        options.readerCapacity = capacity;
        options.attachHost = !variant.breaksOnly;
        rbtest::Stream stream(files, dataName, options);
        if (variant.breaksOnly) stream.host().AttachOne(stream.instance(), SO_BREAK_ID);
        uint32_t records = 0;
        if (variant.stopEvery != 0)
            stream.host().OnBreak([&records, &variant](uint32_t code, uint32_t) {
                return code == SO_BREAK_RECORD && ++records % variant.stopEvery == 0 ? 1 : 0;
            });
        if (stream.Open() == VW_OPEN_OK) {
            events = stream.ReadAll();
            log.complete = stream.host().LastBreakCode() == SO_BREAK_SECTION_LAST;
            if (variant.rereadsLastTable) events = RereadLastTable(stream, events);
        }
    }
    log.events = "events " + std::to_string(events.size()) + "\n";
    for (const std::string &event : events) log.events += event + "\n";
    const std::vector<std::string> calls = files.Log();
    log.calls = "calls " + std::to_string(calls.size()) + "\n";
    for (const std::string &call : calls) log.calls += call + "\n";
    return log;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTFILE\n", argv[0]);
        return 2;
    }
    const std::filesystem::path scratch = std::string(argv[1]) + ".scratch";
    std::filesystem::remove_all(scratch);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    int failures = 0;
    int cases = 0;
    const auto fail = [&failures](const Fixture &fixture, uint32_t capacity,
                                  const HostVariant &variant, const char *problem) {
        std::fprintf(stderr, "%s capacity %u host %s: %s\n", fixture.label.c_str(), capacity,
                     variant.label, problem);
        ++failures;
    };
    for (const Fixture &fixture : Fixtures(scratch)) {
        for (uint32_t capacity : kReaderCapacities) {
            std::string throughCalls;
            for (const HostVariant &variant : kHostVariants) {
                const CaseLog log = RunCase(fixture, capacity, variant);
                out << "== " << fixture.label << " capacity=" << capacity << " host="
                    << variant.label << "\n" << log.events << log.calls;
                ++cases;
                if (!log.complete) fail(fixture, capacity, variant, "did not stream to its end");
                if (&variant == &kHostVariants[0]) throughCalls = log.calls;
                if (variant.breaksOnly && log.calls != throughCalls)
                    fail(fixture, capacity, variant,
                         "file calls differ from a host with cell routines");
            }
        }
    }
    std::filesystem::remove_all(scratch);
    out.close();
    // The test kit reports its own failures through GoogleTest, outside any test here.
    if (testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed()) ++failures;
    std::printf("%d cases, %d failed\n", cases, failures);
    return failures == 0 && out ? 0 : 1;
}
