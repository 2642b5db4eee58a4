// JSON and JSON Lines from batches: which values are numbers and which strings, nulls,
// string escapes in values and keys, and how several tables share one output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "writer_fixture.h"

namespace rbdump::writer_test {
namespace {

// Numbers and currency bare, ISO dates and times as strings.
const std::string kFirstObject =
    "{\"I\":42,\"R\":0.1,\"D\":-2.5,\"DT\":\"2000-01-01\",\"TM\":\"01:01:01\",\"C\":19.99,"
    "\"S\":\"it's\",\"N\":\"two words\"}";
// A null keeps its key and gets a bare null, so it stays apart from the empty texts that the last
// object writes as "".
const std::string kNullObject =
    "{\"I\":null,\"R\":null,\"D\":null,\"DT\":null,\"TM\":null,\"C\":null,\"S\":null,"
    "\"N\":null}";
// The real 1.0 keeps its fraction, so it doesn't read as an integer like the -7 beside it, and the
// amount -0.05 keeps the zero before its point, without which it would be no JSON number.
const std::string kLastObject =
    "{\"I\":-7,\"R\":1.0,\"D\":1e+30,\"DT\":\"2000-02-01\",\"TM\":\"00:00:00\","
    "\"C\":-0.05,\"S\":\"\",\"N\":\"\"}";

TEST(JsonWriter, WritesOneTableAsAnArrayOfObjects) {
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kJson, {EveryType()}).bytes,
              "[\n" + kFirstObject + ",\n" + kNullObject + ",\n" + kLastObject + "\n]\n");
}

TEST(JsonLinesWriter, WritesOneObjectALine) {
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kJsonLines, {EveryType()}).bytes,
              kFirstObject + "\n" + kNullObject + "\n" + kLastObject + "\n");
}

// The same column type that gives quoted text by default must give an unquoted number here, so the
// quoting follows the date style and not the column type alone.
TEST(JsonWriter, WritesRawDatesAsNumbers) {
    ValueOptions raw;
    raw.dates = DateStyle::kRaw;
    WriterRun run;
    EXPECT_EQ(
        run.Write(Format::kJson,
                  {{Table("T", {Col("DT", ColumnType::Date)}), {{int32_t{2451545}}}}}, {}, raw)
            .bytes,
        "[\n{\"DT\":2451545}\n]\n");
}

// Both dates go through one option, yet A comes out with points and a four-digit year and B with
// slashes and two digits: the layout is looked up per column.
TEST(JsonWriter, WritesPictureDatesAsStringsEachUnderItsColumnsPicture) {
    ValueOptions pictures;
    pictures.dates = DateStyle::kPicture;
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kJsonLines, {PictureDates()}, {}, pictures).bytes,
              "{\"A\":\"01.02.2000\",\"B\":\"02/01/00\"}\n");
}

TEST(JsonWriter, WritesNanAndInfinitiesAsNullsAndNotesTheFirst) {
    // JSON has no spelling for NaN or infinity. The infinity stands in the first row under D and
    // the NaN in the second under R, so "first" is settled by row order: T.D is noted, although R
    // is the earlier column. The -0.0 is finite and must keep its sign.
    const TestTable table{Table("T", {Col("R", ColumnType::Real), Col("D", ColumnType::Double)}),
                          {{1.5f, std::numeric_limits<double>::infinity()},
                           {std::numeric_limits<float>::quiet_NaN(), -0.0}}};
    WriterRun run;
    const Output output = run.Write(Format::kJsonLines, {table});
    EXPECT_EQ(output.bytes, "{\"R\":1.5,\"D\":null}\n{\"R\":null,\"D\":-0.0}\n");
    EXPECT_EQ(output.notes.nonFinite, "T.D");
}

struct EscapeCase {
    const char *what;
    std::string text;
    std::string json;
};

