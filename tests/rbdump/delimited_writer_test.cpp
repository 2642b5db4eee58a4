// CSV and TSV from batches: each type's text form, nulls apart from empty texts, quoting
// and escaping, the null text and the options that change them.
#include <gtest/gtest.h>

#include "writer_fixture.h"

namespace rbdump::writer_test {
namespace {

// The middle row is null in all eight columns, so it is written as seven bare commas. The last row
// ends in two empty texts, written as "", which a reader can tell from the nulls above them. 1e+30
// shows that a value in exponent form gets no point added, and each record ends in CR LF.
TEST(CsvWriter, WritesEveryTypeAndKeepsNullsApartFromEmptyTexts) {
    WriterRun run;
    // A whole real or double keeps a point (1.0); a null is nothing, an empty text "".
    EXPECT_EQ(run.Write(Format::kCsv, {EveryType()}).bytes,
              "I,R,D,DT,TM,C,S,N\r\n"
              "42,0.1,-2.5,2000-01-01,01:01:01,19.99,it's,two words\r\n"
              ",,,,,,,\r\n"
              "-7,1.0,1e+30,2000-02-01,00:00:00,-0.05,\"\",\"\"\r\n");
}

// The mirror of the CSV case on the same rows: here a null has a mark, \N, and an empty text is
// nothing, so the last record ends in two bare tabs. Records end in LF alone.
TEST(TsvWriter, WritesEveryTypeWithPostgresNulls) {
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kTsv, {EveryType()}).bytes,
              "I\tR\tD\tDT\tTM\tC\tS\tN\n"
              "42\t0.1\t-2.5\t2000-01-01\t01:01:01\t19.99\tit's\ttwo words\n"
              "\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\n"
              "-7\t1.0\t1e+30\t2000-02-01\t00:00:00\t-0.05\t\t\n");
}

// A text alone in its record, and how each format writes it under the options given.
struct TextCase {
    const char *what;
    Format format;
    std::string text;
    // The test switches the header off for every case, so a case sets just the option it is about.
    WriterOptions options;
    std::string field;  // the record written for the text, without its line end
};

// The flag goes with the text because the formats have different null texts of their own, nothing
// in CSV and \N in TSV. Setting the text alone would leave the options saying that none was given.
WriterOptions WithNull(const std::string &nullText) {
    WriterOptions options;
    options.delimited.nullText = nullText;
    options.nullGiven = true;
    return options;
}

WriterOptions WithDelimiter(char delimiter) {
    WriterOptions options;
    options.delimited.delimiter = delimiter;
    return options;
}

// In TSV the comparison with the null text is made on the escaped form. The text a, tab, b escapes
// to the four characters a\tb; when those are the null text too, the first byte, 0x61, is written
// as \x61 and the field reads back as a text. CSV needs no such step, since quotes already mark a
// field as a text.
const TextCase kTextCases[] = {
    {"CSV: a plain text as it is", Format::kCsv, "abc", {}, "abc"},
    {"CSV: a comma is quoted", Format::kCsv, "a,b", {}, "\"a,b\""},
    {"CSV: a quote is doubled inside quotes", Format::kCsv, "say \"hi\"", {}, "\"say \"\"hi\"\"\""},
    {"CSV: a line feed is quoted", Format::kCsv, "a\nb", {}, "\"a\nb\""},
    {"CSV: a carriage return is quoted", Format::kCsv, "a\rb", {}, "\"a\rb\""},
    {"CSV: an empty text alone on its line is quoted", Format::kCsv, "", {}, "\"\""},
    {"CSV: the delimiter given is quoted", Format::kCsv, "a;b", WithDelimiter(';'), "\"a;b\""},
    {"CSV: a comma is plain under another delimiter", Format::kCsv, "a,b", WithDelimiter(';'),
     "a,b"},
    {"CSV: a text equal to the null text is quoted", Format::kCsv, "NULL", WithNull("NULL"),
     "\"NULL\""},
    {"CSV: a text that only begins as the null text is plain", Format::kCsv, "NULLS",
     WithNull("NULL"), "NULLS"},
    {"CSV: UTF-8 is written as it is", Format::kCsv, "\xC3\xA9t\xC3\xA9", {}, "\xC3\xA9t\xC3\xA9"},
    {"TSV: a tab is escaped", Format::kTsv, "a\tb", {}, "a\\tb"},
    {"TSV: line breaks are escaped", Format::kTsv, "a\nb\rc", {}, "a\\nb\\rc"},
    {"TSV: a backslash is doubled", Format::kTsv, "a\\b", {}, "a\\\\b"},
    {"TSV: a quote and a comma are plain", Format::kTsv, "\"a,b\"", {}, "\"a,b\""},
    {"TSV: the text \\N is no null: its backslash is doubled", Format::kTsv, "\\N", {}, "\\\\N"},
    {"TSV: a text equal to the null text has its first byte in hex", Format::kTsv, "NULL",
     WithNull("NULL"), "\\x4eULL"},
    {"TSV: a text whose escape is the null text has its first byte in hex", Format::kTsv, "a\tb",
     WithNull("a\\tb"), "\\x61\\tb"},
};

