// SQL scripts from batches: the literal of each type in both dialects, texts quoted, NaN,
// infinities and negative zero as each dialect reads them, PostgreSQL's dates and schema,
// and INSERT statements of at most 500 rows.
#include <gtest/gtest.h>

#include <limits>

#include "writer_fixture.h"

namespace rbdump::writer_test {
namespace {

// Changes only the dialect and leaves every other option at its default. The tests that pass no
// options at all expect SQLite scripts, so this is needed just for the PostgreSQL ones.
WriterOptions Dialect(SqlDialect dialect) {
    WriterOptions options;
    options.dialect = dialect;
    return options;
}

// The script for one table written in the SQLite dialect: its CREATE TABLE is the kit's.
std::string SqliteScript(const TableInfo &table, const std::string &inserts,
                         const ValueOptions &values = {}) {
    // `values` must be the same options the test hands to the writer, because the CREATE TABLE
    // text is made from them as well as the rows. The schema argument is empty here, and the
    // INSERT lines name the table without one.
    return "BEGIN;\n" + CreateTableStatement(table, SqlDialect::kSqlite, values, "") + inserts +
           "COMMIT;\n";
}

// Fits only tables in the schema `public`, which the writer uses when the options name none. No
// CREATE SCHEMA is expected for it, so a test with another schema has to spell out its whole
// script.
std::string PostgresScript(const TableInfo &table, const std::string &inserts,
                           const ValueOptions &values = {}) {
    // The encoding is set before the transaction opens, and the comparison is byte for byte, so
    // this order is part of what the tests hold fixed.
    return "SET client_encoding = 'UTF8';\nBEGIN;\n" +
           CreateTableStatement(table, SqlDialect::kPostgres, values, "public") + inserts +
           "COMMIT;\n";
}

// Numbers bare; dates, times and currency as string literals, exact in both dialects.
const std::string kEveryTypeInsert =
    " (\"I\", \"R\", \"D\", \"DT\", \"TM\", \"C\", \"S\", \"N\") VALUES\n"
    "(42, 0.1, -2.5, '2000-01-01', '01:01:01', '19.99', 'it''s', 'two words'),\n"
    "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),\n"
    "(-7, 1.0, 1e+30, '2000-02-01', '00:00:00', '-0.05', '', '');\n";

// The shared text starts right after the table name, which lets both dialects use it with their
// own INSERT prefix. Its last row has empty texts, written as '' and so kept apart from the NULLs
// of the row above.
TEST(SqlWriter, WritesEveryTypeAsASqliteLiteral) {
    const TestTable table = EveryType();
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kSql, {table}).bytes,
              SqliteScript(table.info, "INSERT INTO \"T\"" + kEveryTypeInsert));
}

TEST(SqlWriter, WritesEveryTypeAsAPostgresLiteralNamedWithItsSchema) {
    const TestTable table = EveryType();
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kSql, {table}, Dialect(SqlDialect::kPostgres)).bytes,
              PostgresScript(table.info, "INSERT INTO \"public\".\"T\"" + kEveryTypeInsert));
}

// The schema is made inside the transaction and before the CREATE TABLE that needs it. Both the
// CREATE TABLE and the INSERT must carry the name.
TEST(SqlWriter, MakesTheSchemaGivenAndNamesTheTablesWithIt) {
    WriterOptions options = Dialect(SqlDialect::kPostgres);
    options.postgres.schema = "shop";
    const TestTable table{Table("T", {Col("I", ColumnType::Integer)}), {{int32_t{1}}}};
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kSql, {table}, options).bytes,
              "SET client_encoding = 'UTF8';\nBEGIN;\nCREATE SCHEMA IF NOT EXISTS \"shop\";\n" +
                  CreateTableStatement(table.info, SqlDialect::kPostgres, {}, "shop") +
                  "INSERT INTO \"shop\".\"T\" (\"I\") VALUES\n(1);\nCOMMIT;\n");
}

TEST(SqlWriter, WritesNanInfinitiesAndNegativeZeroAsEachDialectReadsThem) {
    // The rows pair a float column with a double one, so each special value goes through one of
    // the two widths: NaN and minus infinity as floats, plus infinity as a double, negative zero
    // as both. The plain 0.0 at the end shows that only the negative zero gets quotes in
    // PostgreSQL.
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const TestTable table{Table("T", {Col("R", ColumnType::Real), Col("D", ColumnType::Double)}),
                          {{std::numeric_limits<float>::quiet_NaN(), kInfinity},
                           {-std::numeric_limits<float>::infinity(), -0.0},
                           {-0.0f, 0.0}}};
    WriterRun run;
    // SQLite reads 9e999 as infinity and has no NaN; PostgreSQL reads -0.0 unquoted as the
    // numeric 0, which has no sign.
    EXPECT_EQ(run.Write(Format::kSql, {table}).bytes,
              SqliteScript(table.info,
                           "INSERT INTO \"T\" (\"R\", \"D\") VALUES\n"
                           "(NULL, 9e999),\n(-9e999, -0.0),\n(-0.0, 0.0);\n"));
    // The same run writes a second time, and its bytes must hold the second script alone, with
    // nothing left from the first.
    EXPECT_EQ(run.Write(Format::kSql, {table}, Dialect(SqlDialect::kPostgres)).bytes,
              PostgresScript(table.info,
                             "INSERT INTO \"public\".\"T\" (\"R\", \"D\") VALUES\n"
                             "('NaN', 'Infinity'),\n('-Infinity', '-0.0'),\n"
                             "('-0.0', 0.0);\n"));
}

