// Position save and restore: the four block copies, VwStreamTell, VwStreamSeek with and
// without a table reload, resuming in a fresh instance after any record break, and the
// restored positions the record loop must end safely (a table's last record, a damaged chain,
// a negative link put back by the host).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "database_files.h"
#include "events.h"
#include "random_database.h"

namespace rbtest {
namespace {

using rbmake::ColumnType;
using rbmake::Record;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What a host notes to come back later: both blocks, with the reader's position as the
// save block's seekPosition.
struct Noted {
    VwSaveData save{};
    VwSectionData section{};
};

Noted NoteAt(Stream &stream) {
    Noted noted;
    VwGetData(&noted.save, stream.instance());
    VwGetSectionData(&noted.section, stream.instance());
    VwStreamTell(stream.reader(), &noted.save.seekPosition);
    return noted;
}

void Restore(Stream &stream, const Noted &noted, bool withSection = true) {
    VwSetData(&noted.save, stream.instance());
    if (withSection) VwSetSectionData(&noted.section, stream.instance());
    EXPECT_EQ(VwStreamSeek(stream.reader(), stream.instance()), 0);
}

// An opened stream whose output goes to `host`, which keeps the field descriptions it saw
// on another instance, as a host resuming there would.
std::unique_ptr<Stream> OpenSharing(DatabaseFiles &database, RecordingHost &host,
                                    uint32_t capacity = 0) {
    StreamOptions options;
    options.readerCapacity = capacity;
    options.attachHost = false;
    auto stream = std::make_unique<Stream>(database.files(),
                                           rbmake::DataFileName(database.built().name), options);
    host.Attach(stream->instance());
    EXPECT_EQ(stream->Open(), VW_OPEN_OK);
    return stream;
}

Record Numbered(int64_t n) { return Record::Live({n, std::string("r") + std::to_string(n)}); }

// Two tables: FIRST of five records with dead slots, SECOND of two with other columns.
rbmake::Database TwoTables() {
    rbmake::Database database = OneTable(
        {Col("N", ColumnType::Integer), TextCol("NAME", 4)},
        {Numbered(1), Record::Dead(0), Numbered(2), Numbered(3), Record::Dead(-3), Numbered(4),
         Numbered(5)});
    database.tables[0].name = "FIRST";
    rbmake::Table second;
    second.name = "SECOND";
    second.columns = {TextCol("WORD", 6), Col("AT", ColumnType::Time), Col("N", ColumnType::Integer)};
    second.records = {Record::Live({std::string("alpha"), rbmake::Time{1}, int64_t{10}}),
                      Record::Dead(0),
                      Record::Live({std::string("beta"), rbmake::Time{2}, int64_t{20}}),
                      Record::Live({std::string("gamma"), rbmake::Time{3}, int64_t{30}})};
    database.tables.push_back(second);
    return database;
}

// ---- The entry points themselves --------------------------------------------------------

TEST(SaveBlocks, TellRightAfterLocalUpIsZero) {
    DatabaseFiles database(TwoTables());
    Stream stream(database.files(), kDataPath);
    uint32_t position = 77;
    EXPECT_EQ(VwStreamTell(stream.reader(), &position), 0);
    EXPECT_EQ(position, 0u);
}

TEST(SaveBlocks, BlocksComeBackByteForByteAndNothingElseChanges) {
    DatabaseFiles database(TwoTables());
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    uint8_t save[VW_SAVE_DATA_SIZE];
    uint8_t section[VW_SECTION_DATA_SIZE];
    for (size_t i = 0; i < sizeof save; ++i) save[i] = static_cast<uint8_t>(0xC3 ^ i);
    for (size_t i = 0; i < sizeof section; ++i) section[i] = static_cast<uint8_t>(i * 7 + 1);
    const auto *whole = reinterpret_cast<const uint8_t *>(&stream.data());
    const std::vector<uint8_t> rest(whole + sizeof save + sizeof section, whole + VW_STREAM_DATA_SIZE);

    VwSetData(save, stream.instance());
    VwSetSectionData(section, stream.instance());
    uint8_t saveBack[VW_SAVE_DATA_SIZE] = {};
    uint8_t sectionBack[VW_SECTION_DATA_SIZE] = {};
    VwGetData(saveBack, stream.instance());
    VwGetSectionData(sectionBack, stream.instance());
    EXPECT_EQ(std::memcmp(save, saveBack, sizeof save), 0);
    EXPECT_EQ(std::memcmp(section, sectionBack, sizeof section), 0);
    EXPECT_EQ(std::memcmp(whole, save, sizeof save), 0);
    EXPECT_EQ(std::memcmp(whole + sizeof save, section, sizeof section), 0);
    EXPECT_EQ(std::vector<uint8_t>(whole + sizeof save + sizeof section, whole + VW_STREAM_DATA_SIZE),
              rest);
}

class Seeking : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(stream_.Open(), VW_OPEN_OK);
        stream_.Section();
        stream_.host().AnswerBreaks({1});
        stream_.Read();  // the buffer now holds the start of the data file
        ASSERT_GT(database_.built().data.size(), 2 * 2048u);
    }

