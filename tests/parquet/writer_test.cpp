// The Parquet writer's own rules, below what the readers can see: the cuts of long text
// bounds at exactly the byte limit and at every UTF-8 length, the arguments it refuses, and
// its outputs (a file that takes its name only when committed, errors that name the file),
// and pages compressed by helping threads giving the bytes the writer alone gives.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rbparquet/writer.h"
#include "scratch_folder.h"
#include "statistics.h"

namespace {

using rbparquet::LowerBoundText;
using rbparquet::UpperBoundText;

// One text with the byte limit it is cut to and both bounds expected for it. The name is printed
// when a check fails, so a failing row of the table can be told from the others.
struct BoundCase {
    const char *name;
    std::string text;
    // Counted in bytes, not characters. It limits the prefix that is kept, not the upper bound:
    // U+007F grown to U+0080 takes two bytes, so a limit of 2 gives an upper bound of 3 bytes.
    size_t limit;
    std::string lower;
    // Empty when no character of the kept prefix can grow, so that no upper bound exists.
    std::optional<std::string> upper;
};

TEST(TextBounds, CutOnlyOutwardAtACharacterBoundary) {
    const std::string e = "\xC3\xA9";          // U+00E9, 2 bytes
    const std::string last = "\xF4\x8F\xBF\xBF";  // U+10FFFF, the last code point
    // "abcd" cut at 3 keeps "abc"; its last character then grows, giving "abd", which sorts after
    // every text starting with "abc". Where the last character is U+10FFFF it is dropped and the
    // one before it grows, so "a" followed by U+10FFFF becomes "b". A text within the limit is its
    // own bound on both sides.
    const BoundCase cases[] = {
        {"short enough: exact", "abc", 3, "abc", "abc"},
        {"one byte over", "abcd", 3, "abc", "abd"},
        {"a 2-byte character across the limit is left out", "a" + e + e, 2, "a", "b"},
        {"a 2-byte character ending at the limit is kept", "a" + e + "z", 3, "a" + e, "a\xC3\xAA"},
        {"U+007F grows into two bytes", "\x7F\x7Fzz", 2, "\x7F\x7F", "\x7F\xC2\x80"},
        {"U+D7FF skips the surrogates", "\xED\x9F\xBFzz", 3, "\xED\x9F\xBF", "\xEE\x80\x80"},
        {"U+10FFFF cannot grow: the one before it does", "a" + last + "z", 5, "a" + last, "b"},
        {"nothing that can grow: no upper bound", last + last + "z", 8, last + last, std::nullopt},
        {"a NUL byte is a character", std::string("a\0b", 3), 2, std::string("a\0", 2), "a\x01"},
    };
    for (const BoundCase &c : cases) {
        EXPECT_EQ(LowerBoundText(c.text, c.limit), c.lower) << c.name;
        EXPECT_EQ(UpperBoundText(c.text, c.limit), c.upper) << c.name;
        // Whatever the exact cut, the bounds must enclose the text. std::string compares bytes as
        // unsigned, which for UTF-8 is also the order of the code points.
        if (c.upper) {
            EXPECT_GE(*c.upper, c.text) << c.name;
        }
        EXPECT_LE(c.lower, c.text) << c.name;
    }
}

rbhost::TableInfo OneColumn() {
    rbhost::TableInfo table;
    table.name = "T";
    table.columns.push_back({"N", rbhost::ColumnType::Integer, 4, {}});
    return table;
}

class Discard final : public rbparquet::Output {
public:
    void Write(std::string_view) override {}
};

TEST(TableWriter, RefusesWhatAFileCannotHold) {
    Discard out;
    rbhost::TableInfo none = OneColumn();
    none.columns.clear();
    EXPECT_FALSE(rbparquet::CanWrite(none));
    EXPECT_THROW(rbparquet::TableWriter(out, none, {}), std::invalid_argument);
    const rbhost::TableInfo table = OneColumn();
    // Each case spoils one option and leaves the others at their defaults, with a table that is
    // otherwise accepted, so the exception can only come from that option.
    struct OptionCase {
        const char *name;
        rbparquet::WriterOptions options;
    } cases[] = {{"no rows a row group", {}}, {"19 decimals", {}}, {"-1 decimals", {}}};
    cases[0].options.rowGroupRows = 0;
    cases[1].options.currencyDecimals = 19;
    cases[2].options.currencyDecimals = -1;
    for (const OptionCase &c : cases)
        EXPECT_THROW(rbparquet::TableWriter(out, table, c.options), std::invalid_argument) << c.name;
    rbparquet::TableWriter writer(out, table, {});
    // Two columns against the table's one. They hold no values or nulls although the batch claims
    // a row, so the count has to be compared before any value is read.
    rbhost::RowBatch twoColumns;
    twoColumns.rows = 1;
    twoColumns.columns.resize(2);
    EXPECT_THROW(writer.Rows(twoColumns), std::invalid_argument);
}

TEST(TableWriter, ACompressionIsKnownByItsName) {
    for (rbparquet::Compression each :
         {rbparquet::Compression::kNone, rbparquet::Compression::kSnappy,
          rbparquet::Compression::kZstd}) {
        rbparquet::Compression parsed{};
        ASSERT_TRUE(rbparquet::ParseCompression(rbparquet::CompressionName(each), parsed));
        EXPECT_EQ(parsed, each);
    }
    // Names outside the three are refused, and so is a known one in capitals: the match is
    // case-sensitive.
    rbparquet::Compression parsed{};
    EXPECT_FALSE(rbparquet::ParseCompression("gzip", parsed));
    EXPECT_FALSE(rbparquet::ParseCompression("ZSTD", parsed));
}

// Appends a copy of each piece, so the views passed to Write need not outlive the call.
class Collect final : public rbparquet::Output {
public:
    void Write(std::string_view bytes) override { written.append(bytes); }
    std::string written;
};

// A batch of an integer and a text column, every seventh row null and texts that repeat
// now and then, so that the chunks have dictionary and plain pages.
rbhost::RowBatch IntegersAndTexts(size_t rows) {
    rbhost::RowBatch batch;
    batch.rows = rows;
    batch.columns.resize(2);
    rbhost::ColumnValues &numbers = batch.columns[0];
    rbhost::ColumnValues &texts = batch.columns[1];
    numbers.type = rbhost::ColumnType::Integer;
    texts.type = rbhost::ColumnType::Text;
    // Offsets have one entry more than there are rows: the text of a row runs from offsets[row] to
    // offsets[row + 1].
    texts.offsets.push_back(0);
    for (size_t row = 0; row < rows; ++row) {
        // Rows 3, 10, 17 and so on. A null row still gets a number and a text below, which keeps
        // every vector aligned by row.
        const bool null = row % 7 == 3;
        numbers.nulls.push_back(null);
        texts.nulls.push_back(null);
        // The cast keeps the low 32 bits. The multiplier is odd, so no two rows share a number:
        // row 1 gives -1640531535.
        numbers.integers.push_back(static_cast<int32_t>(row * 2654435761u));
        // Multiples of 5 share ten texts: row 55 gives "text 5" again, while row 56 gives "text
        // 56".
        const std::string text = "text " + std::to_string(row % 5 == 0 ? row % 50 : row);
        std::memcpy(texts.text.Room(text.size()), text.data(), text.size());
        texts.text.Commit(text.size());
        texts.offsets.push_back(static_cast<uint32_t>(texts.text.size()));
    }
    return batch;
}

// The file of IntegersAndTexts(rows), in row groups of `rowGroupRows`, with `helping`
// threads compressing pages through the writer's helpers (none: the writer alone).
std::string WrittenWith(rbparquet::Compression compression, size_t helping) {
    rbhost::TableInfo table;
    table.name = "T";
    table.columns.push_back({"N", rbhost::ColumnType::Integer, 4, {}});
    table.columns.push_back({"S", rbhost::ColumnType::Text, 20, {}});
    // Declared before the threads, so it is destroyed after they have been joined.
    rbparquet::CompressionHelpers helpers;
    rbparquet::WriterOptions options;
    options.compression = compression;
    // The four batches below make 200,000 rows, and 70,000 is no multiple of 50,000, so the limit
    // is reached in the middle of a batch.
    options.rowGroupRows = 70'000;
    options.dictionaryBytes = 256 << 10;
    if (helping > 0) options.helpers = &helpers;
    std::vector<std::jthread> threads;
    for (size_t each = 0; each < helping; ++each) threads.emplace_back([&] { helpers.Help(); });
    Collect out;
    {
        rbparquet::TableWriter writer(out, table, options);
        const rbhost::RowBatch batch = IntegersAndTexts(50'000);
        for (int repeat = 0; repeat < 4; ++repeat) writer.Rows(batch);
        writer.Finish({}, "T2.RBF");
    }
    // The jthreads are joined when the function returns, so each Help call must end by then or the
    // return would hang. The writer is already finished and destroyed here.
    helpers.Release();
    return out.written;
}

TEST(TableWriter, PagesCompressedByHelpersGiveTheBytesOfTheWriterAlone) {
    for (rbparquet::Compression compression :
         {rbparquet::Compression::kNone, rbparquet::Compression::kSnappy,
          rbparquet::Compression::kZstd}) {
        const std::string alone = WrittenWith(compression, 0);
        // Keeps the comparison from passing on empty or tiny files.
        ASSERT_GT(alone.size(), size_t{200'000}) << "pages of 200,000 rows";
        // EXPECT_TRUE on the comparison keeps a failure from printing two whole files.
        for (size_t helping : {1, 3})
            EXPECT_TRUE(WrittenWith(compression, helping) == alone)
                << rbparquet::CompressionName(compression) << " with " << helping << " helping";
    }
}

TEST(FileOutput, TakesItsNameOnlyWhenCommitted) {
    const rbtest::ScratchFolder folder("rbparquet-output");
    const std::string path = (folder.path() / "t.parquet").string();
    {
        // Destroyed at the end of this block without Commit, which must leave neither the named
        // file nor a temporary one.
        rbparquet::FileOutput uncommitted(path);
        uncommitted.Write("PAR1");
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "nothing left behind";
    {
        rbparquet::FileOutput output(path);
        output.Write("PAR1");
        output.Commit();
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "PAR1");
    // The mode a file made by open(2) gets: 0666 less the umask.
    const mode_t mask = umask(0);
    // The umask can be read only by setting it, so the old one is put back at once. With 022 the
    // expected mode is 0644.
    umask(mask);
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              static_cast<std::filesystem::perms>(0666 & ~mask));
    // Only the committed file remains, with no temporary one beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(FileOutput, FailuresNameTheFileAndTheError) {
    const rbtest::ScratchFolder folder("rbparquet-output");
    const std::string missing = (folder.path() / "no" / "t.parquet").string();
    try {
        // The constructor itself must throw, before anything is written.
        rbparquet::FileOutput output(missing);
        FAIL() << "a file in a missing folder";
    } catch (const rbparquet::WriteError &error) {
        EXPECT_EQ(error.systemError(), ENOENT);
        EXPECT_EQ(error.path(), missing);
        EXPECT_NE(std::string(error.what()).find(missing + ": cannot write: "), std::string::npos);
    }
    // On Linux this device opens normally and fails every write with ENOSPC, so the error comes
    // from Write and not from opening.
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    rbparquet::DescriptorOutput full(fd, "/dev/full");
    try {
        full.Write("PAR1");
        FAIL() << "a full device";
    } catch (const rbparquet::WriteError &error) {
        EXPECT_EQ(error.systemError(), ENOSPC);
        EXPECT_EQ(error.path(), "/dev/full");
    }
    close(fd);
}

}  // namespace
