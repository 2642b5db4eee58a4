// VwStreamOpen and VwStreamClose: the file type and name checks, the OpenInfoRecord, the
// schema file's open by path and beside the data file, the first user table, and the release
// of everything an open took when it refuses, on databases written by rbmake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "filter.h"
#include "databases.h"
#include "format.h"
#include "state/instance.h"
#include "io/reader.h"
#include "memory_file.h"
#include "rbmake.h"
#include "schema_layout.hpp"
#include "stream.h"

namespace {

using namespace std::string_literals;
using rbtest::Col;
using rbtest::IntegerColumn;
using rbtest::PassedOverTable;
using rbtest::Quote;
using rbtest::SystemTable;
using rbtest::UserTable;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Names a parameterized case after its `name` field.
struct CaseName {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param> &param) const {
        return param.param.name;
    }
};

constexpr char kData[] = "SHOP2.RBF";
constexpr char kSchema[] = "SHOP1.RBF";

// The schema file's path for a data file path ending in "2.RBF".
std::string SchemaPathOf(const std::string &dataPath) {
    return dataPath.substr(0, dataPath.size() - 5) + "1.RBF";
}

std::string Quoted(const std::string &text) { return Quote(text.data(), text.size()); }

std::string PathOpen(const std::string &path, int result) {
    return "open(1," + Quoted(path) + ")=" + std::to_string(result);
}

// How the kit logs a kind 9 open through the data file of `dataPath`.
std::string RelatedOpen(const std::string &dataPath, const std::string &shownName, int result) {
    return "open(9," + rbtest::BareNameOf(dataPath) + "," + shownName + ")=" +
           std::to_string(result);
}

// System tables and a passed-over entry before CUSTOMER, the first user table; a second user
// table and another system table after it.
rbmake::Database Shop() {
    using rbmake::ColumnType;
    rbmake::Table customer = UserTable(
        "CUSTOMER", {Col("ID", ColumnType::Integer), Col("NAME", ColumnType::Text, 20),
                     Col("SINCE", ColumnType::Date), Col("BALANCE", ColumnType::Currency),
                     Col("NOTES", ColumnType::Note)});
    customer.records = {
        rbmake::Record::Live({int64_t{1}, "Ann"s, rbmake::Date::FromIso("2020-02-29"),
                              rbmake::Money::FromDecimal("12.50", 2), "first visit"s}),
        rbmake::Record::Dead(),
        rbmake::Record::Live({int64_t{2}, rbmake::Null{}, rbmake::Null{},
                              rbmake::Money::FromDecimal("-3.25", 2), rbmake::Null{}}),
    };
    rbmake::Table orders = UserTable("ORDERS", {Col("ID", ColumnType::Integer)});
    orders.records = {rbmake::Record::Live({int64_t{7}})};
    return rbtest::Shop({SystemTable("SYSINFO"), PassedOverTable("OLD", {IntegerColumn("ID")}),
                         customer, orders, SystemTable("VIEWS")});
}

class OpenTest : public testing::Test {
protected:
    // Adds the data file at dataPath and the schema file at schemaPath (none when empty).
    rbmake::BuiltDatabase AddDatabase(const rbmake::Database &database,
                                      const std::string &dataPath = kData,
                                      const std::string &schemaPath = kSchema) {
        rbmake::BuiltDatabase built = rbmake::Build(database);
        files_.Add(dataPath, built.data);
        if (!schemaPath.empty()) files_.Add(schemaPath, built.schema);
        return built;
    }
    // Nothing the refused open took is left open: only the host's own data file.
    void ExpectOnlyTheDataFileOpen() {
        EXPECT_EQ(files_.OpenCount(), 1);
        EXPECT_THAT(files_.LogOf("close"), IsEmpty());
    }
    // The schema file was opened and closed again; the data file is untouched.
    void ExpectSchemaOpenedAndClosed(const std::string &dataPath = kData) {
        EXPECT_EQ(files_.OpensOf(kSchema), 1);
        EXPECT_EQ(files_.OpenCount(kSchema), 0);
        EXPECT_EQ(files_.OpenCount(dataPath), 1);
        EXPECT_THAT(files_.LogOf("close"), ElementsAre("close(SHOP1.RBF)=0"));
    }

    rbtest::MemoryFileSystem files_;
};