    static rbmake::Database ManyRecords() {
        std::vector<Record> records;
        for (int i = 0; i < 400; ++i) records.push_back(Numbered(i));
        return OneTable({Col("N", ColumnType::Integer), TextCol("NAME", 4)}, records);
    }

    void SeekTo(uint32_t position) {
        Noted noted = NoteAt(stream_);
        noted.save.seekPosition = position;
        database_.files().ClearLog();
        Restore(stream_, noted);
    }

    DatabaseFiles database_{ManyRecords()};
    Stream stream_{database_.files(), kDataPath};
};

TEST_F(Seeking, InsideTheBufferMakesNoHostCall) {
    SeekTo(100);
    EXPECT_THAT(database_.files().Log(), IsEmpty());
    EXPECT_EQ(ReaderPosition(stream_), 100u);
}

TEST_F(Seeking, OutsideTheBufferMakesOneSeek) {
    SeekTo(3000);
    EXPECT_THAT(database_.files().Log(), ElementsAre("seek(SHOP2.RBF,3000)=0"));
}

TEST_F(Seeking, SameTableReadsNothingFromTheSchema) {
    SeekTo(database_.RecordPos(0, 7));
    EXPECT_EQ(database_.SchemaCalls("read") + database_.SchemaCalls("seek"), 0u);
    EventWindow window(stream_.host());
    stream_.Read();
    EXPECT_THAT(RecordsIn(window.Events())[0].cells, ElementsAre("int 7", "text \"r7\" 2 0"));
}

// ---- Resuming ---------------------------------------------------------------------------

class Resume : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(first_->Open(), VW_OPEN_OK); }

    // Streams the database as a host does until the break of the record at `position`,
    // notes the position there and stops.
    std::optional<Noted> ReadUntilBreakOf(uint32_t position) {
        std::optional<Noted> noted;
        first_->host().OnBreak([&](uint32_t code, uint32_t value) {
            if (code != SO_BREAK_RECORD || value != position) return 0;
            noted = NoteAt(*first_);
            return 1;
        });
        for (int calls = 0; calls < 100 && !noted; ++calls) {
            first_->Section();
            first_->Read();
        }
        first_->host().OnBreak(nullptr);
        return noted;
    }

    DatabaseFiles database_{TwoTables()};
    std::unique_ptr<Stream> first_ = std::make_unique<Stream>(database_.files(), kDataPath);
};

TEST_F(Resume, AtARecordBreakInAFreshInstance) {
    const std::optional<Noted> noted = ReadUntilBreakOf(database_.RecordPos(0, 2));
    ASSERT_TRUE(noted);
    std::unique_ptr<Stream> second = OpenSharing(database_, first_->host());
    Restore(*second, *noted);
    EventWindow window(first_->host());
    second->Read();
    EXPECT_THAT(Breaks(window.Events()),
                ElementsAre(Break5(database_.RecordPos(0, 3)), Break5(database_.RecordPos(0, 5)),
                            Break5(database_.RecordPos(0, 6)), "break 3 0"));
    EXPECT_THAT(RecordsIn(window.Events())[0].cells, ElementsAre("int 3", "text \"r3\" 2 0"));
}

