// rbhost::Open: the Database it gives holds its library, code page and paths, so it reads as
// one opened from parts its caller keeps; it fails as those parts do, in the order front ends
// report; databases opened with one library share it until the last goes; threads open at
// once and share one Database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "databases.h"
#include "kit_library.h"
#include "random_database.h"
#include "rbhost/database.h"
#include "rbhost/error.h"
#include "rbhost/open.h"
#include "rbhost/value_text.h"
#include "rbmake.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using rbhost::CellKind;
using rbhost::CellValue;
using rbhost::RowBatch;

// A database rbmake writes into a folder of its own; the folder is what Open is given.
class WrittenDatabase {
public:
    explicit WrittenDatabase(const rbmake::Database &description) {
        rbmake::WriteFiles(rbmake::Build(description), folder_.path());
    }
    std::string folder() const { return folder_.path().string(); }

private:
    rbtest::ScratchFolder folder_{"open"};
};

rbmake::Database ShopExample() {
    return rbmake::ParseDescriptionFile(fs::path(RBHOST_EXAMPLES_DIR) / "shop.json");
}

// A seeded random database with a table of many rows after its own tables, so that streams
// on two threads overlap for a while.
rbmake::Database RandomWithManyRows() {
    rbmake::Database database = rbtest::RandomDatabase(11);
    rbmake::Table many =
        rbtest::UserTable("MANY", {rbtest::IntegerColumn("N"), rbtest::TextCol("NAME", 8)});
    for (int64_t i = 0; i < 4000; ++i)
        many.records.push_back(rbmake::Record::Live({i, "r" + std::to_string(i)}));
    database.tables.push_back(std::move(many));
    return database;
}

rbhost::OpenOptions BuiltFilter() {
    rbhost::OpenOptions options;
    options.libraryPath = RBHOST_FILTER_PATH;
    return options;
}

std::string CellText(const CellValue &cell) {
    char text[rbhost::kValueTextMax];
    switch (cell.kind) {
        case CellKind::kNull: return "null";
        case CellKind::kInteger: return "i" + std::to_string(cell.integer);
        case CellKind::kDate: return "d" + std::to_string(cell.integer);
        case CellKind::kTime: return "t" + std::to_string(cell.seconds);
        case CellKind::kReal: return "r" + std::string(text, rbhost::FormatReal(cell.real, text));
        case CellKind::kDouble:
            return "f" + std::string(text, rbhost::FormatDouble(cell.dbl, text));
        case CellKind::kCurrency:
            return "c" + std::to_string(cell.amount) + "/" + std::to_string(cell.currencyFlags);
        case CellKind::kText: return "s" + std::string(cell.text);
    }
    return "?";
}

// One line per batch: its rows and every cell.
std::string BatchText(const RowBatch &batch) {
    std::string line = std::to_string(batch.rows) + ":";
    for (size_t row = 0; row < batch.rows; ++row)
        for (size_t column = 0; column < batch.columns.size(); ++column)
            line += (column == 0 ? "\n" : "|") + CellText(batch.Cell(column, row));
    return line;
}

// Every batch of every table, the last table first, so that the stream also goes back to
// tables before the one it read.
std::vector<std::string> ReadAll(const rbhost::Database &database) {
    std::vector<std::string> batches;
    rbhost::TableStream stream(database);
    for (size_t k = database.tables().size(); k-- > 0;) {
        stream.Begin(k, {rbhost::CellDelivery::kDecoded, 100});
        batches.push_back(stream.table().name);
        while (const RowBatch *batch = stream.Next()) batches.push_back(BatchText(*batch));
    }
    return batches;
}

// ---- What the Database holds -----------------------------------------------------------

// The options and the name are written over and gone before the Database reads a record,
// and the cache keeps no library loaded: what reads is what the Database holds.
TEST(Open, TheDatabaseHoldsWhatItWasOpenedWith) {
    const WrittenDatabase written(ShopExample());
    std::unique_ptr<const rbhost::Database> opened;
    {
        rbhost::OpenOptions options;
        options.encoding = "cp437";
        options.libraryPath = RBHOST_FILTER_PATH;
        std::string name = written.folder();
        opened.reset(new rbhost::Database(rbhost::Open(name, options)));
        for (std::string *text : {&name, &options.encoding, &options.libraryPath})
            std::fill(text->begin(), text->end(), 'x');
    }
    // Read before anything else loads the filter, so that a library the Database let go
    // would be unloaded by now.
    const std::vector<std::string> read = ReadAll(*opened);
    EXPECT_EQ(opened->library().path(), RBHOST_FILTER_PATH);
    const rbhost::Database parts(Library(), rbhost::ResolveDatabase(written.folder()), Cp437());
    EXPECT_EQ(opened->paths().dataFile, parts.paths().dataFile);
    EXPECT_EQ(opened->paths().schemaFile, parts.paths().schemaFile);
    EXPECT_EQ(read, ReadAll(parts));
    // The code page is the one asked for: CP437's 0x81 is the ü of Müller.
    EXPECT_TRUE(std::any_of(read.begin(), read.end(), [](const std::string &batch) {
        return batch.find("sM\xC3\xBCller") != std::string::npos;
    }));
}

// ---- Failures --------------------------------------------------------------------------

// What `open` throws; a failure of the test when it throws nothing.
rbhost::Error Thrown(const std::function<void()> &open) {
    try {
        open();
    } catch (const rbhost::Error &error) {
        return error;
    }
    ADD_FAILURE() << "nothing failed";
    return rbhost::Error(rbhost::ErrorKind::kFilter, "nothing failed");
}