// ---- The opened stream -------------------------------------------------------------------

TEST_F(OpenTest, LoadsTheFirstUserTable) {
    const rbmake::BuiltDatabase built = AddDatabase(Shop());
    rbtest::Stream stream(files_, kData);
    std::memset(&stream.data(), 0x5A, sizeof stream.data());  // the open clears it first
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);

    VwSaveData save;
    VwGetData(&save, stream.instance());
    EXPECT_EQ(save.seekPosition, 0u);
    EXPECT_EQ(save.recordIndex, 0);
    EXPECT_EQ(save.tableIndex, 2);
    EXPECT_EQ(std::string(save.tableName, sizeof save.tableName), "CUSTOMER\0"s);
    EXPECT_EQ(save.nextRecordPos, static_cast<int32_t>(built.layout.tables[2].firstRecordPos));
    EXPECT_EQ(save.recordPos, 0u);

    const rbfilter::VwStreamData &data = stream.data();
    EXPECT_EQ(data.section.sectionTable, save.tableIndex);
    EXPECT_EQ(data.section.recordCount, 2);
    ASSERT_EQ(data.section.columnCount, 5);
    struct Expected {
        std::string name;
        int16_t typeCode, width;
    };
    const Expected columns[] = {{"ID      \0"s, 1, 10},
                                {"NAME    \0"s, 3, 20},
                                {"SINCE   \0"s, 4, 8},  // the default picture MM/DD/YY
                                {"BALANCE \0"s, 6, 15},
                                {"NOTES   \0"s, 8, 25}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::Message() << "column " << i);
        const RbColumn &column = data.section.columns[i];
        EXPECT_EQ(std::string(column.name, sizeof column.name), columns[i].name);
        EXPECT_EQ(column.typeCode, columns[i].typeCode);
        EXPECT_EQ(column.width, columns[i].width);
    }
    EXPECT_EQ(data.tableCount, 5);
    EXPECT_EQ(data.dataReader, stream.reader());
    EXPECT_NE(data.schemaReader, nullptr);
    EXPECT_STREQ(data.fileName, kSchema);
    EXPECT_EQ(data.columnIndex, 0);
    EXPECT_EQ(data.stopRequested, 0);
    EXPECT_EQ(data.streaming, 0u);
    EXPECT_EQ(files_.OpenCount(kSchema), 1);
}

TEST_F(OpenTest, CloseAnswersTheSchemaCloseAndLeavesTheDataFile) {
    AddDatabase(Shop());
    rbtest::Stream stream(files_, kData);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    files_.ClearLog();
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_THAT(files_.Log(), ElementsAre("close(SHOP1.RBF)=0"));
    EXPECT_EQ(files_.OpenCount(kSchema), 0);
    EXPECT_EQ(files_.OpenCount(kData), 1);
}

TEST_F(OpenTest, CloseAnswersAFailedClose) {
    AddDatabase(Shop());
    rbtest::Stream stream(files_, kData);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    HostFile *schema = stream.data().schemaReader->file;
    ASSERT_EQ(schema->ops->close(schema), 0);  // closed behind the filter's back
    EXPECT_EQ(stream.Close(), 1);
    EXPECT_THAT(files_.LogOf("close"),
                ElementsAre("close(SHOP1.RBF)=0", "close(SHOP1.RBF)=1 !closed"));
}

// ---- File type and OpenInfoRecord --------------------------------------------------------

struct FileTypeCase {
    const char *name;
    uint16_t fileType;
    int32_t result;
    std::string typeName;  // with its zero byte; empty when refused
};

const FileTypeCase kFileTypes[] = {
    {"RBase", VW_FILE_TYPE_RBASE, VW_OPEN_OK, "RBase \0"s},
    {"RBase5000", VW_FILE_TYPE_RBASE_5000, VW_OPEN_OK, "RBase 5000\0"s},
    {"Type1212", 1212, VW_OPEN_UNREADABLE, ""},
    {"Type1209", 1209, VW_OPEN_UNREADABLE, ""},
    {"Type0", 0, VW_OPEN_UNREADABLE, ""},
    {"Type65535", 65535, VW_OPEN_UNREADABLE, ""},
};

class FileTypeTest : public OpenTest, public testing::WithParamInterface<FileTypeCase> {};

