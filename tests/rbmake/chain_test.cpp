// Record chains in the data file: header fields, links over dead slots, odd and overridden
// links, note bodies and their offsets, and where a table's chain starts.
#include <gtest/gtest.h>

#include "fixture.h"
#include "rbfilter/schema_layout.hpp"

namespace {

using rbmake::Column;
using rbmake::ColumnType;
using rbmake::Record;
using rbmake_test::Read16;
using rbmake_test::Read32;
namespace te = rbfilter::table_entry;

// Builds small databases in memory and compares the bytes of the data file, and of the table
// catalog that points into it, with the layout Build returns. The layout gives the positions of
// headers, records and note bodies, and the tests read the stored fields back at those positions.
// OddLinked and Linked adjust a record on its way into a table, so that a test can bend a single
// link inside an initializer list.
const Column kInteger{"I", ColumnType::Integer};

Record OddLinked(Record record) {
    record.oddLink = true;
    return record;
}

Record Linked(Record record, uint32_t link) {
    record.link = link;
    return record;
}

// A header is 10 bytes: the link at 0, the previous header's position at 4 and the signed length
// at 8; the record follows at once.
TEST(RecordChain, LinksEachHeaderToTheNextOverDeadSlots) {
    // The stored length stays -5 although 3 bytes follow the header: the tail decides how much
    // room the slot takes, not the length.
    Record dead = Record::Dead(-5);
    dead.tail = {0xDE, 0xAD, 0xBE};
    const auto built = rbmake::Build(rbtest::OneTable(
        {kInteger}, {Record::Dead(0), Record::Live({int64_t{1}}), dead,
                     OddLinked(Record::Live({int64_t{2}})), Record::Live({int64_t{3}})}));
    const auto &records = built.layout.tables[0].records;
    ASSERT_EQ(records.size(), 5u);
    const std::vector<int16_t> lengths = {0, 4, -5, 4, 4};
    for (size_t i = 0; i < records.size(); ++i) {
        const uint32_t header = records[i].headerPos;
        EXPECT_EQ(header % 2, 0u) << i;
        EXPECT_EQ(records[i].recordPos, header + 10) << i;
        EXPECT_EQ(static_cast<int16_t>(Read16(built.data, header + 8)), lengths[i]) << i;
        EXPECT_EQ(Read32(built.data, header), records[i].link) << i;
        EXPECT_EQ(Read32(built.data, header + 4), i == 0 ? 0 : records[i - 1].headerPos) << i;
    }
    EXPECT_EQ(records[0].link, records[1].headerPos);
    // 10 header bytes, 3 tail bytes and 1 pad byte make 14, which keeps the next header on an even
    // position.
    EXPECT_EQ(records[2].headerPos + 14, records[3].headerPos) << "3 tail bytes padded to 4";
    EXPECT_EQ(records[3].link, records[4].headerPos + 1) << "odd link";
    EXPECT_EQ(records[4].link, 0u) << "the last link defaults to 0";
    EXPECT_EQ(Read32(built.data, records[1].recordPos), 1u);
    EXPECT_EQ(Read16(built.schema, built.layout.tables[0].entryPos + te::kRecordCount), 3u)
        << "the catalog counts live records only";
}

TEST(RecordChain, RecordFieldsCanBeOverridden) {
    Record short_ = Record::Live({int64_t{1}});
    // An explicit 0 has to reach the file as it stands and not be taken for an unset length, which
    // would give the integer's 4.
    short_.length = 0;
    const auto built = rbmake::Build(
        rbtest::OneTable({kInteger}, {Linked(Record::Live({int64_t{1}}), 77), short_,
                                           Linked(Record::Live({int64_t{2}}), 0xFFFFFFFF)}));
    const auto &records = built.layout.tables[0].records;
    EXPECT_EQ(Read32(built.data, records[0].headerPos), 77u);
    EXPECT_EQ(Read16(built.data, records[1].headerPos + 8), 0u);
    EXPECT_EQ(Read32(built.data, records[2].headerPos), 0xFFFFFFFFu);
}

TEST(RecordChain, NoteBodiesLieAtTheirOffsetFromTheLengthField) {
    const Column note{"N", ColumnType::Note};
    const auto built = rbmake::Build(rbtest::OneTable(
        {note, Column{"X", ColumnType::Text, 3}, note, note, note},
        {Record::Live({std::string("café"), std::string("ab"), std::string("second note"),
                       std::string(""), rbmake::Null{}})}));
    const auto &record = built.layout.tables[0].records[0];
    // The é becomes the single byte 0x82, so the first length is 4. A null note has a body of four
    // 0xFF bytes, which tells it from an empty note of length 0.
    const std::vector<std::string> bodies = {"caf\x82", "second note", "", "\xFF\xFF\xFF\xFF"};
    // The text of 3 characters lies at 4 and is padded to 4 bytes, so the next note cell is at 8
    // and the five cells end at 20.
    const uint32_t noteCells[] = {0, 8, 12, 16};
    ASSERT_EQ(record.notePos.size(), bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        const uint32_t cell = record.recordPos + noteCells[i];
        const uint32_t offset = Read16(built.data, cell);
        const uint32_t length = Read16(built.data, cell + 2);
        // The offset counts 2-byte units from the length field, which lies 2 bytes before the
        // record: the first body, at 20, has offset (20 + 2) / 2 = 11. Bodies can therefore start
        // only at even distances from the record.
        const uint32_t body = record.recordPos - 2 + 2 * offset;
        EXPECT_EQ(body, record.notePos[i]) << i;
        ASSERT_EQ(length, bodies[i].size()) << i;
        EXPECT_EQ(std::string(built.data.begin() + body, built.data.begin() + body + length),
                  bodies[i])
            << i;
    }
    EXPECT_EQ(record.notePos[0], record.recordPos + 20) << "the first body follows the cells";
    const uint32_t end = record.notePos[3] + 4;
    EXPECT_EQ(Read16(built.data, record.headerPos + 8), end - record.recordPos)
        << "the length counts cells and note bodies";
    EXPECT_EQ(built.data.size(), end);
}

TEST(RecordChain, TablesStartWhereTheirChainsStart) {
    rbmake::Database database;
    database.name = "chains";
    database.dataStart = 6;
    const rbmake::Table empty{.name = "EMPTY", .columns = {kInteger}};
    const rbmake::Table first{.name = "FIRST",
                              .columns = {kInteger},
                              .records = {Record::Dead(), Record::Live({int64_t{1}})}};
    rbmake::Table moved = first;
    moved.name = "MOVED";
    moved.firstRecordPos = 501;
    database.tables = {empty, first, moved};
    const auto built = rbmake::Build(database);
    const auto &tables = built.layout.tables;
    // FIRST's chain starts at its dead slot, right at dataStart, while EMPTY is given the live
    // record behind that slot.
    EXPECT_EQ(tables[1].firstRecordPos, 6u);
    EXPECT_EQ(tables[0].firstRecordPos, tables[1].records[1].headerPos)
        << "a table without slots points at the first live record";
    EXPECT_EQ(tables[2].firstRecordPos, 501u);
    for (const auto &table : tables)
        EXPECT_EQ(Read32(built.schema, table.entryPos + te::kFirstRecordPos), table.firstRecordPos);
}

TEST(RecordChain, RefusesBadShapes) {
    EXPECT_THROW(rbmake::Build(rbtest::OneTable({kInteger}, {Record::Live({})})),
                 rbmake::Error);
    auto odd = rbtest::OneTable({kInteger}, {Record::Live({int64_t{1}})});
    // Headers lie on even positions, so an odd start for the data is refused.
    odd.dataStart = 3;
    EXPECT_THROW(rbmake::Build(odd), rbmake::Error);
}

}  // namespace
