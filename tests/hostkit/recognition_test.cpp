// The kit's look at a schema file before the filter reads it: every database rbmake writes,
// however odd, is opened and listed whole; random bytes, other formats renamed and a cut
// table catalog are refused as no database, with the reason in the message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "random_database.h"
#include "kit_library.h"
#include "rbfilter/schema_layout.hpp"
#include "rbhost/database.h"
#include "rbhost/error.h"
#include "rbmake.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace hb = rbfilter::header_block;
namespace te = rbfilter::table_entry;

// The pair is data file first, schema file second, the order in which PairOf gives it too. Callers
// name subfolders that they have not made themselves and rely on WriteFiles for that.
rbhost::DatabasePaths Written(const rbmake::BuiltDatabase &built, const fs::path &folder) {
    rbmake::WriteFiles(built, folder);
    return {(folder / rbmake::DataFileName(built.name)).string(),
            (folder / rbmake::SchemaFileName(built.name)).string()};
}

size_t UserTableCount(const rbmake::Database &database) {
    return rbtest::UserTables(database).size();
}

TEST(Recognition, EveryExampleIsListedWhole) {
    const rbtest::ScratchFolder folder("recognition");
    // Counts the descriptions opened, since a folder without .json files would otherwise pass with
    // nothing looked at; the check after the loop wants at least five.
    size_t examples = 0;
    for (const auto &entry : fs::directory_iterator(RBHOST_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const rbmake::Database description = rbmake::ParseDescriptionFile(entry.path());
        const rbhost::DatabasePaths paths =
            Written(rbmake::Build(description), folder.path() / entry.path().stem());
        const rbhost::Database database(Library(), paths, Cp437());
        EXPECT_EQ(database.tables().size(), UserTableCount(description));
        ++examples;
    }
    EXPECT_GE(examples, 5u);
}

TEST(Recognition, SeededRandomDatabasesAreListedWhole) {
    const rbtest::ScratchFolder folder("recognition");
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        const rbmake::Database description = rbtest::RandomDatabase(seed);
        const rbhost::DatabasePaths paths =
            Written(rbmake::Build(description), folder.path() / std::to_string(seed));
        const rbhost::Database database(Library(), paths, Cp437());
        EXPECT_EQ(database.tables().size(), UserTableCount(description));
    }
}

TEST(Recognition, GeneratedDatabasesOfEveryShapeAreListedWhole) {
    const rbtest::ScratchFolder folder("recognition");
    using rbmake::Shape;
    for (Shape shape : {Shape::Numeric, Shape::Text, Shape::Mixed}) {
        const fs::path where = folder.path() / std::to_string(static_cast<int>(shape));
        rbmake::GenerateOptions options;
        options.shape = shape;
        options.records = 2500;
        options.tableSize = 700;
        // The summary supplies the expected count, which spares the test from knowing how 2500
        // records are divided into tables.
        const rbmake::GenerateSummary summary = rbmake::Generate(options, where);
        const rbhost::DatabasePaths paths = {
            (where / rbmake::DataFileName(summary.name)).string(),
            (where / rbmake::SchemaFileName(summary.name)).string()};
        const rbhost::Database database(Library(), paths, Cp437());
        EXPECT_EQ(database.tables().size(), summary.tables);
    }
}

// Names full of control bytes are odd, not garbage, when the columns have known types.
TEST(Recognition, ControlBytesInNamesOfRealTablesAreKept) {
    const rbtest::ScratchFolder folder("recognition");
    rbmake::Database database;
    database.name = "odd";
    // Three names with bytes below 0x20, one made of nothing else. Each table has a single Integer
    // column, a known type, and so is kept; TheMessageSaysWhy shows such bytes counting against a
    // file whose entries are otherwise blank.
    for (const char *name : {"A\x01", "\x02\x03", "T\tX"}) {
        rbmake::Table table;
        table.name = name;
        table.columns = {rbmake::Column{"C\x1F", rbmake::ColumnType::Integer, 0}};
        table.records = {rbmake::Record::Live({int64_t{1}})};
        database.tables.push_back(table);
    }
    const rbhost::Database opened(Library(), Written(rbmake::Build(database), folder.path()),
                                  Cp437());
    EXPECT_EQ(opened.tables().size(), 3u);
}

