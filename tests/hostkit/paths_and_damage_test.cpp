// What front ends take from the kit as it is: the kind of a path that cannot be opened
// (missing, against not a database at all), and the lines that say what a damaged record
// chain cost a table and which values a stream could not deliver as stored.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "rbhost/batch.h"
#include "rbhost/database_path.h"
#include "rbhost/error.h"
#include "rbhost/table.h"
#include "scratch_folder.h"

namespace {

class TempFolder {
public:
    std::string File(const std::string &name) const {
        std::ofstream(Path(name)) << "x";
        return Path(name);
    }
    std::string Path(const std::string &name) const { return (folder_.path() / name).string(); }

private:
    rbtest::ScratchFolder folder_{"rbhost-paths"};
};

rbhost::ErrorKind KindOfResolving(const std::string &argument) {
    try {
        rbhost::ResolveDatabase(argument);
    } catch (const rbhost::Error &error) {
        return error.kind();
    }
    ADD_FAILURE() << argument << " resolved";
    return rbhost::ErrorKind::kFilter;
}

TEST(ResolveDatabase, TellsAMissingFileFromOneThatIsNoDatabase) {
    const TempFolder folder;
    folder.File("NOTES.TXT");
    folder.File("ONLY1.RBF");
    struct Case {
        std::string argument;
        rbhost::ErrorKind kind;
    };
    const Case cases[] = {
        {folder.Path("NOPE2.RBF"), rbhost::ErrorKind::kNotFound},      // no such file
        {folder.Path("ONLY1.RBF"), rbhost::ErrorKind::kNotFound},      // its data file missing
        {folder.Path("NOTES.TXT"), rbhost::ErrorKind::kNotADatabaseName},  // not a database name
        {folder.Path(""), rbhost::ErrorKind::kNotADatabaseName},           // a folder without one
    };
    for (const Case &c : cases) EXPECT_EQ(KindOfResolving(c.argument), c.kind) << c.argument;
}

TEST(DescribeDamage, SaysHowManyRecordsWereKeptOrThatNoneWasLost) {
    rbhost::TableInfo table;
    table.name = "LEDGER";
    table.recordCount = 4;
    const rbhost::DamageNote partial = rbhost::DescribeDamage("D2.RBF", table, 2, "read");
    EXPECT_FALSE(partial.complete);
    EXPECT_EQ(partial.message,
              "D2.RBF: table LEDGER: the record chain is damaged: only 2 of its 4 records could "
              "be read (the rest cannot be reached; restore the file from a backup)");
    const rbhost::DamageNote whole = rbhost::DescribeDamage("D2.RBF", table, 4, "exported");
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.message,
              "D2.RBF: table LEDGER: note: the record chain has a broken link after its last "
              "record; all 4 records were exported");
}

TEST(ColumnsLeftOut, NoteNamesTheColumnsPastThoseRead) {
    rbhost::TableInfo table;
    table.name = "WIDE";
    table.columns.resize(200);
    table.declaredColumns = 250;
    EXPECT_EQ(rbhost::ColumnsLeftOutNote("W2.RBF", table, "exported"),
              "W2.RBF: table WIDE: warning: the catalog declares 250 columns and only the first "
              "200 can be read: columns 201 to 250 were not exported");
    table.declaredColumns = 201;
    EXPECT_EQ(rbhost::ColumnsLeftOutText(table, "read"),
              "the catalog declares 201 columns and only the first 200 can be read: column 201 "
              "was not read");
    table.declaredColumns = 0;  // not known: nothing is left out
    EXPECT_EQ(rbhost::ColumnsLeftOut(table), 0u);
}

// One line per column and kind, in column order, singular and plural worded apart; the
// names shown escaped, as every message shows them.
TEST(DescribeValueChanges, WordsEachColumnsCountsOnceForEveryFrontEnd) {
    rbhost::TableInfo table;
    table.name = "SHOP";
    table.columns.resize(4);
    table.columns[0].name = "PRICE";
    table.columns[1].name = "QTY";
    table.columns[2].name = "TAB\tHERE";
    table.columns[3].name = "SOLD";
    rbhost::TableResult result;
    result.values = {{1, 1, 0}, {}, {2, 3, 0}, {0, 0, 4}};
    result.dates = {0, 100, "the days 0 to 100"};
    const std::string at = "S2.RBF: warning: SHOP.";
    EXPECT_EQ(
        rbhost::DescribeValueChanges("S2.RBF", table, result, "given as null"),
        (std::vector<std::string>{
            at + "PRICE: 1 currency amount of 15 or 16 digits keeps only its first 14; the lost "
                 "digits read as 0",
            at + "PRICE: a currency value is not a valid amount; given as null",
            at + "TAB\\tHERE: 2 currency amounts of 15 or 16 digits keep only their first 14; "
                 "the lost digits read as 0",
            at + "TAB\\tHERE: 3 currency values are not valid amounts; given as null",
            at + "SOLD: 4 dates lie outside the days 0 to 100; given as null",
        }));
    result.values = {{}, {}, {}, {0, 0, 1}};
    EXPECT_EQ(rbhost::DescribeValueChanges("S2.RBF", table, result, "written as null"),
              std::vector<std::string>{
                  at + "SOLD: 1 date lies outside the days 0 to 100; written as null"});
    result.values.clear();  // cells passed over
    EXPECT_TRUE(rbhost::DescribeValueChanges("S2.RBF", table, result, "read").empty());
}

}  // namespace