// The record is filled with a sentinel: an accepted type writes bytes 0-7 and the name from
// byte 16 (27 bytes at most), a refused one writes nothing.
TEST_P(FileTypeTest, FillsOpenInfoOnlyForItsTwoTypes) {
    constexpr uint8_t kSentinel = 0xEE;
    AddDatabase(Shop());
    rbtest::Stream stream(files_, kData);
    std::memset(&stream.data(), 0x5A, sizeof stream.data());
    std::vector<uint8_t> record(sizeof(OpenInfoRecord), kSentinel);
    files_.ClearLog();
    const int32_t result =
        VwStreamOpen(stream.reader(), GetParam().fileType, kData,
                     reinterpret_cast<OpenInfoRecord *>(record.data()), stream.instance());
    EXPECT_EQ(result, GetParam().result);

    std::vector<uint8_t> expected(sizeof(OpenInfoRecord), kSentinel);
    if (result == VW_OPEN_OK) {
        const uint32_t words[2] = {122, 0x10100};
        std::memcpy(expected.data(), words, sizeof words);
        std::memcpy(expected.data() + 16, GetParam().typeName.data(), GetParam().typeName.size());
        EXPECT_EQ(VwStreamClose(stream.reader(), stream.instance()), 0);
        EXPECT_EQ(files_.OpenCount(), 1);
    } else {
        const std::vector<uint8_t> zeros(sizeof stream.data(), 0);
        EXPECT_EQ(std::memcmp(&stream.data(), zeros.data(), zeros.size()), 0)
            << "the stream data is cleared before the type is checked";
        EXPECT_THAT(files_.Log(), IsEmpty());
        ExpectOnlyTheDataFileOpen();
    }
    EXPECT_THAT(record, ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Types, FileTypeTest, testing::ValuesIn(kFileTypes),
                         CaseName());

// ---- The data file's name ----------------------------------------------------------------

struct NameCase {
    const char *name;
    std::string dataName;
    std::string schemaPath;  // opened by path; empty when the name is refused
};

const NameCase kNames[] = {
    {"DigitFifthFromTheEnd", "SHOP2.DAT", "SHOP1.DAT"},
    {"OnlyThatDigitChanges", "SHOP22.RBF", "SHOP21.RBF"},
    {"WithFolders", "C:\\DB\\SHOP2.RBF", "C:\\DB\\SHOP1.RBF"},
    {"LengthFiveTestsTheFirst", "2SHOP", "1SHOP"},
    {"LengthFourTestsTheFirst", "2ABC", "1ABC"},
    {"LengthOne", "2", "1"},
    {"OtherDigit", "SHOP3.DAT", ""},
    {"SchemaDigit", "SHOP1.RBF", ""},
    {"LengthThreeWithoutLeadingDigit", "AB2", ""},
    {"LengthFiveWithDigitLast", "ABCD2", ""},
    {"Empty", "", ""},
};

class OpenNameTest : public OpenTest, public testing::WithParamInterface<NameCase> {};

TEST_P(OpenNameTest, DerivesTheSchemaNameOrRefuses) {
    const NameCase &c = GetParam();
    AddDatabase(Shop(), kData, c.schemaPath);
    rbtest::Stream stream(files_, kData);
    files_.ClearLog();
    const int32_t result = stream.OpenAs(VW_FILE_TYPE_RBASE_5000, c.dataName.c_str());
    if (c.schemaPath.empty()) {
        EXPECT_EQ(result, VW_OPEN_UNREADABLE);
        EXPECT_THAT(files_.Log(), IsEmpty());
        ExpectOnlyTheDataFileOpen();
        return;
    }
    EXPECT_EQ(result, VW_OPEN_OK);
    EXPECT_THAT(files_.LogOf("open"), ElementsAre(PathOpen(c.schemaPath, 0)));
    EXPECT_EQ(std::string(stream.data().fileName), c.schemaPath);
    EXPECT_EQ(files_.OpenCount(c.schemaPath), 1);
}

INSTANTIATE_TEST_SUITE_P(Names, OpenNameTest, testing::ValuesIn(kNames),
                         CaseName());

// ---- The open beside the data file -------------------------------------------------------

struct RelatedCase {
    const char *name;
    int32_t infoResult;  // of info 14
    uint32_t nameWidth;  // its answer
    int32_t result;
    std::string kind9Open;  // the logged kind 9 open; empty when none is made
};

const std::string kDeepData = "C:\\DB\\SHOP2.RBF";

const RelatedCase kRelated[] = {
    {"EightBitName", 0, 0, VW_OPEN_OK, RelatedOpen(kDeepData, "\"SHOP1.RBF\"", 0)},
    {"SixteenBitNameWhenInfoAnswers4", 0, 4, VW_OPEN_OK,
     RelatedOpen(kDeepData, "u\"SHOP1.RBF\"", 0)},
    {"EightBitNameForOtherAnswers", 0, 2, VW_OPEN_OK, RelatedOpen(kDeepData, "\"SHOP1.RBF\"", 0)},
    {"FailedInfoGives12", 1, 4, VW_OPEN_NO_SCHEMA, ""},
};

class RelatedOpenTest : public OpenTest, public testing::WithParamInterface<RelatedCase> {};

TEST_P(RelatedOpenTest, FailedPathOpenFallsBackToTheBareName) {
    const RelatedCase &c = GetParam();
    AddDatabase(Shop(), kDeepData, SchemaPathOf(kDeepData));
    files_.FaultsOf(SchemaPathOf(kDeepData)).failPathOpen = true;
    files_.FaultsOf(kDeepData).nameWidthInfo = c.infoResult;
    files_.FaultsOf(kDeepData).nameWidth = c.nameWidth;
    rbtest::Stream stream(files_, kDeepData);
    files_.ClearLog();
    EXPECT_EQ(stream.Open(), c.result);

    std::vector<std::string> opens = {PathOpen(SchemaPathOf(kDeepData), 1)};
    if (!c.kind9Open.empty()) opens.push_back(c.kind9Open);
    EXPECT_THAT(files_.LogOf("open"), ElementsAreArray(opens));
    const std::string info = "info(SHOP2.RBF,14)=" + std::to_string(c.infoResult) +
                             (c.infoResult == 0 ? ":" + std::to_string(c.nameWidth) : "");
    EXPECT_THAT(files_.LogOf("info"), Contains(info));
    if (c.result != VW_OPEN_OK) ExpectOnlyTheDataFileOpen();
}

INSTANTIATE_TEST_SUITE_P(NameWidths, RelatedOpenTest, testing::ValuesIn(kRelated),
                         CaseName());

struct BareNameCase {
    const char *name;
    std::string dataPath;  // every bare schema name is SHOP1.RBF
};

const BareNameCase kBareNames[] = {
    {"NoSeparator", "SHOP2.RBF"},
    {"Backslashes", "C:\\DB\\SHOP2.RBF"},
    {"Slashes", "db/sub/SHOP2.RBF"},
    {"DriveColon", "C:SHOP2.RBF"},
    {"ColonLast", "a\\b/c:SHOP2.RBF"},
    {"SlashLast", "a:b\\c/SHOP2.RBF"},
};

class BareNameTest : public OpenTest, public testing::WithParamInterface<BareNameCase> {};

// The bare name is what follows the last backslash, slash or colon.
TEST_P(BareNameTest, KindNineGetsThePartAfterTheLastSeparator) {
    const std::string &dataPath = GetParam().dataPath;
    AddDatabase(Shop(), dataPath, SchemaPathOf(dataPath));
    files_.FaultsOf(SchemaPathOf(dataPath)).failPathOpen = true;
    rbtest::Stream stream(files_, dataPath);
    files_.ClearLog();
    EXPECT_EQ(stream.Open(), VW_OPEN_OK);
    EXPECT_THAT(files_.LogOf("open"),
                ElementsAre(PathOpen(SchemaPathOf(dataPath), 1),
                            RelatedOpen(dataPath, "\"SHOP1.RBF\"", 0)));
}

INSTANTIATE_TEST_SUITE_P(Paths, BareNameTest, testing::ValuesIn(kBareNames), CaseName());

TEST_F(OpenTest, MissingSchemaFileGives12) {
    AddDatabase(Shop(), kData, "");
    rbtest::Stream stream(files_, kData);
    files_.ClearLog();
    EXPECT_EQ(stream.Open(), VW_OPEN_NO_SCHEMA);
    EXPECT_THAT(files_.LogOf("open"),
                ElementsAre(PathOpen(kSchema, 1), RelatedOpen(kData, "\"SHOP1.RBF\"", 1)));
    ExpectOnlyTheDataFileOpen();
}

// ---- The delivered-position set ---------------------------------------------------------

// The open makes the set before it opens the schema file; a heap that refuses it answers 12
// with nothing opened.
TEST_F(OpenTest, HeapRefusingTheDeliveredSetGives12) {
    AddDatabase(Shop());
    rbtest::Stream stream(files_, kData);
    files_.ClearLog();
    rbtest::AllocationCounter counter;
    counter.FailAllocation(1);
    const int32_t result = stream.Open();
    counter.Stop();
    EXPECT_EQ(result, VW_OPEN_NO_SCHEMA);
    EXPECT_THAT(files_.LogOf("open"), IsEmpty());
    EXPECT_EQ(stream.instance()->delivered, nullptr);
    ExpectOnlyTheDataFileOpen();
}

// An open stream holds the set until its close; a refused open keeps none; a second open
// without a close keeps the set it has.
TEST_F(OpenTest, TheDeliveredSetLastsFromOpenToClose) {
    AddDatabase(Shop());
    rbtest::Stream stream(files_, kData);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    const rbfilter::DeliveredSet *set = stream.instance()->delivered;
    ASSERT_NE(set, nullptr);
    // A second open leaves the first one's schema file open, as a host that opens twice
    // without a close would; the test closes it itself.
    VwReader *firstSchema = stream.data().schemaReader;
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    EXPECT_EQ(stream.instance()->delivered, set);
    HostFile *firstFile = rbfilter::ReaderFree(firstSchema);
    firstFile->ops->close(firstFile);
    stream.Close();
    EXPECT_EQ(stream.instance()->delivered, nullptr);

    files_.Add(kSchema, {});
    EXPECT_EQ(stream.Open(), VW_OPEN_UNREADABLE);
    EXPECT_EQ(stream.instance()->delivered, nullptr);
}

// ---- Names longer than fileName holds ----------------------------------------------------

enum class LongNameOpen { ByPath, BareNameBeside, Refused };

struct LongNameCase {
    const char *name;
    std::string dataPath;
    LongNameOpen open;
};

std::string Folder(size_t letters) { return "C:\\" + std::string(letters, 'D') + "\\"; }
std::string BareData(size_t length) { return std::string(length - 5, 'S') + "2.RBF"; }

const LongNameCase kLongNames[] = {
    {"Length147OpensByPath", Folder(134) + "SHOP2.RBF", LongNameOpen::ByPath},
    {"Length148OpensTheBareName", Folder(135) + "SHOP2.RBF", LongNameOpen::BareNameBeside},
    {"DeepFolderOpensTheBareName", Folder(1000) + "SHOP2.RBF", LongNameOpen::BareNameBeside},
    {"BareName147Fits", Folder(1) + BareData(147), LongNameOpen::BareNameBeside},
    {"BareName148IsRefused", Folder(1) + BareData(148), LongNameOpen::Refused},
    {"Name148WithoutFoldersIsRefused", BareData(148), LongNameOpen::Refused},
};

class LongNameTest : public OpenTest, public testing::WithParamInterface<LongNameCase> {};

// Path opens would succeed: a logged kind 1 open shows that it was not skipped.
TEST_P(LongNameTest, ShortensToTheBareNameWithinTheField) {
    const LongNameCase &c = GetParam();
    const std::string schemaPath = SchemaPathOf(c.dataPath);
    AddDatabase(Shop(), c.dataPath, schemaPath);
    rbtest::Stream stream(files_, c.dataPath);
    files_.ClearLog();
    const int32_t result = stream.Open();

    const std::string bareSchema = rbtest::BareNameOf(schemaPath);
    switch (c.open) {
        case LongNameOpen::ByPath:
            EXPECT_EQ(result, VW_OPEN_OK);
            EXPECT_THAT(files_.LogOf("open"), ElementsAre(PathOpen(schemaPath, 0)));
            EXPECT_EQ(std::string(stream.data().fileName), schemaPath);
            break;
        case LongNameOpen::BareNameBeside:
            EXPECT_EQ(result, VW_OPEN_OK);
            EXPECT_THAT(files_.LogOf("open"),
                        ElementsAre(RelatedOpen(c.dataPath, Quoted(bareSchema), 0)));
            EXPECT_EQ(std::string(stream.data().fileName), bareSchema);
            break;
        case LongNameOpen::Refused:
            EXPECT_EQ(result, VW_OPEN_UNREADABLE);
            EXPECT_THAT(files_.Log(), IsEmpty());
            ExpectOnlyTheDataFileOpen();
            break;
    }
    // Everything after the field is still as the open cleared it.
    const auto *bytes = reinterpret_cast<const uint8_t *>(&stream.data());
    const size_t after = offsetof(rbfilter::VwStreamData, fileName) + rbfilter::kFileNameRoom;
    for (size_t i = after; i < sizeof(rbfilter::VwStreamData); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i << " of the stream data";
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNameTest, testing::ValuesIn(kLongNames),
                         CaseName());

// ---- Catalogs that refuse the open -------------------------------------------------------

struct CatalogCase {
    const char *name;
    std::vector<rbmake::Table> tables;
    bool emptySchemaFile;
};

std::vector<CatalogCase> CatalogsWithoutUserTables() {
    return {
        {"OnlySystemTables",
         {SystemTable("SYSINFO"), SystemTable("VIEWS"), SystemTable("RULES")},
         false},
        {"OnlyPassedOverEntries",
         {PassedOverTable("GONE", {IntegerColumn("ID")}),
          PassedOverTable("OLD", {IntegerColumn("ID")})},
         false},
        {"SystemAndPassedOver",
         {SystemTable("SYSINFO"), PassedOverTable("GONE", {IntegerColumn("ID")})}, false},
        {"NoTables", {}, false},
        {"EmptySchemaFile", {}, true},
    };
}

class NoUserTableTest : public OpenTest, public testing::WithParamInterface<CatalogCase> {};

TEST_P(NoUserTableTest, Gives9WithTheSchemaFileClosed) {
    AddDatabase(rbtest::Shop(GetParam().tables));
    if (GetParam().emptySchemaFile) files_.Add(kSchema, {});
    rbtest::Stream stream(files_, kData);
    EXPECT_EQ(stream.Open(), VW_OPEN_UNREADABLE);
    ExpectSchemaOpenedAndClosed();
}

INSTANTIATE_TEST_SUITE_P(Catalogs, NoUserTableTest, testing::ValuesIn(CatalogsWithoutUserTables()),
                         CaseName());

enum class FailingSeek { Settings, TableEntry, ColumnCatalog };

struct SeekFailureCase {
    const char *name;
    FailingSeek seek;
};

class SchemaSeekFailureTest : public OpenTest,
                              public testing::WithParamInterface<SeekFailureCase> {};

// The schema file's seeks start failing once a chosen block has been read: the header block
// (the settings seek fails), the settings block, or CUSTOMER's entry (its last byte is the
// first one no earlier entry read covers).
TEST_P(SchemaSeekFailureTest, Gives9WithTheSchemaFileClosed) {
    const rbmake::BuiltDatabase built = AddDatabase(Shop(), kData, "");
    const uint32_t triggers[] = {0, built.layout.settingsPos,
                                 built.layout.tables[2].entryPos +
                                     rbfilter::kSchemaBlockSize - 1};
    const uint64_t trigger = triggers[static_cast<int>(GetParam().seek)];
    files_.AddVirtual(kSchema, built.schema.size(), [schema = built.schema, trigger](uint64_t at) {
        if (at == trigger)
            rbtest::MemoryFileSystem::Current()->FaultsOf(kSchema).seeks = rbtest::Failing::Every();
        return schema[at];
    });
    rbtest::Stream stream(files_, kData);
    EXPECT_EQ(stream.Open(), VW_OPEN_UNREADABLE);
    EXPECT_THAT(files_.LogOf("seek"), Contains(testing::EndsWith(")=1")));
    ExpectSchemaOpenedAndClosed();
}

INSTANTIATE_TEST_SUITE_P(Seeks, SchemaSeekFailureTest,
                         testing::Values(SeekFailureCase{"Settings", FailingSeek::Settings},
                                         SeekFailureCase{"TableEntry", FailingSeek::TableEntry},
                                         SeekFailureCase{"ColumnCatalog",
                                                         FailingSeek::ColumnCatalog}),
                         CaseName());

}  // namespace
