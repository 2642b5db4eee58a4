// The benchmark generator: the same options give the same bytes, a different seed gives
// different ones, records are split into tables, and every table's chain holds its records.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fixture.h"
#include "rbfilter/schema_layout.hpp"
#include "scratch_folder.h"

namespace {

using rbmake_test::Read16;
using rbmake_test::Read32;
namespace hb = rbfilter::header_block;
namespace te = rbfilter::table_entry;

// Stream buffer iterators keep whitespace bytes that formatted reading would skip. A file that
// cannot be opened gives an empty vector, which the size checks in GenerateInto then report.
std::vector<uint8_t> ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Files {
    std::vector<uint8_t> schema, data;
};

std::string ShapeName(const testing::TestParamInfo<rbmake::Shape> &param) {
    // Indexed by the enumerator's value, so the order must match that of rbmake::Shape.
    constexpr const char *kNames[] = {"numeric", "text", "mixed"};
    return kNames[static_cast<int>(param.param)];
}

// Each case writes into a folder of its own: CTest runs the cases of one program at once.
class Generator : public testing::TestWithParam<rbmake::Shape> {
protected:
    // Writes the generator's files into the folder `name` and reads them back.
    Files GenerateInto(const std::string &name, const rbmake::GenerateOptions &options) const {
        const auto dir = scratch_.path() / name;
        const auto summary = rbmake::Generate(options, dir);
        Files files{ReadFile(dir / rbmake::SchemaFileName(options.name)),
                    ReadFile(dir / rbmake::DataFileName(options.name))};
        EXPECT_EQ(summary.schemaBytes, files.schema.size());
        EXPECT_EQ(summary.dataBytes, files.data.size());
        return files;
    }

private:
    rbtest::ScratchFolder scratch_{"rbmake-generator"};
};

TEST_P(Generator, SameSeedSameBytes) {
    // 300 records at 128 per table make three tables of 128, 128 and 44, so the comparison covers
    // a partly filled one.
    const rbmake::GenerateOptions options{GetParam(), 300, 128, 42, "bench"};
    const Files first = GenerateInto("first", options);
    const Files again = GenerateInto("again", options);
    EXPECT_EQ(first.schema, again.schema);
    EXPECT_EQ(first.data, again.data);
    rbmake::GenerateOptions reseeded = options;
    reseeded.seed = 43;
    // Only the data is compared, as the seed is not required to change the schema.
    EXPECT_NE(GenerateInto("reseeded", reseeded).data, first.data);
}

// Follows each table's chain from its catalog entry: `recordCount` live headers in a row,
// each linking to the next, the last one to 0, together covering the whole data file.
TEST_P(Generator, ChainsHoldEveryRecord) {
    const Files files = GenerateInto("chains", {GetParam(), 250, 100, 7, "bench"});
    const auto &schema = files.schema;
    ASSERT_EQ(Read16(schema, hb::kTableCount), 3u);
    const uint32_t catalog = Read16(schema, hb::kTableCatalogStart) - 1;
    const uint32_t expectedCounts[] = {100, 100, 50};
    uint32_t position = 0;
    for (uint32_t t = 0; t < 3; ++t) {
        const uint32_t entry = catalog + te::kSize * t;
        ASSERT_EQ(Read16(schema, entry + te::kRecordCount), expectedCounts[t]);
        ASSERT_EQ(Read32(schema, entry + te::kFirstRecordPos), position) << "table " << t;
        for (uint32_t r = 0; r < expectedCounts[t]; ++r) {
            const uint32_t link = Read32(files.data, position);
            const auto length = static_cast<int16_t>(Read16(files.data, position + 8));
            ASSERT_GE(length, 1) << "table " << t << " record " << r;
            const uint32_t next = position + 10 + static_cast<uint32_t>(length);
            const uint32_t paddedNext = next + next % 2;
            ASSERT_EQ(link, r + 1 == expectedCounts[t] ? 0 : paddedNext);
            ASSERT_EQ(Read32(files.data, position + 10), t * 100 + r + 1) << "the ID column";
            position = paddedNext;
        }
    }
    EXPECT_EQ(position, files.data.size());
}

INSTANTIATE_TEST_SUITE_P(Shapes, Generator,
                         testing::Values(rbmake::Shape::Numeric, rbmake::Shape::Text,
                                         rbmake::Shape::Mixed),
                         ShapeName);

TEST(GeneratorOptions, RefusesImpossibleTables) {
    const rbtest::ScratchFolder scratch("rbmake-generator");
    const auto dir = scratch.path() / "refused";
    EXPECT_THROW(rbmake::Generate({rbmake::Shape::Numeric, 10, 65535, 1, "b"}, dir), rbmake::Error);
    EXPECT_THROW(rbmake::Generate({rbmake::Shape::Numeric, 0, 100, 1, "b"}, dir), rbmake::Error);
    EXPECT_THROW(rbmake::Generate({rbmake::Shape::Numeric, 5000, 1, 1, "b"}, dir), rbmake::Error)
        << "5000 tables do not fit the catalog's first 64 KiB";
}

}  // namespace