// A save block alone names SECOND while FIRST is loaded: the seek loads SECOND's columns and
// keeps the saved link, not SECOND's first-record position.
TEST_F(Resume, SaveBlockOfAnotherTableReloadsItsColumns) {
    const std::optional<Noted> noted = ReadUntilBreakOf(database_.RecordPos(1, 0));
    ASSERT_TRUE(noted);
    std::unique_ptr<Stream> second = OpenSharing(database_, first_->host());
    ASSERT_EQ(second->data().section.sectionTable, 0);
    Restore(*second, *noted, false);
    const rbfilter::VwStreamData &data = second->data();
    EXPECT_EQ(data.section.sectionTable, 1);
    EXPECT_EQ(data.section.columnCount, 3);
    EXPECT_EQ(data.section.columns[1].typeCode, 5);
    EXPECT_EQ(data.save.nextRecordPos, noted->save.nextRecordPos);
    EXPECT_NE(static_cast<uint32_t>(data.save.nextRecordPos), database_.table(1).firstRecordPos);
    EventWindow window(first_->host());
    second->Read();
    EXPECT_THAT(DecodeCells(CellEventsIn(window.Events())),
                ElementsAre("text beta", "time 2", "int 20", "text gamma ", "time 3", "int 30"));
}

// VwStreamRead makes the same check on entry: a section block of FIRST put back after the
// seek still gives SECOND's columns to the record the save block names.
TEST_F(Resume, ReadReloadsTheColumnsTheSaveBlockNames) {
    const std::optional<Noted> noted = ReadUntilBreakOf(database_.RecordPos(1, 0));
    ASSERT_TRUE(noted);
    std::unique_ptr<Stream> second = OpenSharing(database_, first_->host());
    VwSectionData firstTable{};
    VwGetSectionData(&firstTable, second->instance());
    Restore(*second, *noted, false);
    VwSetSectionData(&firstTable, second->instance());
    EventWindow window(first_->host());
    second->Read();
    EXPECT_EQ(second->data().section.sectionTable, 1);
    EXPECT_THAT(DecodeCells(CellEventsIn(window.Events())),
                ElementsAre("text beta", "time 2", "int 20", "text gamma ", "time 3", "int 30"));
}

// Noted at the break of a table's last record, a position resumes with the end of that table.
TEST_F(Resume, AfterTheLastRecordOfATableItEnds) {
    const std::optional<Noted> noted = ReadUntilBreakOf(database_.RecordPos(0, 6));
    ASSERT_TRUE(noted);
    std::unique_ptr<Stream> second = OpenSharing(database_, first_->host());
    Restore(*second, *noted);
    EventWindow window(first_->host());
    second->Read();
    EXPECT_THAT(window.Events(), ElementsAre("break 3 0"));
    second->Section();
    window.Restart();
    second->Read();
    EXPECT_THAT(Breaks(window.Events()),
                ElementsAre(Break5(database_.RecordPos(1, 0)), Break5(database_.RecordPos(1, 2)),
                            Break5(database_.RecordPos(1, 3)), "break 2 0"));
}

// After a table ended, a position put back streams again from there.
TEST_F(Resume, SeekReopensAStreamWhoseTableEnded) {
    const std::optional<Noted> noted = ReadUntilBreakOf(database_.RecordPos(1, 0));
    ASSERT_TRUE(noted);
    first_->Read();
    ASSERT_EQ(first_->host().LastBreakCode(), uint32_t{SO_BREAK_SECTION_LAST});
    Restore(*first_, *noted);
    EventWindow window(first_->host());
    first_->Read();
    EXPECT_THAT(Breaks(window.Events()),
                ElementsAre(Break5(database_.RecordPos(1, 2)), Break5(database_.RecordPos(1, 3)),
                            "break 2 0"));
}

// ---- Damaged chains and hostile save blocks ----------------------------------------------