std::vector<std::string> Names(const rbhost::Database &database) {
    std::vector<std::string> names;
    for (const rbhost::TableInfo &table : database.tables()) names.push_back(table.name);
    return names;
}

// Wherever the schema file is cut, the kit refuses it or lists the tables before the cut,
// says whether tables were lost, and never lists a table that is not in the whole file.
TEST(Recognition, ASchemaFileCutAnywhereListsOnlyWholeTables) {
    const rbtest::ScratchFolder folder("recognition");
    for (uint64_t seed : {3, 11}) {
        rbmake::BuiltDatabase built = rbmake::Build(rbtest::RandomDatabase(seed));
        const std::vector<std::string> whole =
            Names(rbhost::Database(Library(), Written(built, folder.path() / "whole"), Cp437()));
        const std::vector<uint8_t> schema = built.schema;
        // Cuts begin at 0, an empty schema file, and stay below the full size. The step of 5 lets
        // them fall at changing offsets within the 42-byte table entries.
        for (size_t cut = 0; cut < schema.size(); cut += 5) {
            SCOPED_TRACE(std::to_string(seed) + " cut at " + std::to_string(cut));
            built.schema.assign(schema.begin(), schema.begin() + cut);
            const fs::path where = folder.path() / std::to_string(cut);
            try {
                const rbhost::Database database(Library(), Written(built, where), Cp437());
                const std::vector<std::string> listed = Names(database);
                // This has to stop the test before std::equal runs: that call reads as many names
                // from whole as listed holds, and would run past its end if listed were longer.
                ASSERT_LE(listed.size(), whole.size());
                EXPECT_TRUE(std::equal(listed.begin(), listed.end(), whole.begin()));
                // The report of loss must match the shortened list. With 5 tables in the whole
                // file and 3 listed, tablesLost is true and lostTableNames gives the last two, in
                // order; with 5 listed it is false and there are no names.
                EXPECT_EQ(database.tablesLost(), listed.size() < whole.size());
                EXPECT_EQ(database.lostTableNames(),
                          std::vector<std::string>(whole.begin() + listed.size(), whole.end()));
            } catch (const rbhost::Error &error) {
                // A cut can also leave no table to list, so two kinds are allowed here. An error
                // of another kind fails the check and prints its message.
                EXPECT_TRUE(error.kind() == rbhost::ErrorKind::kNotADatabase ||
                            error.kind() == rbhost::ErrorKind::kNoTables)
                    << error.what();
            }
            fs::remove_all(where);
        }
    }
}

// The C++ standard fixes the sequence of mt19937 for a given seed, so these bytes are the same on
// every platform; the low 8 bits of each draw become one byte.
std::string RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char &c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The pair of files `schema` and a data file of random bytes.
rbhost::DatabasePaths PairOf(const fs::path &folder, const std::string &schema) {
    fs::create_directories(folder);
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete before a Database opens them. Binary mode keeps line feeds among the bytes from
    // being widened on Windows.
    std::ofstream(folder / "X1.RBF", std::ios::binary) << schema;
    std::ofstream(folder / "X2.RBF", std::ios::binary) << RandomBytes(3000, 99);
    return {(folder / "X2.RBF").string(), (folder / "X1.RBF").string()};
}

// Gives the outcome as text so that a mismatch prints what happened: the number of tables listed,
// or the message of an error of another kind. Only kNotADatabase becomes "refused".
std::string Refusal(const rbhost::DatabasePaths &paths) {
    try {
        const rbhost::Database database(Library(), paths, Cp437());
        return "listed " + std::to_string(database.tables().size()) + " tables";
    } catch (const rbhost::Error &error) {
        if (error.kind() != rbhost::ErrorKind::kNotADatabase) return error.what();
        return "refused";
    }
}

