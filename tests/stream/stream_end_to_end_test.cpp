// Whole databases end to end: a seeded random description written by rbmake reads back cell
// by cell as described, stopping at every record break and resuming changes nothing the host
// sees, and nothing is allocated from the first section start to the end of the stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "allocation_counter.h"
#include "database_files.h"
#include "events.h"
#include "io/reader.h"
#include "memory_host.h"
#include "random_database.h"

namespace rbtest {
namespace {

// Fixed seeds, so a failing database can be built again.
constexpr uint64_t kSeeds[] = {1, 2, 3, 20240601};
// Enough VwStreamRead calls for any random database; more means the stream is stuck.
constexpr int kMaxCalls = 100000;

// The name must have at most eight characters: a longer one would wrap the unsigned subtraction
// and make the string constructor throw. A five-letter name gets three spaces.
std::string Padded(const std::string &name) { return name + std::string(8 - name.size(), ' '); }

// What a description exercises: dead slots, null cells, and texts or notes of more than one
// piece.
struct Coverage {
    size_t deadSlots = 0;
    size_t nulls = 0;
    size_t longTexts = 0;
};

// Counts over the user tables only. The boolean tests add 0 or 1 each, and cells given to a dead
// record are counted as well.
Coverage CoverageOf(const rbmake::Database &database) {
    Coverage coverage;
    for (const rbmake::Table *table : UserTables(database)) {
        for (const rbmake::Record &record : table->records) {
            coverage.deadSlots += record.dead;
            for (const rbmake::Value &cell : record.cells) {
                coverage.nulls += std::holds_alternative<rbmake::Null>(cell);
                const auto *text = std::get_if<std::string>(&cell);
                // Exactly 128 characters do not count as long; 129 do. Cells of other types give a
                // null pointer and add nothing.
                coverage.longTexts += text != nullptr && text->size() > 128;
            }
        }
    }
    return coverage;
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<uint64_t, uint32_t>> {
protected:
    rbmake::Database description_ = RandomDatabase(std::get<0>(GetParam()));
    // Built from description_, so it must stay declared after it: members are initialized in
    // declaration order.
    DatabaseFiles database_{description_};
    uint32_t capacity_ = std::get<1>(GetParam());
};

TEST_P(RoundTrip, EveryCellReadsBackAsDescribed) {
    // Checked first, so that a seed whose database lacks one of these features fails instead of
    // passing without having tested it.
    const Coverage coverage = CoverageOf(description_);
    EXPECT_GT(coverage.deadSlots, 0u);
    EXPECT_GT(coverage.nulls, 0u);
    EXPECT_GT(coverage.longTexts, 0u);
    const std::vector<SectionEvents> sections = SectionsIn(ReadEverything(database_, capacity_));
    const std::vector<const rbmake::Table *> tables = UserTables(description_);
    ASSERT_EQ(sections.size(), tables.size());
    for (size_t t = 0; t < tables.size(); ++t) {
        const rbmake::Table &table = *tables[t];
        const SectionEvents &section = sections[t];
        SCOPED_TRACE("table " + table.name);
        EXPECT_EQ(section.name, Padded(table.name));
        EXPECT_EQ(section.fields.size(), table.columns.size());
        EXPECT_EQ(section.aborts, 0u);
        // Code 3 ends each table but the last, which ends with 2. Three tables give 3, 3, 2.
        EXPECT_EQ(section.endBreak, t + 1 == tables.size() ? 2u : 3u);
        const std::vector<const rbmake::Record *> live = LiveRecords(table);
        ASSERT_EQ(section.records.size(), live.size());
        // The index in the description's full table list, which can differ from t because
        // UserTables may leave tables out. The subtraction needs pointers into description_.tables
        // itself, not into a copy.
        const size_t catalogIndex = static_cast<size_t>(&table - description_.tables.data());
        const auto &slots = database_.table(catalogIndex).records;
        // Runs over all slots while r counts live records only. For live, dead, live: r = 0 takes
        // slot 0 and moves on to 1; r = 1 skips the dead slot 1 and takes slot 2.
        size_t slot = 0;
        for (size_t r = 0; r < live.size(); ++r) {
            while (slots[slot].dead) ++slot;
            SCOPED_TRACE("record " + std::to_string(r));
            EXPECT_EQ(section.records[r].position, slots[slot++].recordPos);
            EXPECT_EQ(DecodeCells(section.records[r].cells), ExpectedCells(table, *live[r]));
        }
    }
}

// The host answers every break with a stop request and calls VwStreamRead again.
TEST_P(RoundTrip, StoppingAtEveryBreakGivesTheSameEvents) {
    // The reference run over the same files and reader capacity, so stopping is the only
    // difference between the two event lists.
    const std::vector<std::string> uninterrupted = ReadEverything(database_, capacity_);
    Stream stream(database_.files(), rbmake::DataFileName(description_.name),
                  StreamOptions{.readerCapacity = capacity_});
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.host().OnBreak([](uint32_t, uint32_t) { return 1; });
    int calls = 0;
    for (bool last = false; !last && calls < kMaxCalls;) {
        stream.Section();
        // Reads again within the section as long as the read ended on a record break. Any other
        // code leaves the loop, and a new Section begins the next table unless it was the last.
        do {
            stream.Read();
        } while (stream.host().LastBreakCode() == SO_BREAK_RECORD && ++calls < kMaxCalls);
        last = stream.host().LastBreakCode() == SO_BREAK_SECTION_LAST;
    }
    EXPECT_EQ(stream.host().Events(), uninterrupted);
}

INSTANTIATE_TEST_SUITE_P(SeedsAndReaders, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kSeeds),
                                            ::testing::ValuesIn(kReaderCapacities)));

// A host that allocates nothing itself: the two files served by the kit's lean memory host,
// and output routines that only count. One test at a time uses it.
struct QuietCounts {
    // Counts calls of both the value and the text routine. The comparison with the number of live
    // cells at the end relies on one call per cell.
    uint64_t values = 0;
    uint64_t records = 0;
    uint64_t aborts = 0;
    uint32_t lastBreak = 0;
} g_counts;

int32_t CountValue(const void *, VwUserWord, VwUserWord) {
    ++g_counts.values;
    return 0;
}
int32_t CountText(const char *, uint32_t, uint32_t, VwUserWord, VwUserWord) {
    ++g_counts.values;
    return 0;
}
int32_t CountAbort(uint32_t, VwUserWord, VwUserWord) {
    ++g_counts.aborts;
    return 0;
}
// Returning 0 lets the read go on, so a single VwStreamRead runs to the end of its table. The last
// code is kept because the test's loop ends on it.
int32_t CountBreak(uint32_t code, uint32_t, VwUserWord, VwUserWord) {
    g_counts.lastBreak = code;
    if (code == SO_BREAK_RECORD) ++g_counts.records;
    return 0;
}

// The cast drops the routine's type, so the compiler cannot check it against the id: each
// function's signature must be exactly the one the stream calls for that id.
template <typename Fn>
void Register(VwInstance *instance, int16_t id, Fn fn) {
    VwSetSoRtn(id, reinterpret_cast<VwRoutine>(fn), instance);
}

class NoAllocation : public ::testing::TestWithParam<uint32_t> {};

TEST_P(NoAllocation, NothingIsAllocatedFromTheFirstSectionToTheEnd) {
    const rbmake::Database description = RandomDatabase(7);
    const rbmake::BuiltDatabase built = rbmake::Build(description);
    const std::string name = rbmake::DataFileName(description.name);
    const std::string schemaName = rbmake::SchemaFileName(description.name);
    MemoryHost files(built.data.data(), built.data.size(), built.schema.data(),
                     built.schema.size(), schemaName.c_str());
    // The counters are global and outlive each test. A lastBreak left over from the previous
    // capacity would end the loop below before its first pass.
    g_counts = QuietCounts{};

    VwInstance *instance = VwAllocProc();
    ASSERT_NE(instance, nullptr);
    VwReader *reader = nullptr;
    VwLocalUp(files.dataFile(), &reader, instance);
    ASSERT_NE(reader, nullptr);
    // Capacity 0 keeps the reader that VwLocalUp made. Any other value replaces it, which has to
    // happen before the stream is opened with it.
    if (GetParam() != 0) {
        rbfilter::ReaderFree(reader);
        reader = rbfilter::ReaderCreateWithCapacity(files.dataFile(), GetParam());
    }
    Register(instance, SO_BREAK_ID, CountBreak);
    Register(instance, SO_CELL_VALUE_ID, CountValue);
    Register(instance, SO_TEXT_VALUE_ID, CountText);
    Register(instance, SO_ABORT_ID, CountAbort);
    OpenInfoRecord info{};
    ASSERT_EQ(VwStreamOpen(reader, VW_FILE_TYPE_RBASE_5000, name.c_str(), &info, instance),
              VW_OPEN_OK);

    // Starts only after setup and open, whose allocations are allowed.
    AllocationCounter counter;
    // One Section and one Read per table are enough, as CountBreak never asks for a stop.
    for (int calls = 0; g_counts.lastBreak != SO_BREAK_SECTION_LAST && calls < kMaxCalls; ++calls) {
        VwStreamSection(reader, instance);
        VwStreamRead(reader, instance);
    }
    // Stopped before the checks, since LiveRecords builds vectors that would otherwise be counted.
    counter.Stop();

    EXPECT_EQ(counter.Calls().Total(), 0u);
    uint64_t records = 0;
    uint64_t cells = 0;
    for (const rbmake::Table *table : UserTables(description)) {
        records += LiveRecords(*table).size();
        // Each live record gives one value per column, nulls included: 3 live records of 4 columns
        // add 12.
        cells += LiveRecords(*table).size() * table->columns.size();
    }
    EXPECT_EQ(g_counts.records, records);
    EXPECT_EQ(g_counts.values, cells);
    EXPECT_EQ(g_counts.aborts, 0u);
    // Closing needs both the reader and the instance, so it comes before either is given up.
    VwStreamClose(reader, instance);
    HostFile *file = nullptr;
    VwLocalDown(reader, &file);
    VwFreeProc(instance);
}

INSTANTIATE_TEST_SUITE_P(ReaderCapacities, NoAllocation, ::testing::ValuesIn(kReaderCapacities));

}  // namespace
}  // namespace rbtest