// FIRST's third record links past the end of the data while the count says four.
rbmake::Database ChainOffTheEnd() {
    rbmake::Database database = OneTable({Col("N", ColumnType::Integer), TextCol("NAME", 4)},
                                         {Numbered(1), Numbered(2), Numbered(3)});
    database.tables[0].records[2].link = 100000;
    database.tables[0].recordCount = 4;
    return database;
}

TEST(RestoreDamage, SeekForgetsThatTheChainEnded) {
    DatabaseFiles database(ChainOffTheEnd());
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    std::optional<Noted> noted;
    stream.host().OnBreak([&](uint32_t code, uint32_t value) {
        if (code == SO_BREAK_RECORD && value == database.RecordPos(0, 0)) noted = NoteAt(stream);
        return 0;
    });
    stream.ReadAll();
    ASSERT_TRUE(noted);
    EXPECT_EQ(stream.host().Count("abort 9"), 1u);
    Restore(stream, *noted);
    EventWindow window(stream.host());
    stream.Read();
    EXPECT_THAT(Breaks(window.Events()),
                ElementsAre(Break5(database.RecordPos(0, 1)), "abort 9",
                            Break5(database.RecordPos(0, 2)), "break 2 0"));
}

// The section's search met a dead slot linking to itself and ended the table; a position the
// host puts back afterwards streams from there all the same.
TEST(RestoreDamage, PositionPutBackAfterADamagedSearchStreams) {
    rbmake::Database description = OneTable({Col("N", ColumnType::Integer), TextCol("NAME", 4)},
                                             {Record::Dead(0), Numbered(1), Numbered(2), Numbered(3)});
    description.tables[0].records[0].link = rbmake::Build(description).layout.tables[0].records[0].headerPos;
    DatabaseFiles database(description);
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    ASSERT_EQ(stream.host().Count("abort 9"), 1u);
    Noted noted = NoteAt(stream);
    noted.save.recordIndex = 1;
    noted.save.seekPosition = database.RecordPos(0, 2);
    noted.save.nextRecordPos = static_cast<int32_t>(database.table(0).records[2].link);
    Restore(stream, noted);
    EventWindow window(stream.host());
    stream.Read();
    EXPECT_THAT(Breaks(window.Events()),
                ElementsAre(Break5(database.RecordPos(0, 2)), Break5(database.RecordPos(0, 3)),
                            "break 2 0"));
}

// A negative link in a save block the host put back: the record the reader stands on is
// delivered, then the walk refuses the link with one abort and the table ends.
TEST(RestoreDamage, NegativeLinkPutBackIsRefusedWithOneAbort) {
    rbmake::Database description = TwoTables();
    description.tables.pop_back();
    DatabaseFiles database(description);
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    stream.host().AnswerBreaks({1});
    stream.Read();
    Noted noted = NoteAt(stream);
    noted.save.nextRecordPos = static_cast<int32_t>(0x80000000u | database.HeaderPos(0, 3));
    Restore(stream, noted);
    EventWindow window(stream.host());
    stream.Read();
    EXPECT_THAT(Breaks(window.Events()),
                ElementsAre("abort 9", Break5(database.RecordPos(0, 2)), "break 2 0"));
}

// A save block naming a table past the end of the catalog: the seek loads nothing, and every
// read sends break 2 alone, as no table is left.
TEST(RestoreDamage, TableIndexPastTheCatalogGivesBreak2ToEveryRead) {
    DatabaseFiles database(TwoTables());
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    for (const uint16_t tableIndex : {uint16_t{2}, uint16_t{500}, uint16_t{65535}}) {
        Noted noted = NoteAt(stream);
        noted.save.tableIndex = tableIndex;
        database.files().ClearLog();
        Restore(stream, noted, false);
        EXPECT_EQ(database.SchemaCalls("read"), 0u) << tableIndex;
        EventWindow window(stream.host());
        stream.Read();
        stream.Read();
        EXPECT_THAT(window.Events(), ElementsAre("break 2 0", "break 2 0")) << tableIndex;
    }
}