// The values are Julian day numbers. A year before 1 turns into a BC year as 1 minus the ISO year:
// -4713 gives 4714 BC, and 0 gives 1 BC.
TEST(SqlWriter, WritesPostgresIsoDatesWithYearsBeforeOneAsBc) {
    // Julian day 0 is 4714-11-24 BC, ISO year -4713; day 1721426 is 0001-01-01, the day
    // before it 0001-12-31 BC (ISO year 0).
    const TestTable table{Table("T", {Col("DT", ColumnType::Date)}),
                          {{int32_t{0}}, {int32_t{1721425}}, {int32_t{1721426}}}};
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kSql, {table}, Dialect(SqlDialect::kPostgres)).bytes,
              PostgresScript(table.info,
                             "INSERT INTO \"public\".\"T\" (\"DT\") VALUES\n"
                             "('4714-11-24 BC'),\n('0001-12-31 BC'),\n"
                             "('0001-01-01');\n"));
    // SQLite gets the ISO year itself, signed and with a year 0, and no BC suffix.
    EXPECT_EQ(run.Write(Format::kSql, {table}).bytes,
              SqliteScript(table.info,
                           "INSERT INTO \"T\" (\"DT\") VALUES\n"
                           "('-4713-11-24'),\n('0000-12-31'),\n('0001-01-01');\n"));
}

TEST(SqlWriter, WritesRawDatesAsNumbersInBothDialects) {
    ValueOptions raw;
    raw.dates = DateStyle::kRaw;
    // Day 2451545 is 2000-01-01. In the raw style the number goes out unquoted, where the default
    // style would write a quoted date.
    const TestTable table{Table("T", {Col("DT", ColumnType::Date)}), {{int32_t{2451545}}}};
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kSql, {table}, {}, raw).bytes,
              SqliteScript(table.info, "INSERT INTO \"T\" (\"DT\") VALUES\n(2451545);\n", raw));
    EXPECT_EQ(run.Write(Format::kSql, {table}, Dialect(SqlDialect::kPostgres), raw).bytes,
              PostgresScript(table.info,
                             "INSERT INTO \"public\".\"T\" (\"DT\") VALUES\n(2451545);\n", raw));
}

TEST(SqlWriter, ReplacesNulsInPostgresTextsAndCountsThem) {
    // The length 3 is needed: built from the bare literal, the string would end at its zero and
    // hold only "a".
    const TestTable table{Table("T", {Col("S", ColumnType::Text)}),
                          {{std::string("a\0b", 3)}, {std::string("c")}}};
    WriterRun run;
    const Output output = run.Write(Format::kSql, {table}, Dialect(SqlDialect::kPostgres));
    // The zero becomes U+FFFD, the three bytes EF BF BD, since a PostgreSQL text cannot hold a
    // zero byte. The literal is split before the "b" because b is a hex digit and would be read as
    // part of the last escape.
    EXPECT_EQ(output.bytes, PostgresScript(table.info,
                                           "INSERT INTO \"public\".\"T\" (\"S\") VALUES\n"
                                           "('a\xEF\xBF\xBD"
                                           "b'),\n('c');\n"));
    ASSERT_EQ(output.notes.nulsReplaced.size(), 1u);
    // The place is table and column joined by a dot. The second row has no zero and adds nothing
    // to the count.
    EXPECT_EQ(output.notes.nulsReplaced[0].place, "T.S");
    EXPECT_EQ(output.notes.nulsReplaced[0].count, 1u);
}

