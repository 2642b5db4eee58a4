// Catalog walks over hostile counts: a table catalog of 65535 entries that are all system
// tables or passed over after the one user table, and a table declaring 32767 columns. Each
// costs schema reads and seeks bounded by what the filter can use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database_files.h"
#include "events.h"
#include "read_fuse.h"
#include "schema_layout.hpp"

namespace rbtest {
namespace {

using rbmake::ColumnType;

namespace hb = rbfilter::header_block;
namespace te = rbfilter::table_entry;

constexpr uint16_t kMaxTables = 65535;
// Beyond the catalog entries themselves: the header, the settings and some slack.
constexpr size_t kFixedSchemaCalls = 8;

void Put16(std::vector<uint8_t> &bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The schema with a new table catalog of 65535 entries appended: the one user table first,
// then entries of every system table name and entries marked as passed over, in turn.
std::vector<uint8_t> WithHugeCatalog(const rbmake::BuiltDatabase &built) {
    static const char *const kSystemNames[] = {"VIEWS   ", "SYSINFO ", "RULES   ", "SYSLO   "};
    std::vector<uint8_t> schema = built.schema;
    const size_t catalog = schema.size();
    const uint8_t *userEntry = built.schema.data() + built.layout.tables[0].entryPos;
    schema.insert(schema.end(), userEntry, userEntry + te::kSize);
    for (size_t i = 1; i < kMaxTables; ++i) {
        std::vector<uint8_t> entry(te::kSize, 0);
        if (i % 5 == 0) {
            std::memcpy(entry.data() + te::kName, "PASSED  ", te::kNameSize);
            Put16(entry, te::kRecordCount, te::kPassedOverCount);
        } else {
            std::memcpy(entry.data() + te::kName, kSystemNames[i % 4], te::kNameSize);
            Put16(entry, te::kRecordCount, 1);
        }
        schema.insert(schema.end(), entry.begin(), entry.end());
    }
    Put16(schema, hb::kTableCatalogStart, static_cast<uint16_t>(catalog + 1));
    Put16(schema, hb::kTableCount, kMaxTables);
    return schema;
}

TEST(CatalogBound, WalkOverTheLargestCatalogVisitsEachEntryOnce) {
    rbmake::BuiltDatabase built = rbmake::Build(
        OneTable({Col("N", ColumnType::Integer)}, {rbmake::Record::Live({int64_t{1}})}));
    ASSERT_LT(built.schema.size(), 65535u);
    built.schema = WithHugeCatalog(built);
    DatabaseFiles database(built);
    const size_t bound = kMaxTables + kFixedSchemaCalls;
    ArmReadFuse(database.files(), kSchemaPath, database.built().schema, 512 * 2 * bound);

    const std::vector<std::string> events = ReadEverything(database);
    EXPECT_EQ(SectionsIn(events).size(), 1u);
    EXPECT_EQ(RecordsIn(events).size(), 1u);
    EXPECT_EQ(std::count(events.begin(), events.end(), "abort 9"), 0);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "break 2 0");
    EXPECT_LE(database.SchemaCalls("seek") + database.SchemaCalls("seek64"), bound);
    EXPECT_LE(database.SchemaCalls("read"), bound);
}

// 32767 columns declared over a column catalog of 200 entries: the first 200 are kept, which
// costs one column block read per 28 of them, and the record is decoded with those 200.
TEST(CatalogBound, ColumnsDeclared32767KeepTheFirst200) {
    std::vector<rbmake::Column> columns = {Col("N", ColumnType::Integer), TextCol("T", 4)};
    std::vector<rbmake::Value> cells = {int64_t{1}, std::string("ab")};
    for (int i = 2; i < VW_MAX_COLUMNS; ++i) {
        columns.push_back(Col("C" + std::to_string(i), ColumnType::Integer));
        cells.emplace_back(int64_t{i});
    }
    rbmake::Database description = OneTable(columns, {rbmake::Record::Live(cells)});
    description.tables[0].columnCount = 32767;
    DatabaseFiles database(description);
    ArmReadFuse(database.files(), kSchemaPath, database.built().schema, 512 * 64);

    Stream stream(database.files(), kDataPath, StreamOptions{.readerCapacity = 1});
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    EXPECT_EQ(stream.data().section.columnCount, VW_MAX_COLUMNS);
    constexpr int kPerBlock = rbfilter::column_entry::kPerBlock;
    const size_t blocks = (VW_MAX_COLUMNS + kPerBlock - 1) / kPerBlock + 1;
    EXPECT_LE(database.SchemaCalls("read"), blocks + kFixedSchemaCalls);

    const std::vector<std::string> events = stream.ReadAll();
    EXPECT_EQ(stream.host().Fields().size(), size_t{VW_MAX_COLUMNS});
    const std::vector<RecordEvents> records = RecordsIn(events);
    ASSERT_EQ(records.size(), 1u);
    const std::vector<std::string> decoded = DecodeCells(records[0].cells);
    ASSERT_EQ(decoded.size(), size_t{VW_MAX_COLUMNS});
    EXPECT_EQ(decoded[0], "int 1");
    EXPECT_EQ(decoded[1], "text ab");
    EXPECT_EQ(decoded[VW_MAX_COLUMNS - 1], "int " + std::to_string(VW_MAX_COLUMNS - 1));
    EXPECT_EQ(events.back(), "break 2 0");
    EXPECT_LE(database.DataReadsAndSeeks(), 40u * VW_MAX_COLUMNS);
}

}  // namespace
}  // namespace rbtest
