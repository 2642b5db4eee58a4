// Text and note cells: the trimming of each piece by its rule, the cutting into pieces of at
// most 128 bytes, null texts and empty notes, and notes whose bytes are not read at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "cell_fixture.h"
#include "cells/decoders.h"
#include "format.h"

namespace rbtest {
namespace {

using rbfilter::TrimRule;
using ::testing::ElementsAreArray;

std::string Piece(const char *label, const std::string &text, int more) {
    return std::string(label) + " " + Quote(text.data(), text.size()) + " " +
           std::to_string(text.size()) + " " + std::to_string(more);
}
std::string First(const std::string &text, int more = 0) { return Piece("text", text, more); }
std::string More(const std::string &text, int more = 0) { return Piece("more", text, more); }

std::string Letters(size_t count, char from = 'a') {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += static_cast<char>(from + i % 26);
    return text;
}
std::string Blanks(size_t count) { return std::string(count, ' '); }

// ---- Trimming one piece --------------------------------------------------------------

struct TrimCase {
    const char *label;
    std::string piece;
    uint32_t text;
    uint32_t note;
};

const TrimCase kTrimCases[] = {
    {"one byte", "A", 1, 1},
    {"one blank", " ", 1, 1},
    {"two blanks are never trimmed", "  ", 2, 2},
    {"two letters and two blanks", "AB  ", 2, 3},
    {"one trailing blank stays", "ABC ", 4, 4},
    {"four letters and two blanks", "ABCD  ", 4, 5},
    {"four blanks: byte 0 is never tested", "    ", 1, 2},
    {"letter and two blanks", "A  ", 1, 2},
    {"blanks inside stay", "A  B  ", 4, 5},
    {"no blank", "ABCDEF", 6, 6},
    {"127 bytes, 27 blanks", Letters(100) + Blanks(27), 100, 101},
    {"128 bytes keep one blank", Letters(100) + Blanks(28), 101, 101},
    {"128 bytes, two blanks", Letters(126) + Blanks(2), 127, 127},
    {"128 bytes, one blank", Letters(127) + Blanks(1), 128, 128},
    {"128 blanks", Blanks(128), 2, 2},
};

class TrimmedLength : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimmedLength, TextAndNoteRules) {
    const TrimCase &c = GetParam();
    const auto size = static_cast<uint32_t>(c.piece.size());
    EXPECT_EQ(rbfilter::TrimmedLength(c.piece.data(), size, TrimRule::Text), c.text) << c.label;
    EXPECT_EQ(rbfilter::TrimmedLength(c.piece.data(), size, TrimRule::Note), c.note) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Pieces, TrimmedLength, ::testing::ValuesIn(kTrimCases));

// Every piece size and every place of the last byte that is not a blank (byte 0 counts as
// such whatever it holds): one trailing blank or none keeps the piece whole; more are cut
// to none (text) or one (note, and a text piece of 128 bytes).
TEST(TrimmedLengthEverywhere, DependsOnlyOnTheLastNonBlank) {
    for (uint32_t size = 3; size <= 128; ++size) {
        for (uint32_t last = 0; last < size; ++last) {
            for (const char first : {'x', ' '}) {
                std::string piece(size, ' ');
                for (uint32_t i = 1; i <= last; i += 2) piece[i] = 'x';
                piece[last] = 'x';
                piece[0] = first;
                const bool whole = last >= size - 2;
                const uint32_t text = whole ? size : last + (size == 128 ? 2 : 1);
                const uint32_t note = whole ? size : last + 2;
                ASSERT_EQ(rbfilter::TrimmedLength(piece.data(), size, TrimRule::Text), text)
                    << Quote(piece.data(), size);
                ASSERT_EQ(rbfilter::TrimmedLength(piece.data(), size, TrimRule::Note), note)
                    << Quote(piece.data(), size);
            }
        }
    }
}

// ---- Text cells -------------------------------------------------------------------------

struct TextCase {
    const char *label;
    int16_t length;     // the catalog's text length; the cell takes it made even, at least 4
    std::string bytes;  // the stored cell
    std::vector<std::string> events;
    int16_t putBackWidth = 0;  // nonzero: the width a section block put back gives the column
};

// Puts back the section block with the first column's width changed, as a host may.
BeforeSection WidthPutBack(int16_t width) {
    return [width](Stream &stream) {
        VwSectionData block{};
        VwGetSectionData(&block, stream.instance());
        block.columns[0].width = width;
        VwSetSectionData(&block, stream.instance());
    };
}

const std::string kNull = "\xFF\xFF";

const TextCase kTextCases[] = {
    {"width 2 takes 4 bytes", 2, "AB  ", {First("AB")}},
    {"length 3 takes 4 bytes", 3, "ABC ", {First("ABC ")}},
    {"width 4, one trailing blank", 4, "ABC ", {First("ABC ")}},
    {"width 6, two trailing blanks", 6, "ABCD  ", {First("ABCD")}},
    {"width 4 of blanks", 4, "    ", {First(" ")}},
    {"width 4 null", 4, kNull + "AB", {"text null"}},
    {"width 4, FF then a letter", 4, "\xFF" "A  ", {First("\xFF" "A")}},
    {"width 4, a letter then FF", 4, "A\xFF\xFF ", {First("A\xFF\xFF ")}},
    {"length 11 takes 12 bytes", 11, "HELLO WORLD ", {First("HELLO WORLD ")}},
    {"width 128, 28 blanks keep one", 128, Letters(100) + Blanks(28), {First(Letters(100) + " ")}},
    {"width 128, two blanks", 128, Letters(126) + Blanks(2), {First(Letters(126) + " ")}},
    {"width 129", 129, Letters(129), {First(Letters(128), 1), More(Letters(129).substr(128))}, 129},
    {"length 129 takes 130 bytes", 129, Letters(129) + " ",
     {First(Letters(128), 1), More(Letters(129).substr(128) + " ")}},
    {"width 160 with a blank run at the boundary", 160,
     Letters(120) + Blanks(10) + Letters(20, 'A') + Blanks(10),
     {First(Letters(120) + " ", 1), More(Blanks(2) + Letters(20, 'A'))}},
    {"width 160 null", 160, kNull + Letters(158), {"text null"}},
    {"width 268", 268, Letters(268),
     {First(Letters(128), 1), More(Letters(256).substr(128), 1), More(Letters(268).substr(256))}},
};

class TextCell : public ::testing::TestWithParam<std::tuple<TextCase, uint32_t>> {};

TEST_P(TextCell, PiecesAreTrimmedAndTheNextCellFollows) {
    const auto &[c, capacity] = GetParam();
    std::vector<std::string> expected = c.events;
    expected.push_back(kSentinelEvent);
    const std::vector<std::string> cells =
        CellThenSentinel(TextCol("T", c.length), rbmake::Raw{{c.bytes.begin(), c.bytes.end()}},
                         capacity, c.putBackWidth != 0 ? WidthPutBack(c.putBackWidth) : nullptr);
    EXPECT_THAT(cells, ElementsAreArray(expected)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Widths, TextCell,
                         ::testing::Combine(::testing::ValuesIn(kTextCases),
                                            ::testing::ValuesIn(kReaderCapacities)));

// ---- Note cells -------------------------------------------------------------------------

struct NoteCase {
    const char *label;
    rbmake::Value value;  // a string, Null (stored as FF FF FF FF), or a raw note cell
    std::vector<std::string> events;
};

// A raw note cell of this length whose offset points far past the end of the data.
rbmake::Value NoteOfLength(uint16_t length) {
    return rbmake::Raw{{0xFF, 0xFF, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)}};
}

const NoteCase kNoteCases[] = {
    {"13 bytes ending in two blanks", std::string("ABCDEFGHIJK  "), {First("ABCDEFGHIJK ")}},
    {"12 bytes ending in one blank", std::string("ABCDEFGHIJK "), {First("ABCDEFGHIJK ")}},
    {"4 bytes are delivered whole", std::string("AB  "), {First("AB  ")}},
    {"4 bytes beginning with FF are empty", rbmake::Null{}, {First("")}},
    {"length 0 is empty", std::string(""), {First("")}},
    {"153 bytes", Letters(100) + Blanks(30) + Letters(20, 'A') + Blanks(3),
     {First(Letters(100) + " ", 1), More(Blanks(2) + Letters(20, 'A') + " ")}},
    {"300 bytes", Letters(300), {First(Letters(128), 1), More(Letters(256).substr(128), 1),
                                 More(Letters(300).substr(256))}},
};

class NoteCell : public ::testing::TestWithParam<std::tuple<NoteCase, uint32_t>> {};

TEST_P(NoteCell, PiecesAreTrimmedAndTheReaderComesBack) {
    const auto &[c, capacity] = GetParam();
    std::vector<std::string> expected = c.events;
    expected.push_back(kSentinelEvent);
    EXPECT_THAT(CellThenSentinel(Col("N", rbmake::ColumnType::Note), c.value, capacity),
                ElementsAreArray(expected))
        << c.label;
}

INSTANTIATE_TEST_SUITE_P(Lengths, NoteCell,
                         ::testing::Combine(::testing::ValuesIn(kNoteCases),
                                            ::testing::ValuesIn(kReaderCapacities)));

// Lengths of 0 and from 32768 up give an empty note without a byte read at the offset,
// which here lies far past the end of the data file.
class EmptyNoteLength : public ::testing::TestWithParam<uint16_t> {};

TEST_P(EmptyNoteLength, NothingIsReadAtTheOffset) {
    DatabaseFiles database(OneTable(
        {Col("N", rbmake::ColumnType::Note), Col("SENTINEL", rbmake::ColumnType::Integer)},
        {rbmake::Record::Live({NoteOfLength(GetParam()), kSentinel})}));
    const std::vector<RecordEvents> records = RecordsIn(ReadEverything(database, 1));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_THAT(records[0].cells, ElementsAreArray({First(""), std::string(kSentinelEvent)}));
    for (const std::string &call : database.files().LogOn(kDataPath))
        EXPECT_FALSE(call.rfind("read(", 0) == 0 && call.find("=0:0") != std::string::npos)
            << "a read past the end of the data: " << call;
}

INSTANTIATE_TEST_SUITE_P(Lengths, EmptyNoteLength,
                         ::testing::Values(uint16_t{0}, uint16_t{0x8000}, uint16_t{0x8001},
                                           uint16_t{0xFFFF}));

// ---- Cells cut off by the end of the data file -----------------------------------------

TEST(TextCutOff, BytesPastTheEndReadAsFF) {
    EXPECT_THAT(CutOffCell(TextCol("T", 6), "41 42 43 44 45 46", 3),
                ElementsAreArray({First("ABC\xFF\xFF\xFF")}));
    EXPECT_THAT(CutOffCell(TextCol("T", 160), "41 42", 0), ElementsAreArray({"text null"}));
}

TEST(NoteCutOff, BytesPastTheEndReadAsFF) {
    const rbmake::Value farNote = rbmake::Raw{{0xFF, 0xFF, 6, 0}};
    EXPECT_THAT(CellThenSentinel(Col("N", rbmake::ColumnType::Note), farNote, 0),
                ElementsAreArray({First("\xFF\xFF\xFF\xFF\xFF\xFF"), std::string(kSentinelEvent)}));
    const rbmake::Value farShortNote = rbmake::Raw{{0xFF, 0xFF, 4, 0}};
    EXPECT_THAT(CellThenSentinel(Col("N", rbmake::ColumnType::Note), farShortNote, 0),
                ElementsAreArray({First(""), std::string(kSentinelEvent)}));
}

// A note cell whose own four bytes are cut off still delivers one text.
TEST(NoteCutOff, CellCutOffDeliversOneText) {
    for (size_t kept = 0; kept < 4; ++kept) {
        const std::vector<std::string> cells =
            CutOffCell(Col("N", rbmake::ColumnType::Note), "00 00 05 00", kept);
        ASSERT_FALSE(cells.empty()) << kept;
        EXPECT_EQ(cells[0].rfind("text ", 0), 0u) << kept;
        EXPECT_EQ(DecodeCells(cells).size(), 1u) << kept;
    }
}

}  // namespace
}  // namespace rbtest