TEST(DelimitedWriter, QuotesAndEscapesTextsAsEachFormatReadsThem) {
    for (const TextCase &c : kTextCases) {
        WriterOptions options = c.options;
        // Without the header the bytes are the one record alone, which can be compared whole.
        options.delimited.header = false;
        WriterRun run;
        const std::string lineEnd = c.format == Format::kCsv ? "\r\n" : "\n";
        EXPECT_EQ(
            run.Write(c.format, {{Table("T", {Col("S", ColumnType::Text)}), {{c.text}}}}, options)
                .bytes,
            c.field + lineEnd)
            << c.what;
    }
}

// A lone null written as nothing would leave a blank line, which a reader may skip as no record.
// It is therefore quoted, and in a table of one column it looks the same as an empty text.
TEST(CsvWriter, ANullAloneOnItsLineIsAnEmptyQuotedField) {
    WriterOptions options;
    options.delimited.header = false;
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kCsv,
                        {{Table("T", {Col("I", ColumnType::Integer)}), {{Null{}}, {int32_t{1}}}}},
                        options)
                  .bytes,
              "\"\"\r\n1\r\n");
}

// Each option touches one of the two values: the delimiter '.' occurs in 2.5 but not in 0, and the
// null text 0 equals the integer but not 2.5. The other value stays bare in each run.
TEST(CsvWriter, QuotesAFormattedValueOnlyWhenTheDelimiterOrNullTextCouldBeInIt) {
    const TestTable numbers{Table("T", {Col("R", ColumnType::Real), Col("I", ColumnType::Integer)}),
                            {{2.5f, int32_t{0}}}};
    WriterOptions point = WithDelimiter('.');
    point.delimited.header = false;
    WriterOptions zero = WithNull("0");
    zero.delimited.header = false;
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kCsv, {numbers}, point).bytes, "\"2.5\".0\r\n");
    EXPECT_EQ(run.Write(Format::kCsv, {numbers}, zero).bytes, "2.5,\"0\"\r\n");
}

TEST(DelimitedWriter, WritesEachDateUnderItsColumnsPicture) {
    ValueOptions pictures;
    pictures.dates = DateStyle::kPicture;
    WriterOptions point = WithDelimiter('.');
    point.delimited.header = false;
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kTsv, {PictureDates()}, {}, pictures).bytes,
              "A\tB\n01.02.2000\t02/01/00\n");
    // Under --delimiter . the picture's points make the field a quoted one.
    EXPECT_EQ(run.Write(Format::kCsv, {PictureDates()}, point, pictures).bytes,
              "\"01.02.2000\".02/01/00\r\n");
}

// Each format is given the other's usual line end, LF for CSV and CR LF for TSV, so a writer that
// ignored the option would fail here.
TEST(DelimitedWriter, TakesTheLineEndAndHeaderGiven) {
    const TestTable table{Table("T", {Col("A", ColumnType::Text), Col("B", ColumnType::Text)}),
                          {{std::string("x"), std::string("y")}}};
    WriterOptions lf;
    lf.delimited.lineEnd = "\n";
    lf.lineEndGiven = true;
    WriterOptions crlf;
    crlf.delimited.lineEnd = "\r\n";
    crlf.lineEndGiven = true;
    crlf.delimited.header = false;
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kCsv, {table}, lf).bytes, "A,B\nx,y\n");
    EXPECT_EQ(run.Write(Format::kTsv, {table}, crlf).bytes, "x\ty\r\n");
}

// A header name cannot be null, so TSV leaves the name NULL as it is, where a row's text would
// become \x4eULL. Escaping still applies, as the tab in the third name shows. The tables have no
// rows, so this also shows that a header is written for an empty table.
TEST(DelimitedWriter, WritesColumnNamesAsFieldsThatTsvNeverTurnsToHex) {
    const TableInfo names = Table("T", {Col("a,b", ColumnType::Text), Col("NULL", ColumnType::Text),
                                        Col("t\tab", ColumnType::Text)});
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kCsv, {{names, {}}}, WithNull("NULL")).bytes,
              "\"a,b\",\"NULL\",t\tab\r\n");
    EXPECT_EQ(run.Write(Format::kTsv, {{names, {}}}, WithNull("NULL")).bytes,
              "a,b\tNULL\tt\\tab\n");
}

// Ten rows in batches of 3 make a short last batch (3, 3, 3, 1), so a row lost or repeated at a
// batch's edge would show.
TEST(DelimitedWriter, WritesRowsOfEveryBatchInOrder) {
    std::vector<Row> rows;
    std::string expected = "I\n";
    for (int32_t i = 0; i < 10; ++i) {
        rows.push_back({i});
        expected += std::to_string(i) + "\n";
    }
    WriterRun run;
    EXPECT_EQ(
        run.Write(Format::kTsv, {{Table("T", {Col("I", ColumnType::Integer)}), rows}}, {}, {}, 3)
            .bytes,
        expected);
}

}  // namespace
}  // namespace rbdump::writer_test
