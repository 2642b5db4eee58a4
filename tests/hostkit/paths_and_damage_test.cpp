// Two things front ends take from the kit as they are: the kind of a path that cannot be
// opened (missing, against not a database at all), and the one line that says what a
// damaged record chain cost a table.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

}  // namespace
