// The names and SQL literals an engine's front end takes from the kit: what each engine keeps
// for itself is renamed, clashes resolve first-come, and no literal carries a zero character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rbhost/engine_names.h"
#include "rbhost/sql_types.h"

namespace {

using rbhost::NameRules;
using rbhost::SqlDialect;

// Fills in only the names; the other members keep their defaults.
rbhost::TableInfo Table(const std::string &name, const std::vector<std::string> &columns) {
    rbhost::TableInfo table;
    table.name = name;
    for (const std::string &column : columns) {
        rbhost::Column listed;
        listed.name = column;
        table.columns.push_back(listed);
    }
    return table;
}

// The expected names stand in the order of the listed tables, whichever of them had to give way.
struct TableNamesCase {
    NameRules rules;
    std::vector<std::string> listed;
    std::vector<std::string> expected;
};

TEST(EngineNames, EachRuleRenamesTablesItKeepsForItselfAndResolvesClashesFirstCome) {
    // Names that differ only in case clash under all four rules, even where the stored case is
    // kept, and the later table gets _2. In the first case sqlite_stat1 would become
    // _sqlite_stat1, but the second table already has that name unchanged, so the renamed one
    // takes the suffix although it is listed first.
    const TableNamesCase cases[] = {
        // The sqlite_ table gives way to the table already named like its new name.
        {NameRules::kSqlite, {"sqlite_stat1", "_sqlite_stat1", "Orders"},
         {"_sqlite_stat1_2", "_sqlite_stat1", "Orders"}},
        {NameRules::kSqlite, {"Orders", "ORDERS"}, {"Orders", "ORDERS_2"}},
        {NameRules::kPostgresLowerCase, {"Orders", "orders", "ITEMS"}, {"orders", "orders_2", "items"}},
        {NameRules::kPostgresAsStored, {"Orders", "orders"}, {"Orders", "orders_2"}},
        {NameRules::kAsListed, {"sqlite_x", "A", "a"}, {"sqlite_x", "A", "a_2"}},
    };
    for (const TableNamesCase &c : cases) {
        std::vector<rbhost::TableInfo> tables;
        for (const std::string &name : c.listed) tables.push_back(Table(name, {}));
        std::vector<const rbhost::TableInfo *> pointers;
        // Pointers are taken only once the vector is complete, because a later push_back could
        // move the tables and leave them dangling.
        for (const rbhost::TableInfo &table : tables) pointers.push_back(&table);
        std::vector<std::string> renames;
        std::vector<std::string> names;
        for (const rbhost::OutputNames &table : rbhost::NamesFor(pointers, c.rules, renames))
            names.push_back(table.table);
        EXPECT_EQ(names, c.expected) << "first table " << c.listed.front();
    }
}

TEST(EngineNames, PostgresColumnsNamedLikeSystemColumnsGetASuffixAndANote) {
    // XMIN matches a system column only after folding to lower case, while ctid_x merely begins
    // like one and must stay as it is.
    const rbhost::TableInfo table = Table("T", {"XMIN", "Name", "ctid_x"});
    std::vector<std::string> renames;
    const std::vector<rbhost::OutputNames> postgres =
        rbhost::NamesFor({&table}, NameRules::kPostgresLowerCase, renames);
    EXPECT_EQ(postgres.at(0).table, "t");
    EXPECT_EQ(postgres.at(0).columns, (std::vector<std::string>{"xmin_2", "name", "ctid_x"}));
    ASSERT_EQ(renames.size(), 1u);  // folding alone is no rename
    EXPECT_NE(renames[0].find("PostgreSQL has a system column of that name"), std::string::npos)
        << renames[0];
    EXPECT_EQ(rbhost::Renamed(table, postgres[0]).columns[0].name, "xmin_2");

    // Without this the PostgreSQL note would still be in the list and the check for no renames
    // would fail.
    renames.clear();
    const std::vector<rbhost::OutputNames> sqlite =
        rbhost::NamesFor({&table}, NameRules::kSqlite, renames);
    EXPECT_EQ(sqlite.at(0).columns, (std::vector<std::string>{"XMIN", "Name", "ctid_x"}));
    EXPECT_TRUE(renames.empty());
}

// The text is a std::string so that it can hold a zero character; zeros is the count of them that
// AppendStringLiteral must return.
struct LiteralCase {
    std::string text;
    SqlDialect dialect;
    std::string expected;
    size_t zeros;
};

TEST(SqlLiterals, QuotesAreDoubledAndZeroCharactersNeverReachALiteral) {
    using namespace std::string_literals;
    // The s suffix keeps the length of a literal with a zero inside, which would otherwise end
    // after the a. PostgreSQL text gets U+FFFD in place of the zero, while SQLite keeps the byte
    // as hex, 61 00 62, and line breaks take the same hex route with a count of 0. The expected
    // string is split before b because b is a hex digit and would be read as part of the \xBD
    // escape.
    const LiteralCase cases[] = {
        {"it's", SqlDialect::kPostgres, "'it''s'", 0},
        {"it's", SqlDialect::kSqlite, "'it''s'", 0},
        {"a\0b"s, SqlDialect::kPostgres, "'a\xEF\xBF\xBD" "b'", 1},
        {"a\0b"s, SqlDialect::kSqlite, "CAST(X'610062' AS TEXT)", 1},
        {"a\r\nb", SqlDialect::kSqlite, "CAST(X'610D0A62' AS TEXT)", 0},
        {"a\r\nb", SqlDialect::kPostgres, "'a\r\nb'", 0},
    };
    for (const LiteralCase &c : cases) {
        // Starting with some text shows that the literal is appended and what was there is kept.
        std::string out = "x=";
        EXPECT_EQ(rbhost::AppendStringLiteral(c.text, c.dialect, out), c.zeros) << c.expected;
        EXPECT_EQ(out, "x=" + c.expected);
    }
    // Identifiers double their own quote character, and a qualified name quotes its two parts
    // separately, so the dot stays outside the quotes.
    EXPECT_EQ(rbhost::QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(rbhost::QualifiedName("s", "t"), "\"s\".\"t\"");
}

}  // namespace