TEST(Recognition, RandomBytesAndOtherFormatsAreRefused) {
    const rbtest::ScratchFolder folder("recognition");
    // The length is given because the literal holds zero bytes: without it the string would end
    // after the first 8 of its 16 bytes.
    const std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    const rbmake::BuiltDatabase built = rbmake::Build(rbtest::RandomDatabase(7));
    const auto catalog = built.schema.begin() + built.layout.tableCatalogPos;
    // Keeps the first 42 + 20 = 62 bytes of the table catalog: one whole entry and 20 bytes after
    // it.
    const std::string cutCatalog(built.schema.begin(), catalog + te::kSize + 20);
    // A real header and settings block, then random bytes where the catalogs should be.
    const std::string randomCatalog =
        std::string(built.schema.begin(), catalog) + RandomBytes(64 << 10, 5);
    struct Case {
        const char *what;
        std::string schema;
    };
    std::vector<Case> cases = {{"cut table catalog", cutCatalog},
                               {"random catalog", randomCatalog}};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // The shift runs from 0 to 11: seed 1 gives 128 bytes, seed 11 gives 131072 and seed 12
        // gives 64.
        const size_t size = size_t{64} << (seed % 12);  // 128 bytes to 128 KiB
        cases.push_back({"random bytes", RandomBytes(size, seed)});
        cases.push_back({"PNG", png + RandomBytes(size, seed + 1000)});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].what) + " " + std::to_string(cases[i].schema.size()));
        const rbhost::DatabasePaths paths =
            PairOf(folder.path() / std::to_string(i), cases[i].schema);
        EXPECT_EQ(Refusal(paths), "refused");
    }
}

// A schema file of 600 bytes: settings at 0, both catalogs at byte 100 unless changed.
std::string SmallSchema(uint16_t settingsPos, uint16_t columnCatalogStart, uint16_t tableCount) {
    // Bytes not set below stay blanks, so a 16-bit field left alone reads as 0x2020. The settings
    // position counts from 0 and the catalog starts from 1: 550 means byte 550, while 101 means
    // byte 100 and 700 means byte 699.
    std::string schema(600, ' ');
    // Low byte first: 550 is 0x0226 and is stored as 0x26, 0x02.
    const auto put16 = [&schema](int offset, uint16_t value) {
        schema[size_t(offset)] = static_cast<char>(value & 0xFF);
        schema[size_t(offset) + 1] = static_cast<char>(value >> 8);
    };
    put16(hb::kSettingsPos, settingsPos);
    put16(hb::kTableCatalogStart, 101);
    put16(hb::kColumnCatalogStart, columnCatalogStart);
    put16(hb::kTableCount, tableCount);
    return schema;
}

TEST(Recognition, TheMessageSaysWhy) {
    const rbtest::ScratchFolder folder("recognition");
    std::string garbageEntries = SmallSchema(0, 101, 3);
    // Puts a control byte in the fourth character of the first two names. The third entry stays
    // blank and is not counted, which gives the "2 of the first 3" in the expected reason.
    for (size_t entry = 0; entry < 2; ++entry)
        garbageEntries[100 + te::kSize * entry + te::kName + 3] = '\x07';
    struct Case {
        std::string schema;
        const char *reason;
    };
    // Each of the first three cases spoils one field. Position 550 lies inside the 600 bytes, but
    // the settings block does not fit behind it; 100 entries of 42 bytes need 4200, and the file
    // has 500 from byte 100 on.
    const Case cases[] = {
        {SmallSchema(550, 101, 1),
         "its settings block at byte 550 lies outside the file (the schema file holds 600 bytes)"},
        {SmallSchema(0, 700, 1),
         "its column catalog at byte 699 lies outside the file (the schema file holds 600 bytes)"},
        {SmallSchema(0, 101, 100),
         "its 100 table entries from byte 100 need 4200 bytes and cannot all lie in the file"},
        {garbageEntries,
         "2 of the first 3 table entries hold control bytes in their names, a negative column "
         "count or column types outside 1 to 8"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].reason);
        try {
            const rbhost::Database database(
                Library(), PairOf(folder.path() / std::to_string(i), cases[i].schema), Cp437());
            ADD_FAILURE() << "opened";
        } catch (const rbhost::Error &error) {
            EXPECT_EQ(error.kind(), rbhost::ErrorKind::kNotADatabase);
            EXPECT_NE(std::string(error.what())
                          .find(std::string("X1.RBF: not an RBase 5000 database: ") +
                                cases[i].reason),
                      std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