// The writer quotes a text without a zero or a carriage return itself and leaves the others
// to the kit's literal: each text, long or short, whatever the places of its quotes, zeros
// and carriage returns, is written as AppendStringLiteral writes it.
TEST(SqlWriter, WritesEveryTextAsTheKitsLiteralInBothDialects) {
    using namespace std::string_literals;
    // The texts with a zero need the `s` suffix, or they would be cut there. Several lengths sit
    // around sixteen bytes, with a quote as the last of 15 and as the last of 16.
    const std::vector<std::string> texts = {
        "", "a", "plain", "exactly sixteen!", "a longer text of more than sixteen bytes",
        "'", "''''", "it's", "fifteen bytes '", "sixteen bytes  '",
        "'at the start of a long text", "quotes ' at ' many ' places 'in' a long text '",
        "a long text's quote before its zero\0"s, "a quote' then a carriage return\r",
        "a long text with a quote at its 20th: ' and more", "line\nbreak LF only\n",
        "\r", "a\r\nb", "a long text whose carriage return comes late\r", "\0"s,
        "a\0b"s, "a long text whose zero comes after sixteen\0"s,
        "caf\xC3\xA9 \xE2\x82\xAC",
        "\"double\" quotes and back\\slash"};
    const TableInfo info = Table("T", {Col("S", ColumnType::Text)});
    std::vector<Row> rows;
    // One text per row makes 24 rows, well under 500, so the expected script below has a single
    // INSERT. A list grown past 500 would need more.
    for (const std::string &text : texts) rows.push_back({text});
    for (const SqlDialect dialect : {SqlDialect::kSqlite, SqlDialect::kPostgres}) {
        std::string inserts = dialect == SqlDialect::kSqlite ? "INSERT INTO \"T\""
                                                             : "INSERT INTO \"public\".\"T\"";
        inserts += " (\"S\") VALUES\n";
        for (size_t i = 0; i < texts.size(); ++i) {
            inserts += i == 0 ? "(" : ",\n(";
            // The expected literal comes from the kit, so this loop checks that the writer agrees
            // with it, not what the literal looks like.
            rbhost::AppendStringLiteral(texts[i], dialect, inserts);
            inserts += ")";
        }
        inserts += ";\n";
        WriterRun run;
        const std::string expected = dialect == SqlDialect::kSqlite
                                         ? SqliteScript(info, inserts)
                                         : PostgresScript(info, inserts);
        EXPECT_EQ(run.Write(Format::kSql, {{info, rows}}, Dialect(dialect)).bytes, expected);
    }
}

TEST(SqlWriter, StartsANewInsertAfter500RowsAcrossBatches) {
    std::vector<Row> rows;
    std::string inserts;
    // New statements start at rows 0, 500 and 1000, and the last holds one row. With batches of
    // 300 rows, row 500 falls inside the second batch and row 1000 inside the fourth, so the count
    // has to carry over from batch to batch.
    for (int32_t i = 0; i < 1001; ++i) {
        rows.push_back({i});
        inserts += (i % 500 == 0 ? "INSERT INTO \"T\" (\"I\") VALUES\n(" : ",\n(") +
                   std::to_string(i) + ")" + (i % 500 == 499 || i == 1000 ? ";\n" : "");
    }
    const TestTable table{Table("T", {Col("I", ColumnType::Integer)}), rows};
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kSql, {table}, {}, {}, 300).bytes,
              SqliteScript(table.info, inserts));
}

TEST(SqlWriter, WritesATableWithoutColumnsOnlyWherePostgresCanHoldIt) {
    // Two rows without a value. PostgreSQL accepts a table with no columns, but there is no column
    // list or tuple to write, so each row takes a DEFAULT VALUES statement of its own. For SQLite
    // the rows leave no INSERT.
    const TestTable table{Table("T", {}), std::vector<Row>(2)};
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kSql, {table}).bytes, SqliteScript(table.info, ""));
    EXPECT_EQ(run.Write(Format::kSql, {table}, Dialect(SqlDialect::kPostgres)).bytes,
              PostgresScript(table.info,
                             "INSERT INTO \"public\".\"T\" DEFAULT VALUES;\n"
                             "INSERT INTO \"public\".\"T\" DEFAULT VALUES;\n"));
}

TEST(SqlWriter, QuotesTableAndColumnNamesAsIdentifiers) {
    // An identifier is quoted with its quotes doubled; a name keeps its case and spaces.
    const TestTable table{Table("my \"T\"", {Col("a\"b", ColumnType::Integer),
                                             Col("Two Words", ColumnType::Integer)}),
                          {{int32_t{1}, int32_t{2}}}};
    WriterRun run;
    EXPECT_EQ(run.Write(Format::kSql, {table}).bytes,
              SqliteScript(table.info,
                           "INSERT INTO \"my \"\"T\"\"\" (\"a\"\"b\", \"Two Words\") VALUES\n"
                           "(1, 2);\n"));
}

TEST(SqlWriter, WritesSeveralTablesInOneTransaction) {
    const TestTable first{Table("T", {Col("I", ColumnType::Integer)}), {{int32_t{1}}}};
    // A table without rows gets its CREATE TABLE and no INSERT.
    const TestTable second{Table("U", {Col("S", ColumnType::Text)}), {}};
    WriterRun run;
    // Written out in full because `SqliteScript` puts BEGIN and COMMIT around a single table,
    // while here one pair must enclose both, in the order given.
    EXPECT_EQ(run.Write(Format::kSql, {first, second}).bytes,
              "BEGIN;\n" + CreateTableStatement(first.info, SqlDialect::kSqlite, {}, "") +
                  "INSERT INTO \"T\" (\"I\") VALUES\n(1);\n" +
                  CreateTableStatement(second.info, SqlDialect::kSqlite, {}, "") + "COMMIT;\n");
}

}  // namespace
}  // namespace rbdump::writer_test