TEST(Open, FailsAsThePartThatFailsInTheOrderFrontEndsReport) {
    const WrittenDatabase shop(ShopExample());
    const rbtest::ScratchFolder folder("open-fails");
    const std::string junk = (folder.path() / "JUNK").string();
    fs::create_directory(junk);
    for (const char *file : {"JUNK1.RBF", "JUNK2.RBF"})
        std::ofstream(fs::path(junk) / file) << std::string(4096, '\xEE');
    const std::string missingDatabase = (folder.path() / "NOPE2.RBF").string();
    const std::string missingLibrary = (folder.path() / "none" / "librbfilter.so").string();
    struct Case {
        const char *what;
        std::string encoding;
        std::string database;
        std::string library;
        rbhost::ErrorKind kind;
        std::function<void()> part;  // the part that fails alone, as front ends called it
    };
    const Case cases[] = {
        {"a code page iconv does not know, before a missing database", "NO-SUCH-CODE-PAGE",
         missingDatabase, missingLibrary, rbhost::ErrorKind::kEncoding,
         [] { rbhost::CodePage{"NO-SUCH-CODE-PAGE"}; }},
        {"a missing database, before a missing library", "CP437", missingDatabase,
         missingLibrary, rbhost::ErrorKind::kNotFound,
         [&] { rbhost::ResolveDatabase(missingDatabase); }},
        {"a missing library", "CP437", shop.folder(), missingLibrary,
         rbhost::ErrorKind::kLibraryMissing, [&] { rbhost::FilterLibrary{missingLibrary}; }},
        {"a library that is no filter", "CP437", shop.folder(), RBHOST_UTILITY_PATH,
         rbhost::ErrorKind::kLibraryUnusable,
         [] { rbhost::FilterLibrary{RBHOST_UTILITY_PATH}; }},
        {"files that are no database", "CP437", junk, RBHOST_FILTER_PATH,
         rbhost::ErrorKind::kNotADatabase,
         [&] { rbhost::Database{Library(), rbhost::ResolveDatabase(junk), Cp437()}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const rbhost::Error alone = Thrown(c.part);
        EXPECT_EQ(alone.kind(), c.kind) << alone.what();
        rbhost::OpenOptions options;
        options.encoding = c.encoding;
        options.libraryPath = c.library;
        const rbhost::Error opening = Thrown([&] { rbhost::Open(c.database, options); });
        EXPECT_EQ(opening.kind(), alone.kind());
        EXPECT_STREQ(opening.what(), alone.what());
    }
}

// ---- One library for many databases ----------------------------------------------------

TEST(Open, DatabasesOpenedWithOneLibraryShareItUntilTheLastGoes) {
    const WrittenDatabase shop(ShopExample());
    const WrittenDatabase other(RandomWithManyRows());
    const rbtest::ScratchFolder folder("open-library");
    const std::string link = (folder.path() / "librbfilter.so").string();
    fs::create_symlink(RBHOST_FILTER_PATH, link);
    const rbhost::OpenOptions options = BuiltFilter();
    std::weak_ptr<const rbhost::FilterLibrary> held;
    {
        const rbhost::Database first = rbhost::Open(shop.folder(), options);
        const rbhost::Database second = rbhost::Open(other.folder(), options);
        EXPECT_EQ(&first.library(), &second.library());
        held = rbhost::SharedLibrary(options.libraryPath, options.installedLibDir);
        EXPECT_EQ(held.lock().get(), &first.library());
        // The same file by another name is another library, found where it was asked for.
        rbhost::OpenOptions byLink = options;
        byLink.libraryPath = link;
        const rbhost::Database third = rbhost::Open(shop.folder(), byLink);
        EXPECT_NE(&third.library(), &first.library());
        EXPECT_EQ(third.library().path(), link);
        EXPECT_EQ(ReadAll(third), ReadAll(first));
    }
    EXPECT_TRUE(held.expired());
}

// ---- Threads ---------------------------------------------------------------------------

TEST(Open, TwoThreadsStreamingOneDatabaseGetTheBatchesOneThreadGets) {
    const WrittenDatabase written(RandomWithManyRows());
    const rbhost::Database database = rbhost::Open(written.folder(), BuiltFilter());
    const std::vector<std::string> alone = ReadAll(database);
    ASSERT_GT(alone.size(), 40u);
    std::vector<std::string> together[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) threads.emplace_back([&, t] { together[t] = ReadAll(database); });
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < 2; ++t) EXPECT_EQ(together[t], alone) << t;
}

TEST(Open, ThreadsOpeningAtOnceShareOneLibrary) {
    const WrittenDatabase written(ShopExample());
    constexpr int kThreads = 4;
    const rbhost::FilterLibrary *libraries[kThreads] = {};
    std::vector<std::string> read[kThreads];
    std::latch allOpen(kThreads);  // no Database goes, and takes the library, before all open
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const rbhost::Database database = rbhost::Open(written.folder(), BuiltFilter());
            libraries[t] = &database.library();
            allOpen.arrive_and_wait();
            read[t] = ReadAll(database);
        });
    for (std::thread &thread : threads) thread.join();
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(read[t], read[0]) << t;
        EXPECT_EQ(libraries[t], libraries[0]) << t;
    }
}

}  // namespace