// The expected texts include their own surrounding quotes. A NUL is added as std::string(1, '\0')
// because a string built from a plain literal would end at it. The "\x1f" is a literal of its own
// because a hex escape in C++ takes in all hex digits that follow, here the 0123 of the next text.
const EscapeCase kEscapeCases[] = {
    {"a quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
    {"a backslash", "a\\b", "\"a\\\\b\""},
    {"line breaks and a tab", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
    {"backspace and form feed", "\b\f", "\"\\b\\f\""},
    {"other control characters in hex", std::string("\x01\x1f", 2) + std::string(1, '\0'),
     "\"\\u0001\\u001f\\u0000\""},
    {"a slash and DEL as they are", "/\x7f", "\"/\x7f\""},
    {"UTF-8 as it is", "\xE2\x82\xAC", "\"\xE2\x82\xAC\""},
    // Texts of sixteen bytes and more are scanned sixteen at a time, the last sixteen
    // overlapping those before: each escape is found wherever it falls.
    {"sixteen plain bytes", "0123456789abcdef", "\"0123456789abcdef\""},
    {"seventeen plain bytes, space and 0x7f", "0123456789 abcd\x7f!",
     "\"0123456789 abcd\x7f!\""},
    {"a quote as the sixteenth byte", "0123456789abcde\"", "\"0123456789abcde\\\"\""},
    {"a backslash as the seventeenth byte", "0123456789abcdef\\x", "\"0123456789abcdef\\\\x\""},
    {"a tab as the last of 31 bytes", "0123456789abcdef0123456789abcd\t",
     "\"0123456789abcdef0123456789abcd\\t\""},
    {"control characters at the start and in the middle of a long text",
     std::string("\x1f") + "0123456789abcdef" + std::string(1, '\0') + "xyz",
     "\"\\u001f0123456789abcdef\\u0000xyz\""},
    {"long UTF-8, whose bytes from 0x80 are no control characters",
     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x82\xAC\xFF",
     "\"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x82\xAC\xFF\""},
};

TEST(JsonWriter, EscapesQuotesBackslashesAndControlCharactersOnly) {
    for (const EscapeCase &c : kEscapeCases) {
        WriterRun run;
        // Only the key and the braces are added to the expected text here, and the case's
        // description is printed when the comparison fails.
        EXPECT_EQ(
            run.Write(Format::kJsonLines, {{Table("T", {Col("S", ColumnType::Text)}), {{c.text}}}})
                .bytes,
            "{\"S\":" + c.json + "}\n")
            << c.what;
    }
}

TEST(JsonWriter, EscapesKeysAndTableNamesAsStrings) {
    const TestTable table{
        Table("a\"b", {Col("c\\d", ColumnType::Integer), Col("e\nf", ColumnType::Integer)}),
        {{int32_t{1}, int32_t{2}}}};
    // This table has no records and so adds no line, but its presence makes the output one of
    // several tables. That is what brings the first table's name, and the quote in it, into the
    // line.
    const TestTable other{Table("U", {Col("I", ColumnType::Integer)}), {}};
    WriterRun run;
    // With a single table the name a"b appears nowhere, so this call checks the escaped keys
    // alone.
    EXPECT_EQ(run.Write(Format::kJsonLines, {table}).bytes, "{\"c\\\\d\":1,\"e\\nf\":2}\n");
    EXPECT_EQ(run.Write(Format::kJsonLines, {table, other}).bytes,
              "{\"table\":\"a\\\"b\",\"row\":{\"c\\\\d\":1,\"e\\nf\":2}}\n");
}

TEST(JsonWriter, KeysSeveralTablesByNameAndWritesEmptyOnesAsEmptyArrays) {
    const TestTable first{Table("T", {Col("I", ColumnType::Integer)}),
                          {{int32_t{1}}, {int32_t{2}}}};
    const TestTable empty{Table("U", {Col("S", ColumnType::Text)}), {}};
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kJson, {first, empty}).bytes,
              "{\n\"T\": [\n{\"I\":1},\n{\"I\":2}\n],\n\"U\": [\n]\n}\n");
    // The outer object depends on the number of tables, not of records: the same empty table that
    // was "U": [ ] beside another is a bare array when it is alone.
    EXPECT_EQ(run.Write(Format::kJson, {empty}).bytes, "[\n]\n");
}

TEST(JsonLinesWriter, NamesEachLinesTableWhenSeveralShareTheOutput) {
    const TestTable first{Table("T", {Col("I", ColumnType::Integer)}), {{int32_t{1}}}};
    const TestTable second{Table("U", {Col("S", ColumnType::Text)}), {{std::string("x")}}};
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kJsonLines, {first, second}).bytes,
              "{\"table\":\"T\",\"row\":{\"I\":1}}\n{\"table\":\"U\",\"row\":{\"S\":\"x\"}}\n");
}

TEST(JsonWriter, WritesARecordOfATableWithoutColumnsAsAnEmptyObject) {
    // The two rows hold no values at all, so the number of objects can come only from the number
    // of records, never from counting values or columns.
    const TestTable table{Table("T", {}), std::vector<Row>(2)};
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kJson, {table}).bytes, "[\n{},\n{}\n]\n");
    EXPECT_EQ(run.Write(Format::kJsonLines, {table}).bytes, "{}\n{}\n");
}

TEST(JsonWriter, WritesRowsOfEveryBatchInOrder) {
    std::vector<Row> rows;
    std::string expected;
    for (int32_t i = 0; i < 7; ++i) {
        rows.push_back({i});
        // The first row opens the array and each later one brings the comma before it. The
        // expected text thus has one bracket and an unbroken run of commas, so a writer that
        // started afresh with each batch would fail. The std::string in the middle is needed
        // because two character pointers can't be added.
        expected += (i == 0 ? "[\n" : ",\n") + std::string("{\"I\":") + std::to_string(i) + "}";
    }
    WriterRun run;
    EXPECT_EQ(
        run.Write(Format::kJson, {{Table("T", {Col("I", ColumnType::Integer)}), rows}}, {}, {}, 2)
            .bytes,
        expected + "\n]\n");
}

}  // namespace
}  // namespace rbdump::writer_test