// FIRST, SECOND and a system table last: a save block naming the system table alone makes
// the reload pass over it and find no user table left, which leads to break 2 as the end of
// the catalog does, whether the reload is the seek's or the read's.
class ReloadFindsNoTable : public ::testing::TestWithParam<bool> {};

TEST_P(ReloadFindsNoTable, GivesBreak2ToEveryRead) {
    const bool throughSeek = GetParam();
    rbmake::Database description = TwoTables();
    rbmake::Table system;
    system.name = "SYSINFO";
    system.system = true;
    system.columns = {TextCol("KEY", 8)};
    system.records = {Record::Live({std::string("v1")})};
    description.tables.push_back(system);
    DatabaseFiles database(description);
    Stream stream(database.files(), kDataPath);
    ASSERT_EQ(stream.Open(), VW_OPEN_OK);
    stream.Section();
    Noted noted = NoteAt(stream);
    noted.save.tableIndex = 2;
    VwSetData(&noted.save, stream.instance());
    if (throughSeek) VwStreamSeek(stream.reader(), stream.instance());
    EventWindow window(stream.host());
    stream.Read();
    stream.Read();
    EXPECT_THAT(window.Events(), ElementsAre("break 2 0", "break 2 0"));
    EXPECT_EQ(stream.data().save.tableIndex, 3);
}

INSTANTIATE_TEST_SUITE_P(SeekOrRead, ReloadFindsNoTable, ::testing::Bool());

// After break 3 a seek back into the ended table ends the repeat: the read streams from the
// restored record again.
TEST_F(Resume, SeekEndsTheRepeatOfBreak3) {
    const std::optional<Noted> noted = ReadUntilBreakOf(database_.RecordPos(0, 5));
    ASSERT_TRUE(noted);
    first_->Read();
    ASSERT_EQ(first_->host().LastBreakCode(), uint32_t{SO_BREAK_SECTION_NEXT});
    Restore(*first_, *noted);
    EventWindow window(first_->host());
    first_->Read();
    EXPECT_THAT(Breaks(window.Events()),
                ElementsAre(Break5(database_.RecordPos(0, 6)), "break 3 0"));
}

// ---- Every break, restored into another instance -------------------------------------------

class ResumeEverywhere : public ::testing::TestWithParam<std::tuple<uint64_t, uint32_t>> {};

// The host stops at every record break, notes the position, and goes on in a fresh instance;
// at a section end it goes on in the same one, as nothing is left to note there.
TEST_P(ResumeEverywhere, GivesTheEventsOfAnUninterruptedRead) {
    const auto &[seed, capacity] = GetParam();
    const rbmake::Database description = RandomDatabase(seed);
    DatabaseFiles database(description);
    const std::vector<std::string> uninterrupted = ReadEverything(database, capacity);

    RecordingHost host;
    std::optional<Noted> noted;
    std::unique_ptr<Stream> stream = OpenSharing(database, host, capacity);
    host.OnBreak([&](uint32_t code, uint32_t) {
        if (code == SO_BREAK_RECORD) noted = NoteAt(*stream);
        return 1;
    });
    bool inSection = false;
    for (int calls = 0; calls < 100000 && host.LastBreakCode() != SO_BREAK_SECTION_LAST; ++calls) {
        if (!inSection) stream->Section();
        inSection = true;
        noted.reset();
        stream->Read();
        if (host.LastBreakCode() == SO_BREAK_SECTION_NEXT) {
            inSection = false;
        } else if (host.LastBreakCode() == SO_BREAK_RECORD) {
            ASSERT_TRUE(noted);
            const Noted position = *noted;
            stream = OpenSharing(database, host, capacity);
            Restore(*stream, position);
        }
    }
    EXPECT_EQ(host.Events(), uninterrupted);
}

INSTANTIATE_TEST_SUITE_P(SeedsAndReaders, ResumeEverywhere,
                         ::testing::Combine(::testing::Values(uint64_t{1}, uint64_t{5}),
                                            ::testing::ValuesIn(kReaderCapacities)));

}  // namespace
}  // namespace rbtest
