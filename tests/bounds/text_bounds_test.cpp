// Cells whose lengths come from the file: note offsets pointing anywhere, notes and texts of
// up to 32767 bytes. Each is read in host calls proportional to its length, and the reader
// comes back behind the cell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_files.h"
#include "events.h"
#include "read_fuse.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;

constexpr uint32_t kPiece = 128;

// One record holding `cell` in `column`, then the sentinel; the record's length field is
// set by hand, as long cells overflow the one rbmake computes.
rbmake::Database CellAndSentinel(const rbmake::Column &column, const rbmake::Value &cell) {
    rbmake::Record record = rbmake::Record::Live({cell, kSentinel});
    record.length = 1;
    return OneTable({column, Col("SENTINEL", ColumnType::Integer)}, {record});
}

struct LongCellCase {
    const char *label;
    rbmake::Database database;
    uint32_t readerCapacity;
    size_t pieces;     // pieces of the long cell
    size_t maxCalls;   // host reads and seeks on the data file
};

void PrintTo(const LongCellCase &c, std::ostream *out) { *out << c.label; }

rbmake::Value NoteCell(uint16_t offset, uint16_t length) {
    return rbmake::Raw{{static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                        static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)}};
}

size_t PiecesOf(size_t bytes) { return (bytes + kPiece - 1) / kPiece; }

std::vector<LongCellCase> LongCells() {
    const rbmake::Column note = Col("N", ColumnType::Note);
    return {
        {"note offset 65535, 300 bytes past the end", CellAndSentinel(note, NoteCell(0xFFFF, 300)),
         1, PiecesOf(300), 300 + 80},
        {"note offset 65535, 32767 bytes past the end",
         CellAndSentinel(note, NoteCell(0xFFFF, 32767)), 31, PiecesOf(32767), 32767 + 80},
        {"note of 32767 bytes", CellAndSentinel(note, std::string(32767, 'n')), 31,
         PiecesOf(32767), 32767 / 31 + 80},
        {"text of width 32766", CellAndSentinel(TextCol("T", 32766), std::string(32766, 't')),
         31, PiecesOf(32766), 32766 / 31 + 80},
    };
}

class LongCell : public ::testing::TestWithParam<LongCellCase> {};

TEST_P(LongCell, ReadInBoundedHostCallsAndTheNextCellFollows) {
    const LongCellCase &c = GetParam();
    DatabaseFiles database(c.database);
    ArmReadFuse(database.files(), kDataPath, database.built().data, 4 * c.maxCalls * 31);
    const std::vector<std::string> events = ReadEverything(database, c.readerCapacity);
    const std::vector<RecordEvents> records = RecordsIn(events);
    ASSERT_EQ(records.size(), 1u);
    const std::vector<std::string> &cells = records[0].cells;
    ASSERT_EQ(cells.size(), c.pieces + 1);
    EXPECT_EQ(cells.back(), kSentinelEvent);
    EXPECT_EQ(DecodeCells(cells).size(), 2u) << "one text, then the sentinel";
    EXPECT_EQ(events.back(), "break 2 0");
    EXPECT_LE(database.DataReadsAndSeeks(), c.maxCalls);
}

INSTANTIATE_TEST_SUITE_P(Cells, LongCell, ::testing::ValuesIn(LongCells()));

// A catalog text length of 32767 is made even; whatever width that gives, the record is
// read in bounded calls and the stream ends.
TEST(LongCellCatalog, TextLength32767Ends) {
    rbmake::Database description = OneTable({TextCol("T", 32767)},
                                            {rbmake::Record::Live({std::string("x")})});
    description.tables[0].records[0].length = 1;
    DatabaseFiles database(description);
    ArmReadFuse(database.files(), kDataPath, database.built().data, 1 << 20);
    const std::vector<std::string> events = ReadEverything(database, 31);
    ASSERT_EQ(RecordsIn(events).size(), 1u);
    EXPECT_EQ(DecodeCells(RecordsIn(events)[0].cells).size(), 1u);
    EXPECT_EQ(events.back(), "break 2 0");
    EXPECT_LE(database.DataReadsAndSeeks(), 32768u / 31 + 80);
}

}  // namespace
}  // namespace rbtest
