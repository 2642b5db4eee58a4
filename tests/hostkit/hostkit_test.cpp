// The host kit's API against databases rbmake writes, read through the built filter: the
// table list, columnar batches of every type with nulls, column projection, starting at
// any table, damage reported with the rows kept, and databases streamed on several threads
// at once.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit_library.h"
#include "rbfilter/schema_layout.hpp"
#include "rbhost/database.h"
#include "rbhost/error.h"
#include "rbmake.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using rbhost::CellDelivery;
using rbhost::ColumnType;
using rbhost::RowBatch;
using rbhost::TableInfo;
using rbhost::TableResult;
using rbmake::ColumnType::Currency;
using rbmake::ColumnType::Date;
using rbmake::ColumnType::Double;
using rbmake::ColumnType::Integer;
using rbmake::ColumnType::Note;
using rbmake::ColumnType::Real;
using rbmake::ColumnType::Text;
using rbmake::ColumnType::Time;

// Callers pass a length for Text columns and leave it at 0 for the other types, whose size the
// type itself settles. For Text it is the declared width, which the table list hands back as
// `width`.
rbmake::Column Col(const char *name, rbmake::ColumnType type, int16_t length = 0) {
    return rbmake::Column{name, type, length};
}

// Sets the name, columns and records and leaves the other members of the table at their defaults.
// Tests that need a system entry, a passed-over one, a false record count or a bad position change
// those members on the result. Both vectors are taken by value and moved on, so a caller can hand
// over its own with std::move.
rbmake::Table UserTable(const char *name, std::vector<rbmake::Column> columns,
                        std::vector<rbmake::Record> records) {
    rbmake::Table table;
    table.name = name;
    table.columns = std::move(columns);
    table.records = std::move(records);
    return table;
}

// N as an integer and the text "rN", for tables whose content only needs to be told apart.
rbmake::Table Numbered(const char *name, int first, int count) {
    std::vector<rbmake::Record> records;
    // The upper end is exclusive: first 10 and count 5 give 10 to 14. The NAME column is 6 wide,
    // room for the letter and five digits, so a number of six digits would no longer fit.
    for (int i = first; i < first + count; ++i)
        records.push_back(rbmake::Record::Live({int64_t{i}, "r" + std::to_string(i)}));
    return UserTable(name, {Col("N", Integer), Col("NAME", Text, 6)}, std::move(records));
}

rbmake::Database Of(const char *name, std::vector<rbmake::Table> tables) {
    rbmake::Database database;
    database.name = name;
    database.tables = std::move(tables);
    return database;
}

// A database written into a folder of its own under the system's temporary folder.
class DatabaseOnDisk {
public:
    // Builds the database and hands the result to the constructor below, which does the writing.
    // Tests that must alter the built bytes first, as the cut schema files do, call rbmake::Build
    // themselves and use the other constructor directly.
    explicit DatabaseOnDisk(const rbmake::Database &database)
        : DatabaseOnDisk(rbmake::Build(database)) {}
    // The files are written before the paths are handed out, and both file names come from the
    // built name. The order in `paths_` matters, since it is filled as an aggregate: the data file
    // first, then the schema file.
    explicit DatabaseOnDisk(const rbmake::BuiltDatabase &built) {
        rbmake::WriteFiles(built, folder_.path());
        paths_ = {(folder_.path() / rbmake::DataFileName(built.name)).string(),
                  (folder_.path() / rbmake::SchemaFileName(built.name)).string()};
    }

    const rbhost::DatabasePaths &paths() const { return paths_; }

private:
    // Declared before `paths_`, so the folder exists when the constructor body writes into it. The
    // tests declare this object ahead of the Database and the streams that read from it, so it is
    // destroyed after them.
    rbtest::ScratchFolder folder_{"hostkit"};
    rbhost::DatabasePaths paths_;
};

// One line per row: each cell's type letter and value, for comparing whole streams.
std::string CellText(const RowBatch &batch, size_t column, size_t row) {
    const rbhost::ColumnValues &values = batch.columns[column];
    // The mask is asked first because a null cell still has an entry in its value array: a null
    // integer holds 0 and would otherwise print as "i0", the same as a stored zero.
    if (values.IsNull(row)) return "null";
    char text[rbhost::kValueTextMax];
    // The letter keeps equal numbers of different types apart: integer 5 gives "i5", date 5 "d5",
    // time 5 "t5". Text gets an "s" in front, so the stored text "r1" appears as "sr1" in the
    // expected rows below.
    switch (values.type) {
        case ColumnType::Integer: return "i" + std::to_string(values.integers[row]);
        case ColumnType::Date: return "d" + std::to_string(values.integers[row]);
        case ColumnType::Time: return "t" + std::to_string(values.seconds[row]);
        // The formatters write into `text` and return the length used. The string is built from
        // the buffer after that call has run, as a constructor's arguments are evaluated before
        // its body reads through the pointer. The number formats below work the same way.
        case ColumnType::Real:
            return "r" + std::string(text, rbhost::FormatReal(values.reals[row], text));
        case ColumnType::Double:
            return "f" + std::string(text, rbhost::FormatDouble(values.doubles[row], text));
        case ColumnType::Currency:
            // Shown with two decimals, so an amount stored as -123456 hundredths comes out as
            // "c-1234.56" and 5 as "c0.05".
            return "c" + std::string(text, rbhost::FormatCurrency(values.currency[row], 2, text));
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other: return "s" + std::string(values.Text(row));
    }
    return "?";
}

// Everything a table's stream delivered, batch by batch.
struct Collected : rbhost::BatchConsumer {
    // The consumer turns cells into strings at once and keeps no reference to a batch, so what it
    // collected stays valid while the stream goes on to other tables or is destroyed.
    std::string table;
    std::vector<size_t> batchSizes;
    std::vector<std::string> rows;
    TableResult result;
    // Counted, not just flagged, so that a test can tell one EndTable call from several.
    int ends = 0;

    void BeginTable(const TableInfo &info) override { table = info.name; }
    void Rows(RowBatch &batch) override {
        batchSizes.push_back(batch.rows);
        // Fields are joined with a bar, as in "i1|sr1", the form that Sliced and the range test
        // split again. A batch without columns still adds one empty line per row, so the number of
        // lines stays the number of rows.
        for (size_t row = 0; row < batch.rows; ++row) {
            std::string line;
            for (size_t column = 0; column < batch.columns.size(); ++column)
                line += (column == 0 ? "" : "|") + CellText(batch, column, row);
            rows.push_back(line);
        }
    }
    void EndTable(const TableResult &done) override {
        result = done;
        ++ends;
    }
};

// Each call starts with an empty Collected, while the stream belongs to the caller. That lets a
// test read several tables one after another on the same stream and see whether anything carries
// over from one to the next.
Collected ReadTable(rbhost::TableStream &stream, size_t index,
                    const rbhost::StreamOptions &options = {}) {
    Collected collected;
    stream.Read(index, collected, options);
    return collected;
}

// ---- The table list --------------------------------------------------------------------

// A system table and an entry marked 65535 stand between user tables; names repeat.
rbmake::Database MixedCatalog() {
    rbmake::Database database;
    database.name = "mixed";
    rbmake::Table system;
    system.system = true;
    system.columns = {Col("X", Integer)};
    rbmake::Table passedOver = Numbered("GONE", 1, 2);
    // GONE keeps its columns and two records and differs from a user table just by this mark, so
    // leaving it out of the list cannot come from its being empty.
    passedOver.passedOver = true;
    // Of these six entries four are user tables, so the list's indexes differ from the catalog's:
    // "orders" is the fifth entry here and index 2 in the list. ALL has columns but no records,
    // and EMPTY has neither.
    database.tables = {
        UserTable("ALL", {Col("I", Integer), Col("R", Real), Col("T", Text, 12), Col("D", Date),
                          Col("TM", Time), Col("C", Currency), Col("F", Double), Col("NT", Note)},
                  {}),
        system,
        Numbered("ORDERS", 1, 3),
        passedOver,
        Numbered("orders", 10, 5),
        UserTable("EMPTY", {}, {}),
    };
    return database;
}

TEST(TableList, ListsTheUserTablesWithColumnsAndCounts) {
    const DatabaseOnDisk files(MixedCatalog());
    const rbhost::Database database(Library(), files.paths(), Cp437());
    const std::vector<TableInfo> &tables = database.tables();
    ASSERT_EQ(tables.size(), 4u);
    struct Expected {
        const char *name;
        const char *rawName;
        size_t columns;
        uint32_t records;
    };
    // "orders" differs from "ORDERS" in case alone and still counts as a repeat, so the later one
    // gets the suffix "_2". The raw name keeps the spelling stored in the catalog.
    const Expected expected[] = {{"ALL", "ALL", 8, 0},
                                 {"ORDERS", "ORDERS", 2, 3},
                                 {"orders_2", "orders", 2, 5},
                                 {"EMPTY", "EMPTY", 0, 0}};
    // Indexing `expected` by the size of the other list is in range because the assertion above
    // stopped the test unless both have four entries.
    for (size_t i = 0; i < tables.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tables[i].name, expected[i].name);
        EXPECT_EQ(tables[i].rawName, expected[i].rawName);
        EXPECT_EQ(tables[i].columns.size(), expected[i].columns);
        EXPECT_EQ(tables[i].recordCount, expected[i].records);
    }
    const ColumnType types[] = {ColumnType::Integer, ColumnType::Real,     ColumnType::Text,
                                ColumnType::Date,    ColumnType::Time,     ColumnType::Currency,
                                ColumnType::Double,  ColumnType::Note};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(tables[0].columns[i].type, types[i]) << i;
    EXPECT_EQ(tables[0].columns[2].name, "T");
    EXPECT_EQ(tables[0].columns[2].width, 12);
}

// A table of `columns` integer columns C1, C2, ... and one record holding 1, 2, ...
rbmake::Table Wide(const char *name, int columns) {
    std::vector<rbmake::Column> described;
    std::vector<rbmake::Value> cells;
    // Counting from 1 makes each cell hold the number in its column's name, so a delivered value
    // tells which column it came from: "i199" can come from C199 alone.
    for (int i = 1; i <= columns; ++i) {
        described.push_back({"C" + std::to_string(i), Integer, 0});
        cells.emplace_back(int64_t{i});
    }
    return UserTable(name, std::move(described), {rbmake::Record::Live(std::move(cells))});
}

// The filter delivers the first 200 columns; the kit tells how many the catalog declares,
// and the tables after a wide one are read as they are.
TEST(TableList, TablesDeclaringMoreThan200ColumnsSayHowManyAreLeftOut) {
    // The tables sit around the limit: 200 columns fit exactly and leave out 0, 201 leave out 1,
    // and 250 leave out 50. AFTER follows the widest one to show that the columns left out do not
    // shift what is read next.
    const DatabaseOnDisk files(Of("wide", {Wide("FULL", 200), Wide("ONEOVER", 201),
                                           Wide("WIDE", 250), Numbered("AFTER", 1, 2)}));
    const rbhost::Database database(Library(), files.paths(), Cp437());
    const std::vector<TableInfo> &tables = database.tables();
    ASSERT_EQ(tables.size(), 4u);
    const size_t declared[] = {200, 201, 250, 2};
    const size_t leftOut[] = {0, 1, 50, 0};
    for (size_t i = 0; i < tables.size(); ++i) {
        SCOPED_TRACE(tables[i].name);
        EXPECT_EQ(tables[i].columns.size(), std::min<size_t>(declared[i], 200));
        EXPECT_EQ(tables[i].declaredColumns, declared[i]);
        EXPECT_EQ(rbhost::ColumnsLeftOut(tables[i]), leftOut[i]);
    }
    rbhost::TableStream stream(database);
    const Collected wide = ReadTable(stream, 2);
    ASSERT_EQ(wide.rows.size(), 1u);
    // Both ends of the row are compared without writing out all 200 fields. The first three fields
    // take 8 characters, and "|i199|i200" takes 10, so the last check also proves that nothing
    // follows column 200.
    EXPECT_EQ(wide.rows[0].substr(0, 8), "i1|i2|i3");
    EXPECT_EQ(wide.rows[0].substr(wide.rows[0].size() - 10), "|i199|i200");
    EXPECT_EQ(ReadTable(stream, 3).rows, (std::vector<std::string>{"i1|sr1", "i2|sr2"}));
}

// Names are resolved first-come, and a blank name stands in only after every real one.
TEST(TableList, RepeatedNamesAreRenamedFirstComeAndBlankOnesLast) {
    // The blank names come first in their lists on purpose. Were names handed out in plain order,
    // the blank table would get TABLE and the real one would be renamed. The same holds for the
    // blank column and COLUMN_1.
    const DatabaseOnDisk files(
        Of("names", {UserTable("", {Col("", Integer), Col("COLUMN_1", Integer)}, {}),
                     UserTable("TABLE", {Col("x", Integer), Col("X", Integer)}, {}),
                     UserTable("a", {Col("N", Integer)}, {}),
                     UserTable("A", {Col("N", Integer)}, {})}));
    const rbhost::Database database(Library(), files.paths(), Cp437());
    std::vector<std::string> tables, columns;
    for (const TableInfo &table : database.tables()) {
        tables.push_back(table.name);
        for (const rbhost::Column &column : table.columns) columns.push_back(column.name);
    }
    EXPECT_EQ(tables, (std::vector<std::string>{"TABLE_2", "TABLE", "a", "A_2"}));
    // The blank first column wants COLUMN_1, which the real second column holds, so it becomes
    // COLUMN_1_2. N stays N in both one-column tables, since column names need to differ within
    // one table and not across tables.
    EXPECT_EQ(columns, (std::vector<std::string>{"COLUMN_1_2", "COLUMN_1", "x", "X_2", "N", "N"}));
}

TEST(TableList, ADatabaseWithoutUserTablesIsRefused) {
    rbmake::Table system;
    system.system = true;
    system.columns = {Col("X", Integer)};
    const DatabaseOnDisk files(Of("system", {system}));
    try {
        const rbhost::Database database(Library(), files.paths(), Cp437());
        // Reached when the constructor does not throw. Without it the test would pass silently if
        // the database opened.
        ADD_FAILURE() << "opened a database without user tables";
    } catch (const rbhost::Error &error) {
        EXPECT_EQ(error.kind(), rbhost::ErrorKind::kNoTables);
    }
}

// ---- Columnar batches ------------------------------------------------------------------

rbmake::Database EveryType() {
    rbmake::Database database;
    database.name = "types";
    // 300 bytes make pieces of 128, 128 and 44, so this one note covers a start, a full middle
    // piece and a short end.
    const std::string longText(300, 'x');
    // Three records: ordinary values, nulls throughout, and values near the edges. The third holds
    // an integer one below the largest int32_t, a time of a full day of 86400 seconds, and date 0,
    // which is a stored value and must not be taken for a null.
    database.tables = {UserTable(
        "ALL",
        {Col("I", Integer), Col("R", Real), Col("T", Text, 8), Col("D", Date), Col("TM", Time),
         Col("C", Currency), Col("F", Double), Col("NT", Note)},
        {
            rbmake::Record::Live({int64_t{-7}, 1.5, "caf\xC3\xA9", rbmake::Date{2451545},
                                  rbmake::Time{49500}, rbmake::Money{-123456}, 0.1,
                                  "a note"}),
            rbmake::Record::Live({rbmake::Null{}, rbmake::Null{}, rbmake::Null{},
                                  rbmake::Null{}, rbmake::Null{}, rbmake::Null{},
                                  rbmake::Null{}, rbmake::Null{}}),
            rbmake::Record::Live({int64_t{2147483646}, -0.25, "ok", rbmake::Date{0},
                                  rbmake::Time{86400}, rbmake::Money{5}, -1e300, longText}),
        })};
    return database;
}

TEST(Batches, HoldEveryTypeInItsArrayAndNullsInTheMask) {
    const DatabaseOnDisk files(EveryType());
    const rbhost::Database database(Library(), files.paths(), Cp437());
    rbhost::TableStream stream(database);
    // Begin chooses the table and Next then hands out its batches until it answers null. With the
    // default options all three records arrive in one batch, which lets the arrays below be
    // compared whole.
    stream.Begin(0);
    const RowBatch *batch = stream.Next();
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(batch->rows, 3u);
    ASSERT_EQ(batch->columns.size(), 8u);
    const auto &c = batch->columns;
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(c[i].nulls, (std::vector<uint8_t>{0, 1, 0})) << i;
    EXPECT_EQ(c[7].nulls, (std::vector<uint8_t>{0, 0, 0}));  // a note has no null: it is empty
    // A null row still takes up a place, filled with 0, so that row r is at index r in every array
    // of the batch. The mask alone tells the filler from a value.
    EXPECT_EQ(c[0].integers, (std::vector<int32_t>{-7, 0, 2147483646}));
    EXPECT_EQ(c[1].reals, (std::vector<float>{1.5f, 0.0f, -0.25f}));
    // Stored in CP437 (one byte for the é), handed out in UTF-8 (two bytes).
    EXPECT_EQ(c[2].text.view(), "caf\xC3\xA9ok");
    // Row r's text runs from offset r up to offset r + 1. The first takes bytes 0 to 5, the null
    // one is the empty stretch 5 to 5, and "ok" is 5 to 7. The extra last entry is the end of the
    // last row.
    EXPECT_EQ(c[2].offsets, (std::vector<uint32_t>{0, 5, 5, 7}));
    // The null in row 1 and the stored date 0 in row 2 look the same here. The mask checked above,
    // 0 1 0, is what tells them apart.
    EXPECT_EQ(c[3].integers, (std::vector<int32_t>{2451545, 0, 0}));
    EXPECT_EQ(c[4].seconds, (std::vector<uint32_t>{49500, 0, 86400}));
    ASSERT_EQ(c[5].currency.size(), 3u);
    EXPECT_EQ(CellText(*batch, 5, 0), "c-1234.56");
    EXPECT_EQ(CellText(*batch, 5, 2), "c0.05");
    EXPECT_EQ(c[6].doubles, (std::vector<double>{0.1, 0.0, -1e300}));
    EXPECT_EQ(c[7].Text(0), "a note");
    EXPECT_EQ(c[7].Text(1), "");
    EXPECT_EQ(c[7].Text(2), std::string(300, 'x'));  // three pieces put together
    // The table's end is shown by this null answer, and the record count and the damage flag are
    // read from the stream after it.
    EXPECT_EQ(stream.Next(), nullptr);
    EXPECT_EQ(stream.result().records, 3u);
    EXPECT_FALSE(stream.result().damaged);
    // The date column carries the database's picture (MM/DD/YY) once streamed.
    EXPECT_EQ(stream.table().columns[3].picture.parts, 3);
    EXPECT_EQ(stream.table().columns[3].picture.separator, '/');
}

// Texts and notes come back as stored less the blanks that pad them: the filter trims every
// 128-byte piece, and the kit puts back the blanks that stood where pieces join.
struct StoredText {
    const char *what;
    rbmake::Column column;
    rbmake::Value stored;
    std::optional<std::string> expected;  // nullopt: null
};

std::vector<StoredText> StoredTexts() {
    // 131 bytes with the blanks over the join at 128: eight of them end the first piece and two
    // begin the second, before the "y". If the eight trimmed ones were not put back, the text
    // would come out eight bytes short.
    const std::string join = std::string(120, 'x') + std::string(10, ' ') + "y";
    // The first piece is nothing but blanks and trims to nothing, so its 128 bytes have to be put
    // back from the position of the "z" that follows.
    const std::string blankPiece = std::string(128, ' ') + "z";
    // Three blanks end the first piece and three begin the second. The case built from it adds
    // three more at the end, which are padding and must go while the six inside stay.
    const std::string noteJoin = std::string(125, 'n') + std::string(6, ' ') + "m";
    const std::string longNote = std::string(128, 't');
    // 402 bytes in four pieces: "a" with 127 blanks, two pieces of 128 blanks, then 17 blanks and
    // "b". Blanks have to be carried over several empty pieces until a later piece shows that they
    // stood inside the note.
    const std::string twoBlankPieces = "a" + std::string(400, ' ') + "b";
    return {
        {"short text in a wide column", Col("T", Text, 300), "short", "short"},
        {"blanks across the first join", Col("T", Text, 300), join, join},
        {"a first piece of blanks", Col("T", Text, 300), blankPiece, blankPiece},
        {"one trailing blank", Col("T", Text, 20), "Z\xC3\xBCrich ", "Z\xC3\xBCrich"},
        {"all blanks", Col("T", Text, 20), "   ", ""},
        {"all blanks over three pieces", Col("T", Text, 300), std::string(300, ' '), ""},
        {"four blanks in a 4-byte cell", Col("T", Text, 4), "    ", ""},
        {"null text", Col("T", Text, 300), rbmake::Null{}, std::nullopt},
        {"note across the first join", Col("N", Note), noteJoin + "   ", noteJoin},
        {"note with 200 blanks after a full piece", Col("N", Note),
         longNote + std::string(200, ' '), longNote},
        {"note with two blank pieces inside", Col("N", Note), twoBlankPieces, twoBlankPieces},
        {"4-byte note, delivered untrimmed", Col("N", Note), "ab  ", "ab"},
        {"4-byte note of blanks", Col("N", Note), "    ", ""},
        {"4-byte note", Col("N", Note), "abcd", "abcd"},
        {"empty note", Col("N", Note), "", ""},
    };
}

TEST(Batches, TextsAndNotesAreWholeAsStoredWithoutTheirPadding) {
    // Every case gets a database, files and stream of its own, so no text can be affected by what
    // an earlier case left in the batch.
    for (const StoredText &text : StoredTexts()) {
        const DatabaseOnDisk files(Of("texts", {UserTable("T", {text.column},
                                                          {rbmake::Record::Live({text.stored})})}));
        const rbhost::Database database(Library(), files.paths(), Cp437());
        rbhost::TableStream stream(database);
        stream.Begin(0);
        const RowBatch *batch = stream.Next();
        ASSERT_NE(batch, nullptr) << text.what;
        ASSERT_EQ(batch->rows, 1u) << text.what;
        const rbhost::ColumnValues &values = batch->columns[0];
        // Negating the optional asks whether it holds a string, not whether that string is empty.
        // A text of blanks must therefore come back as an empty value that is not null, while a
        // stored null must set the mask.
        EXPECT_EQ(values.IsNull(0), !text.expected) << text.what;
        if (text.expected) {
            EXPECT_EQ(values.Text(0), *text.expected) << text.what;
        }
    }
}

TEST(Batches, SplitRowsAtTheBatchSizeWithTheSameValues) {
    const DatabaseOnDisk files(Of("rows", {Numbered("MANY", 1, 7)}));
    const rbhost::Database database(Library(), files.paths(), Cp437());
    // Two streams over the same opened database: the second starts at the first row although the
    // first has already read the table to its end, so the reading position belongs to the stream.
    rbhost::TableStream whole(database);
    rbhost::TableStream split(database);
    const Collected one = ReadTable(whole, 0);
    const Collected three = ReadTable(split, 0, {CellDelivery::kDecoded, 3});
    EXPECT_EQ(one.batchSizes, std::vector<size_t>{7});
    // Seven rows in batches of three make 3, 3 and 1. The last batch is as long as the rows that
    // remain and is not filled up.
    EXPECT_EQ(three.batchSizes, (std::vector<size_t>{3, 3, 1}));
    EXPECT_EQ(three.rows, one.rows);
    EXPECT_EQ(one.rows.front(), "i1|sr1");
    EXPECT_EQ(one.ends, 1);
}

// Each array of a batch column has one entry per row of that batch (the texts' offsets one
// more) and the arrays of other types stay empty: for batches that fill, a last one that
// does not, a table after one whose last batch was short, and tables whose catalog count
// (which the filter stops at) is below or above what the chain holds.
rbmake::Database TwoTablesOfEveryType(std::optional<uint16_t> firstCount) {
    rbmake::Database database = EveryType();
    rbmake::Table &first = database.tables[0];
    std::vector<rbmake::Record> records;
    // The copies go into a separate vector and then replace the originals, because inserting a
    // vector's own range into itself breaks once it has to grow. Four copies of three records put
    // the nulls in rows 1, 4, 7 and 10.
    for (int copy = 0; copy < 4; ++copy)
        records.insert(records.end(), first.records.begin(), first.records.end());
    first.records = records;  // 12 rows, every third one null
    // Without a value the count is left to rbmake and all 12 rows are read. With one, the catalog
    // states that number whatever the chain holds.
    first.recordCount = firstCount;
    // Made afresh, so it has three records and no altered count whatever happened to the first
    // table. It needs a new name, or it would repeat ALL and be renamed in the list.
    rbmake::Table second = EveryType().tables[0];
    second.name = "NEXT";
    // Adding a table can move the others in memory, after which `first` would refer to freed
    // storage. All changes through that reference have to come before this line.
    database.tables.push_back(second);
    return database;
}

void ExpectOneEntryPerRow(const RowBatch &batch, const std::string &where) {
    for (const rbhost::ColumnValues &values : batch.columns) {
        const size_t rows = batch.rows;
        // Gives the length an array should have: the batch's rows if the column has one of the
        // named types, and 0 otherwise. Integers and dates share one array, which is why a second
        // type can be given.
        const auto count = [&](ColumnType a, ColumnType b = ColumnType::Other) {
            return values.type == a || values.type == b ? rows : 0;
        };
        const bool text = values.type == ColumnType::Text || values.type == ColumnType::Note;
        EXPECT_EQ(values.nulls.size(), rows) << where;
        EXPECT_EQ(values.integers.size(), count(ColumnType::Integer, ColumnType::Date)) << where;
        EXPECT_EQ(values.seconds.size(), count(ColumnType::Time)) << where;
        EXPECT_EQ(values.reals.size(), count(ColumnType::Real)) << where;
        EXPECT_EQ(values.doubles.size(), count(ColumnType::Double)) << where;
        EXPECT_EQ(values.currency.size(), count(ColumnType::Currency)) << where;
        EXPECT_EQ(values.offsets.size(), text ? rows + 1 : 0) << where;
        // Calling front or back on an empty vector is undefined, so the ends of the offsets are
        // looked at for text columns alone. The last offset has to equal the number of text bytes,
        // or bytes would be left that belong to no row.
        if (text) {
            EXPECT_EQ(values.offsets.front(), 0u) << where;
            EXPECT_EQ(values.offsets.back(), values.text.size()) << where;
        }
    }
}

struct ShapeRecorder : Collected {
    std::string where;
    void Rows(RowBatch &batch) override {
        // The shape is checked before the base class reads any cells through it. `batchSizes` has
        // not grown yet at this point, so its size is the number of this batch, counted from 0.
        ExpectOneEntryPerRow(batch, where + " batch " + std::to_string(batchSizes.size()));
        Collected::Rows(batch);
    }
};

TEST(Batches, EveryArrayHoldsOneEntryPerRowOfItsBatch) {
    // The reference rows come from a database of their own, in a single batch since 100 is more
    // than the 12 rows. Running this in a lambda closes that stream and database before the cases
    // begin.
    const std::vector<std::string> firstRows = [] {
        const DatabaseOnDisk files(TwoTablesOfEveryType(std::nullopt));
        const rbhost::Database database(Library(), files.paths(), Cp437());
        rbhost::TableStream stream(database);
        return ReadTable(stream, 0, {CellDelivery::kDecoded, 100}).rows;
    }();
    ASSERT_EQ(firstRows.size(), 12u);
    struct Case {
        std::optional<uint16_t> firstCount;
        size_t rowsPerBatch;
    };
    // Without a changed count, batches of 1, 5 and 12 cover one row each, a short last batch of 2,
    // and a batch that ends exactly with the table. The counts 0, 2 and 3 stop before the chain's
    // end, and 40 promises more than the 12 records there are.
    for (const Case &test : std::vector<Case>{
             {std::nullopt, 1}, {std::nullopt, 5}, {std::nullopt, 12}, {std::nullopt, 1000},
             {uint16_t{0}, 5}, {uint16_t{2}, 1000}, {uint16_t{3}, 7}, {uint16_t{40}, 5}}) {
        const std::string where = "count " +
                                  (test.firstCount ? std::to_string(*test.firstCount) : "-") +
                                  ", batches of " + std::to_string(test.rowsPerBatch);
        const DatabaseOnDisk files(TwoTablesOfEveryType(test.firstCount));
        const rbhost::Database database(Library(), files.paths(), Cp437());
        rbhost::TableStream stream(database);
        ShapeRecorder first;
        first.where = where + ", first table";
        stream.Read(0, first, {CellDelivery::kDecoded, test.rowsPerBatch});
        // The smaller of the catalog's count and the 12 records in the chain: a count of 2 gives 2
        // rows, 0 gives none, and 40 gives 12.
        const size_t delivered = std::min<size_t>(test.firstCount.value_or(12), 12);
        EXPECT_EQ(first.rows, std::vector<std::string>(firstRows.begin(),
                                                       firstRows.begin() + delivered))
            << where;
        ShapeRecorder second;
        second.where = where + ", second table";
        // Read on the same stream, so rows left over from the first table's last batch, or the
        // first table's count, would show here. The second table has the same three records that
        // the first one begins with.
        stream.Read(1, second, {CellDelivery::kDecoded, test.rowsPerBatch});
        EXPECT_EQ(second.rows, std::vector<std::string>(firstRows.begin(), firstRows.begin() + 3))
            << where;
    }
}

TEST(Batches, PassedOverCellsGiveRowsWithoutColumns) {
    const DatabaseOnDisk files(EveryType());
    const rbhost::Database database(Library(), files.paths(), Cp437());
    rbhost::TableStream stream(database);
    // Three records in batches of two arrive as 2 and 1. Passing over cells saves decoding them,
    // but the records are still counted, both in the batches and in the result.
    stream.Begin(0, {CellDelivery::kPassedOver, 2});
    size_t rows = 0;
    while (const RowBatch *batch = stream.Next()) {
        EXPECT_TRUE(batch->columns.empty());
        rows += batch->rows;
    }
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(stream.result().records, 3u);
}

// ---- Batches taken by the consumer ------------------------------------------------------

std::vector<std::string> RowsOf(const RowBatch &batch) {
    // Writes rows in the same form as Collected::Rows, so that lines made from batches kept for
    // later can be compared with lines collected during a stream.
    std::vector<std::string> rows;
    for (size_t row = 0; row < batch.rows; ++row) {
        std::string line;
        for (size_t column = 0; column < batch.columns.size(); ++column)
            line += (column == 0 ? "" : "|") + CellText(batch, column, row);
        rows.push_back(line);
    }
    return rows;
}

// Takes each batch of a table, in Rows by swapping it (push) or with Next(RowBatch &)
// (pull), giving the stream in exchange the batch `giveBack` answers; `taken` sees each.
enum class Taking { kPush, kPull };

struct Taker : rbhost::BatchConsumer {
    std::function<RowBatch &()> giveBack;
    std::function<void(RowBatch &)> taken;
    void BeginTable(const TableInfo &) override {}
    void Rows(RowBatch &batch) override {
        // `giveBack` is asked once per batch that has arrived. After the swap the caller's object
        // holds the delivered rows, and the stream's slot holds whatever the caller gave, to be
        // filled again.
        RowBatch &mine = giveBack();
        std::swap(batch, mine);
        taken(mine);
    }
    void EndTable(const TableResult &) override {}
};

void TakeTable(rbhost::TableStream &stream, size_t index, size_t rowsPerBatch, Taking how,
               const std::function<RowBatch &()> &giveBack,
               const std::function<void(RowBatch &)> &taken) {
    if (how == Taking::kPush) {
        Taker taker;
        taker.giveBack = giveBack;
        taker.taken = taken;
        stream.Read(index, taker, {CellDelivery::kDecoded, rowsPerBatch});
        return;
    }
    stream.Begin(index, {CellDelivery::kDecoded, rowsPerBatch});
    for (;;) {
        // Here the batch is given before it is known whether another one comes. On the call that
        // ends the table it stays unfilled, so pulling asks `giveBack` once more per table than
        // pushing does.
        RowBatch &mine = giveBack();
        if (!stream.Next(mine)) break;
        taken(mine);
    }
}

// Batches taken are the consumer's: every one kept holds what the stream delivered, in its
// shape, after the stream has gone on through the table and the next one, though the
// stream got in exchange batches of another table's shape.
TEST(TakenBatches, StayWholeWhileTheStreamGoesOn) {
    const DatabaseOnDisk files(TwoTablesOfEveryType(std::nullopt));
    const rbhost::Database database(Library(), files.paths(), Cp437());
    rbhost::TableStream reference(database);
    const std::vector<std::string> expected = ReadTable(reference, 0).rows;
    ASSERT_EQ(expected.size(), 12u);
    for (const Taking how : {Taking::kPush, Taking::kPull}) {
        SCOPED_TRACE(how == Taking::kPush ? "push" : "pull");
        const DatabaseOnDisk other(Of("other", {Numbered("MANY", 1, 30)}));
        const rbhost::Database otherDatabase(Library(), other.paths(), Cp437());
        rbhost::TableStream otherStream(otherDatabase);
        // A deque, because adding at the end leaves references to its earlier elements valid. A
        // vector could move them while a batch is still in use.
        std::deque<RowBatch> fromOther;  // batches of another shape to give in exchange
        TakeTable(otherStream, 0, 4, Taking::kPull, [&]() -> RowBatch & {
            return fromOther.emplace_back();
        }, [](RowBatch &) {});
        // Thirty rows in batches of four fill eight batches, the last with two rows. Pulling asked
        // for a ninth to learn that the table had ended, and that one is dropped.
        fromOther.pop_back();  // the last one was given but not filled
        ASSERT_EQ(fromOther.size(), 8u);

        rbhost::TableStream stream(database);
        std::deque<RowBatch> given;
        // Moves one batch of the other shape to the end of `given` and lends it to the stream.
        // Pulling needs the most: 3 filled and 1 unfilled for the first table, then 2 and 1 for
        // the second, 7 of the 8 there are. Taking from an empty deque would be undefined, so
        // larger tables here need more batches above.
        const auto giveBack = [&]() -> RowBatch & {
            given.push_back(std::move(fromOther.front()));
            fromOther.pop_front();
            return given.back();
        };
        // Holds pointers into `given`, which stay valid because batches are only added at its end.
        // Just the filled ones are recorded, so the unfilled batches from the end of a pull are
        // left out.
        std::vector<const RowBatch *> filled;
        const auto keep = [&](RowBatch &batch) { filled.push_back(&batch); };
        TakeTable(stream, 0, 5, how, giveBack, keep);
        TakeTable(stream, 1, 2, how, giveBack, keep);
        ASSERT_EQ(filled.size(), 5u);  // 5, 5, 2 rows, then 2, 1 rows of the next table
        std::vector<std::string> first;
        std::vector<std::string> second;
        // Nothing is checked until both tables have been streamed. Had the stream written again
        // into a batch that was taken, the early ones would by now hold later rows. The first
        // three belong to the first table.
        for (size_t i = 0; i < filled.size(); ++i) {
            ExpectOneEntryPerRow(*filled[i], "batch " + std::to_string(i));
            const std::vector<std::string> batchRows = RowsOf(*filled[i]);
            std::vector<std::string> &table = i < 3 ? first : second;
            table.insert(table.end(), batchRows.begin(), batchRows.end());
        }
        EXPECT_EQ(first, expected);
        EXPECT_EQ(second, std::vector<std::string>(expected.begin(), expected.begin() + 3));
    }
}

// The arrays a consumer hands back are those the stream fills next: taking turns with one
// batch of its own, a consumer gets every other batch in the arrays of the one before.
TEST(TakenBatches, TheBatchHandedBackIsFilledInItsOwnArrays) {
    const DatabaseOnDisk files(Of("rows", {Numbered("MANY", 1, 9)}));
    const rbhost::Database database(Library(), files.paths(), Cp437());
    for (const Taking how : {Taking::kPush, Taking::kPull}) {
        SCOPED_TRACE(how == Taking::kPush ? "push" : "pull");
        rbhost::TableStream stream(database);
        // This batch and the stream's own are the two in circulation. Each exchange swaps their
        // roles, so batches 0, 2 and 4 should use one set of arrays, and 1 and 3 the other.
        RowBatch mine;
        struct Arrays {
            const void *nulls, *integers, *offsets, *text;
        };
        std::vector<Arrays> arrays;
        std::vector<std::string> rows;
        TakeTable(stream, 0, 2, how, [&]() -> RowBatch & { return mine; }, [&](RowBatch &batch) {
            ASSERT_EQ(batch.columns.size(), 2u);
            // Only the addresses are kept, to be compared and never read through. The rows are
            // copied out as text at the same time because the arrays are filled again two batches
            // later.
            arrays.push_back({batch.columns[0].nulls.data(), batch.columns[0].integers.data(),
                              batch.columns[1].offsets.data(), batch.columns[1].text.view().data()});
            const std::vector<std::string> batchRows = RowsOf(batch);
            rows.insert(rows.end(), batchRows.begin(), batchRows.end());
        });
        ASSERT_EQ(arrays.size(), 5u);  // 2, 2, 2, 2, 1 rows
        EXPECT_EQ(rows.front(), "i1|sr1");
        EXPECT_EQ(rows.back(), "i9|sr9");
        EXPECT_EQ(rows.size(), 9u);
        // Comparison starts at the third batch, the first one with a forerunner in the same
        // arrays. No batch here is larger than those before it, so the arrays have no need to grow
        // and move. Neighbouring batches must differ, or the stream would be writing into the
        // batch just taken.
        for (size_t i = 2; i < arrays.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(arrays[i].nulls, arrays[i - 2].nulls);
            EXPECT_EQ(arrays[i].integers, arrays[i - 2].integers);
            EXPECT_EQ(arrays[i].offsets, arrays[i - 2].offsets);
            EXPECT_EQ(arrays[i].text, arrays[i - 2].text);
            EXPECT_NE(arrays[i].nulls, arrays[i - 1].nulls);
        }
    }
}

// A consumer may move a batch it took out of its slot: what stays behind is empty, and the
// text bytes of both go on as their own.
TEST(TakenBatches, TextBytesMovedFromAreEmptyAndGrowAgain) {
    rbhost::TextBytes from;
    // Room gives space for the bytes about to be written, and Commit then counts them as part of
    // the text. Bytes that were written but not committed are not in the size or the view.
    std::memcpy(from.Room(3), "abc", 3);
    from.Commit(3);
    rbhost::TextBytes to = std::move(from);
    EXPECT_EQ(from.size(), 0u);
    EXPECT_EQ(from.view(), "");
    // Writing to the emptied object again must not touch the bytes that moved to `to`. The last
    // two checks show it: one object reads "xy" and the other still "abc" after a further move by
    // assignment.
    std::memcpy(from.Room(2), "xy", 2);
    from.Commit(2);
    rbhost::TextBytes assigned;
    assigned = std::move(to);
    EXPECT_EQ(to.size(), 0u);
    EXPECT_EQ(from.view(), "xy");
    EXPECT_EQ(assigned.view(), "abc");
}

// ---- Column projection -----------------------------------------------------------------

// Each row of `rows` ("a|b|c") cut down to the fields at `columns`, in that order.
std::vector<std::string> Sliced(const std::vector<std::string> &rows,
                                const std::vector<size_t> &columns) {
    std::vector<std::string> sliced;
    for (const std::string &row : rows) {
        std::vector<std::string> fields;
        for (size_t from = 0;;) {
            const size_t bar = row.find('|', from);
            // In the last field `bar` is npos, and the length works out larger than what is left
            // of the row, so substr stops at the row's end. The field is added before the loop is
            // left, or the last column would be lost.
            fields.push_back(row.substr(from, bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        std::string line;
        // The fields follow the order of `columns`: "a|b|c" with 2, 0 becomes "c|a". An index past
        // the fields throws from `at` and does not read outside the vector.
        for (size_t i = 0; i < columns.size(); ++i)
            line += (i == 0 ? "" : "|") + fields.at(columns[i]);
        sliced.push_back(line);
    }
    return sliced;
}

// A chosen set of columns gives exactly what the whole batches hold in those columns, in the
// order asked: every type, nulls, texts of several pieces, batches that split the table,
// and the table after it read on the same stream.
TEST(Projection, GivesTheChosenColumnsAsTheWholeBatchesSliced) {
    const DatabaseOnDisk files(TwoTablesOfEveryType(std::nullopt));
    const rbhost::Database database(Library(), files.paths(), Cp437());
    rbhost::TableStream reference(database);
    // Both reference tables are read with all columns. The expected projections are cut from these
    // lines, so the test compares two ways of reading the same data and does not repeat the
    // values.
    const std::vector<std::string> whole = ReadTable(reference, 0).rows;
    const std::vector<std::string> next = ReadTable(reference, 1).rows;
    ASSERT_EQ(whole.size(), 12u);
    const std::vector<std::vector<size_t>> choices = {
        {0}, {1}, {2}, {3}, {4}, {5}, {6}, {7},  // each type alone
        {7, 2},                                  // only the texts, reordered
        {6, 5, 4, 3, 2, 1, 0, 7},                // every column in another order
        {5, 0},                                  // two that are not neighbours
    };
    const TableInfo &listed = database.tables()[0];
    for (const std::vector<size_t> &columns : choices) {
        // One row per batch, a size that splits the 12 rows as 5, 5 and 2, and one that takes the
        // table whole, for each choice of columns.
        for (size_t rowsPerBatch : {size_t{1}, size_t{5}, size_t{1024}}) {
            std::string where = "batches of " + std::to_string(rowsPerBatch) + ", columns";
            for (size_t column : columns) where += " " + std::to_string(column);
            SCOPED_TRACE(where);
            rbhost::TableStream stream(database);
            ShapeRecorder chosen;
            chosen.where = where;
            stream.Read(0, chosen, {CellDelivery::kDecoded, rowsPerBatch, columns});
            EXPECT_EQ(chosen.rows, Sliced(whole, columns));
            EXPECT_EQ(chosen.result.records, 12u);
            const TableInfo &table = stream.table();
            ASSERT_EQ(table.columns.size(), columns.size());
            // While a projected table is being read, the stream describes the projection: position
            // i is the i-th column asked for, under the name and type it has in the catalog's
            // listing.
            for (size_t i = 0; i < columns.size(); ++i) {
                EXPECT_EQ(table.columns[i].name, listed.columns[columns[i]].name);
                EXPECT_EQ(table.columns[i].type, listed.columns[columns[i]].type);
            }
            EXPECT_EQ(rbhost::ColumnsLeftOut(table), 0u);
            // Read with default options on the stream that has just projected, so a choice of
            // columns that outlived its own read would show up as missing fields.
            EXPECT_EQ(ReadTable(stream, 1).rows, next);  // the next table whole again
        }
    }
}

// Empty means every column; a date column chosen alone keeps the picture its section gave.
TEST(Projection, NoChoiceIsEveryColumnAndPicturesFollowTheirColumns) {
    const DatabaseOnDisk files(EveryType());
    const rbhost::Database database(Library(), files.paths(), Cp437());
    rbhost::TableStream stream(database);
    const Collected all = ReadTable(stream, 0);
    EXPECT_EQ(ReadTable(stream, 0, {CellDelivery::kDecoded, 1024, {}}).rows, all.rows);
    EXPECT_EQ(stream.table().columns.size(), 8u);
    stream.Begin(0, {CellDelivery::kDecoded, 1024, {3}});
    // Column 3 of the table stands at index 0 of the projection. Its picture is looked at after
    // Begin and before any Next, so it has to be known by the time Begin returns.
    ASSERT_EQ(stream.table().columns.size(), 1u);
    EXPECT_EQ(stream.table().columns[0].name, "D");
    EXPECT_EQ(stream.table().columns[0].picture.parts, 3);
    EXPECT_EQ(stream.table().columns[0].picture.separator, '/');
}

// An index past the columns or one given twice is refused before any record is read, and
// the stream reads on; passing over cells, a choice still leaves batches without columns.
TEST(Projection, RefusesIndexesPastTheColumnsOrGivenTwice) {
    const DatabaseOnDisk files(Of("two", {Numbered("FIRST", 1, 3), Numbered("SECOND", 7, 2)}));
    const rbhost::Database database(Library(), files.paths(), Cp437());
    rbhost::TableStream stream(database);
    // The tables have columns 0 and 1, so 2 is the first index past the end. The other choices put
    // a bad index after a good one, repeat an index side by side, and repeat one with another in
    // between.
    for (const std::vector<size_t> &columns :
         std::vector<std::vector<size_t>>{{2}, {0, 5}, {1, 1}, {0, 1, 0}}) {
        Collected collected;
        try {
            stream.Read(0, collected, {CellDelivery::kDecoded, 1024, columns});
            ADD_FAILURE() << "read columns " << columns.size();
        } catch (const rbhost::Error &error) {
            EXPECT_EQ(error.kind(), rbhost::ErrorKind::kInvalidArgument);
            // The message has to name the table and go on to a column, so that a caller with many
            // tables can tell which request was refused.
            EXPECT_NE(std::string(error.what()).find("table FIRST: column "), std::string::npos)
                << error.what();
        }
        EXPECT_TRUE(collected.rows.empty());
    }
    // After four refusals the same stream must still read another table, with a valid choice of
    // its own.
    EXPECT_EQ(ReadTable(stream, 1, {CellDelivery::kDecoded, 1024, {1}}).rows,
              (std::vector<std::string>{"sr7", "sr8"}));
    stream.Begin(0, {CellDelivery::kPassedOver, 1024, {1}});
    const RowBatch *batch = stream.Next();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->rows, 3u);
    EXPECT_TRUE(batch->columns.empty());
}

// Of a table that declares more columns than are read, the projection declares only its
// own: the columns the table leaves out stay with the catalog's listing.
TEST(Projection, OfAWideTableDeclaresOnlyTheChosenColumns) {
    const DatabaseOnDisk files(Of("wide", {Wide("WIDE", 250)}));
    const rbhost::Database database(Library(), files.paths(), Cp437());
    rbhost::TableStream stream(database);
    // Indexes count from 0, so 199 and 0 are C200 and C1, and the one row reads "i200|i1". Index
    // 199 is also the last one that can be chosen in a table this wide.
    EXPECT_EQ(ReadTable(stream, 0, {CellDelivery::kDecoded, 1024, {199, 0}}).rows,
              std::vector<std::string>{"i200|i1"});
    // The projection counts its own two columns as all that are declared, while the database's
    // listing still says that 50 of 250 are left out.
    EXPECT_EQ(stream.table().declaredColumns, 2u);
    EXPECT_EQ(rbhost::ColumnsLeftOut(database.tables()[0]), 50u);
    const TableInfo projected = rbhost::Projected(database.tables()[0], {199});
    EXPECT_EQ(projected.columns.at(0).name, "C200");
    EXPECT_EQ(rbhost::ColumnsLeftOut(projected), 0u);
}

// ---- Values a stream cannot deliver as stored -----------------------------------------

// Amounts of 16 digits (group 3 of 1000 or more) lose their last two; group 3 at 0x8000
// is no amount at all. Dates lie on either side of the days 10 to 20.
rbmake::Database ChangedValues() {
    const rbmake::Value lost = rbmake::Money{1234567890123456};
    const rbmake::Value invalid = rbmake::Raw{rbmake::ParseHex("00 00 00 00 00 00 00 80")};
    const rbmake::Value fine = rbmake::Money{199};
    std::vector<rbmake::Record> records;
    // Four days are odd (9, 21, 5, 15) and three even (10, 20, 30). Column A thus loses digits
    // four times, and column B has four invalid amounts and three that lose digits. The days put
    // both ends of the range and their neighbours 9 and 21 into the table.
    for (int day : {9, 10, 20, 21, 5, 15, 30}) {
        const bool odd = day % 2 != 0;
        records.push_back(rbmake::Record::Live(
            {odd ? lost : fine, odd ? invalid : lost, rbmake::Date{day}, int64_t{day}}));
    }
    // A row of nulls in the three counted columns. It must not raise any count, as nothing was
    // stored there that could be changed.
    records.push_back(rbmake::Record::Live(
        {rbmake::Null{}, rbmake::Null{}, rbmake::Null{}, int64_t{0}}));
    return Of("changed", {UserTable("LEDGER",
                                    {Col("A", Currency), Col("B", Currency), Col("D", Date),
                                     Col("N", Integer)},
                                    std::move(records))});
}

// The counts per column of the stream, whatever the batches; with a range, the dates
// outside it come as nulls and the others as stored; a choice of columns counts its own.
TEST(ChangedValues, AreCountedPerColumnAndDatesOutsideTheRangeComeAsNulls) {
    const DatabaseOnDisk files(ChangedValues());
    const rbhost::Database database(Library(), files.paths(), Cp437());
    // Both ends belong to the range: days 10 and 20 are delivered, 9 and 21 are not.
    const rbhost::DateRange tenToTwenty{10, 20, "the days 10 to 20"};
    using Counts = std::vector<rbhost::ValueCounts>;
    struct Case {
        const char *what;
        rbhost::StreamOptions options;
        Counts counts;
        std::vector<std::string> dates;
    };
    const std::vector<std::string> stored = {"d9",  "d10", "d20", "d21",
                                             "d5",  "d15", "d30", "null"};
    const std::vector<std::string> held = {"null", "d10", "d20",  "null",
                                           "null", "d15", "null", "null"};
    // The three counts are amounts that lost digits, amounts that are invalid, and dates outside
    // the range, which here are 9, 21, 5 and 30. Counts stand in the order of the columns
    // delivered, so asking for 2, 1 puts the date's first.
    const Case cases[] = {
        {"every date", {}, {{4, 0, 0}, {3, 4, 0}, {}, {}}, stored},
        {"the days 10 to 20",
         {CellDelivery::kDecoded, 1024, {}, tenToTwenty},
         {{4, 0, 0}, {3, 4, 0}, {0, 0, 4}, {}},
         held},
        {"batches of 3",
         {CellDelivery::kDecoded, 3, {}, tenToTwenty},
         {{4, 0, 0}, {3, 4, 0}, {0, 0, 4}, {}},
         held},
        {"the date and B, in that order",
         {CellDelivery::kDecoded, 2, {2, 1}, tenToTwenty},
         {{0, 0, 4}, {3, 4, 0}},
         held},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rbhost::TableStream stream(database);
        const Collected collected = ReadTable(stream, 0, c.options);
        // The result handed to EndTable and the one the stream keeps must agree, also with batches
        // of 3 or 2, where the counts add up over several batches.
        EXPECT_EQ(collected.result.values, c.counts);
        EXPECT_EQ(stream.result().values, c.counts);
        EXPECT_STREQ(collected.result.dates.name, c.options.dates.name);
        // In the whole table the date is column 2. In the one case that chooses columns it was
        // asked for first and so stands at 0.
        const size_t dateColumn = c.options.columns.empty() ? 2 : 0;
        ASSERT_EQ(collected.rows.size(), c.dates.size());
        for (size_t row = 0; row < c.dates.size(); ++row) {
            std::vector<std::string> cells;
            std::istringstream line(collected.rows[row]);
            for (std::string cell; std::getline(line, cell, '|');) cells.push_back(cell);
            EXPECT_EQ(cells.at(dateColumn), c.dates[row]) << "row " << row;
        }
    }
    // With the cells passed over nothing is decoded, so there is not even a list of zero counts,
    // although the table has amounts that would be counted.
    rbhost::TableStream passing(database);
    EXPECT_TRUE(ReadTable(passing, 0, {CellDelivery::kPassedOver}).result.values.empty());
}

// ---- Starting at any table -------------------------------------------------------------

rbmake::Database FiveTables() {
    rbmake::Database database = MixedCatalog();  // system and passed-over entries between
    database.name = "five";
    // Drops ALL, so the catalog now begins with a system entry and the first user table is not the
    // first entry. A stream that mistook list indexes for catalog positions would read the wrong
    // table.
    database.tables.erase(database.tables.begin());
    database.tables.push_back(Numbered("LAST", 100, 4));
    return database;
}

TEST(StartAtTable, EveryTableAloneEqualsTheSequentialStream) {
    const DatabaseOnDisk files(FiveTables());
    const rbhost::Database database(Library(), files.paths(), Cp437());
    const size_t count = database.tables().size();
    ASSERT_EQ(count, 4u);  // ORDERS, orders_2, EMPTY, LAST
    std::vector<Collected> sequential;
    rbhost::TableStream one(database);
    // One stream reads the tables in order as the reference. The loop below opens a new stream per
    // table, so reaching table k must not depend on having read those before it.
    for (size_t k = 0; k < count; ++k) sequential.push_back(ReadTable(one, k));
    EXPECT_EQ(sequential[3].rows.front(), "i100|sr100");
    for (size_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        rbhost::TableStream fresh(database);
        const Collected alone = ReadTable(fresh, k);
        EXPECT_EQ(alone.table, sequential[k].table);
        EXPECT_EQ(alone.rows, sequential[k].rows);
        EXPECT_EQ(alone.result.records, database.tables()[k].recordCount);
    }
}

TEST(StartAtTable, OneStreamGoesBackwardsAndSkipsAhead) {
    const DatabaseOnDisk files(FiveTables());
    const rbhost::Database database(Library(), files.paths(), Cp437());
    rbhost::TableStream reference(database);
    std::vector<std::vector<std::string>> expected;
    for (size_t k = 0; k < database.tables().size(); ++k)
        expected.push_back(ReadTable(reference, k).rows);
    rbhost::TableStream stream(database);
    // The order covers a jump ahead from 0 to 3, steps back from 3 to 1 and 1 to 0, and table 2
    // twice in a row. Reading a table again has to start at its first record.
    for (size_t k : {3u, 1u, 0u, 3u, 2u, 2u, 0u, 1u}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ReadTable(stream, k).rows, expected[k]);
    }
}

TEST(StartAtTable, AStreamLeftHalfWayStartsTheNextTableCleanly) {
    const DatabaseOnDisk files(
        Of("halfway", {Numbered("FIRST", 1, 10), Numbered("SECOND", 50, 3)}));
    const rbhost::Database database(Library(), files.paths(), Cp437());
    rbhost::TableStream stream(database);
    stream.Begin(0, {CellDelivery::kDecoded, 4});
    ASSERT_NE(stream.Next(), nullptr);  // four of FIRST's ten records, then given up
    EXPECT_EQ(ReadTable(stream, 1).rows, (std::vector<std::string>{"i50|sr50", "i51|sr51",
                                                                   "i52|sr52"}));
    // FIRST was left after four records. Reading it again must give all ten, not the six that
    // remained.
    EXPECT_EQ(ReadTable(stream, 0).rows.size(), 10u);
}

TEST(StartAtTable, AnIndexPastTheCatalogIsRefused) {
    const DatabaseOnDisk files(Of("one", {Numbered("ONLY", 1, 1)}));
    const rbhost::Database database(Library(), files.paths(), Cp437());
    rbhost::TableStream stream(database);
    Collected collected;
    // With one table, 1 is the first index out of range. The read after it shows that the refusal
    // left the stream usable.
    EXPECT_THROW(stream.Read(1, collected), rbhost::Error);
    EXPECT_EQ(ReadTable(stream, 0).rows, std::vector<std::string>{"i1|sr1"});
}

// ---- Damage ----------------------------------------------------------------------------

// BROKEN's second record links past the end of the data while the count says four.
rbmake::Database BrokenChain() {
    rbmake::Database database;
    database.name = "broken";
    rbmake::Table broken = Numbered("BROKEN", 1, 2);
    broken.records[1].link = 1000000;
    // Without this count the broken link would not matter: the filter stops at the catalog's
    // count, and two records would already satisfy it. Promising four makes it follow the link of
    // the second.
    broken.recordCount = 4;
    database.tables = {broken, Numbered("AFTER", 7, 2)};
    return database;
}

TEST(Damage, IsReportedWithTheRowsBeforeItKept) {
    const DatabaseOnDisk files(BrokenChain());
    const rbhost::Database database(Library(), files.paths(), Cp437());
    ASSERT_EQ(database.tables().size(), 2u);
    EXPECT_EQ(database.tables()[0].recordCount, 4u);
    rbhost::TableStream stream(database);
    const Collected broken = ReadTable(stream, 0);
    EXPECT_TRUE(broken.result.damaged);
    // The two records ahead of the broken link were delivered whole, and the result counts those,
    // not the four the catalog lists.
    EXPECT_EQ(broken.result.records, 2u);
    EXPECT_EQ(broken.rows, (std::vector<std::string>{"i1|sr1", "i2|sr2"}));
    const Collected after = ReadTable(stream, 1);
    EXPECT_FALSE(after.result.damaged);
    EXPECT_EQ(after.rows, (std::vector<std::string>{"i7|sr7", "i8|sr8"}));
    // This stream never read BROKEN with its consumer. Reaching table 1 means getting past the
    // damaged chain first, and the rows must be the same as after reading it.
    rbhost::TableStream direct(database);
    EXPECT_EQ(ReadTable(direct, 1).rows, after.rows);  // stepped past the damaged table
}

// ---- A schema file that ends inside its catalog ----------------------------------------

constexpr size_t kColumnEntrySize = rbfilter::column_entry::kSize;

// Three tables of two columns each: the column catalog holds A's, then B's, then C's entries.
rbmake::BuiltDatabase ThreeTablesCutAt(size_t columnEntriesKept, size_t extraBytes) {
    rbmake::BuiltDatabase built = rbmake::Build(
        Of("cut", {Numbered("A", 1, 2), Numbered("B", 3, 2), Numbered("C", 5, 2)}));
    // Cuts the schema file a given number of whole entries, plus some bytes, into the column
    // catalog. The tables use two entries each: 0 and 1 are A's, 2 and 3 B's, 4 and 5 C's. The
    // data file is left as built. No more than the six entries there may be kept, as a larger size
    // would lengthen the file.
    built.schema.resize(built.layout.columnCatalogPos + kColumnEntrySize * columnEntriesKept +
                        extraBytes);
    return built;
}

TEST(CutCatalog, ListsTheTablesBeforeTheCutAndSaysTablesWereLost) {
    struct Case {
        size_t entriesKept;
        size_t extraBytes;
        std::vector<std::string> tables;
        bool lost;
        std::vector<std::string> lostNames;
    };
    // A table is listed when all its columns are there. With three entries and 10 bytes, B has one
    // whole column and part of another and is lost altogether. The names of lost tables are still
    // reported, in catalog order.
    const Case cases[] = {
        {2, 0, {"A"}, true, {"B", "C"}},         // A's columns whole, B's missing
        {3, 10, {"A"}, true, {"B", "C"}},        // cut inside B's second column entry
        {4, 0, {"A", "B"}, true, {"C"}},         // C's columns missing
        {6, 0, {"A", "B", "C"}, false, {}},      // every entry there, the padding cut off
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entriesKept * kColumnEntrySize + c.extraBytes);
        const DatabaseOnDisk files(ThreeTablesCutAt(c.entriesKept, c.extraBytes));
        const rbhost::Database database(Library(), files.paths(), Cp437());
        std::vector<std::string> names;
        for (const TableInfo &table : database.tables()) names.push_back(table.name);
        EXPECT_EQ(names, c.tables);
        EXPECT_EQ(database.tablesLost(), c.lost);
        EXPECT_EQ(database.lostTableNames(), c.lostNames);
        // The last table listed streams whole; its result, not damage, tells of the loss.
        rbhost::TableStream stream(database);
        // There is a last table to read because a catalog with none left is refused on opening, as
        // the next test shows.
        const Collected last = ReadTable(stream, names.size() - 1);
        EXPECT_EQ(last.result.records, 2u);
        EXPECT_FALSE(last.result.damaged);
        EXPECT_EQ(last.result.tablesLost, c.lost);
        const Collected first = ReadTable(stream, 0);
        EXPECT_EQ(first.rows, (std::vector<std::string>{"i1|sr1", "i2|sr2"}));
        // The loss is told with the last table listed, where the stream meets the cut. The first
        // table reports it only when it is also the last, as in the two cases that list A alone.
        EXPECT_EQ(first.result.tablesLost, c.lost && names.size() == 1);
    }
}

TEST(CutCatalog, CutInsideTheFirstTablesColumnsIsRefused) {
    // One whole entry and 5 bytes of the next: A itself lacks its second column, so no table can
    // be listed, and opening fails as it does for a database without user tables.
    const DatabaseOnDisk files(ThreeTablesCutAt(1, 5));
    try {
        const rbhost::Database database(Library(), files.paths(), Cp437());
        ADD_FAILURE() << "listed " << database.tables().size() << " tables";
    } catch (const rbhost::Error &error) {
        EXPECT_EQ(error.kind(), rbhost::ErrorKind::kNoTables) << error.what();
    }
}

TEST(CutCatalog, DamageInTheLastTableListedIsToldApartFromLostTables) {
    rbmake::Database database = BrokenChain();
    // Puts the broken table just before the one that will be cut off, so that the damage and the
    // cut meet at the end of the same table. The four entries kept below belong to AFTER and
    // BROKEN.
    std::swap(database.tables[0], database.tables[1]);  // AFTER, then the broken table
    database.tables.push_back(Numbered("GONE", 1, 1));
    rbmake::BuiltDatabase built = rbmake::Build(database);
    // GONE's columns cut off.
    built.schema.resize(built.layout.columnCatalogPos + kColumnEntrySize * 4);
    const DatabaseOnDisk files(built);
    const rbhost::Database opened(Library(), files.paths(), Cp437());
    ASSERT_EQ(opened.tables().size(), 2u);
    EXPECT_TRUE(opened.tablesLost());
    EXPECT_EQ(opened.lostTableNames(), std::vector<std::string>{"GONE"});
    rbhost::TableStream stream(opened);
    const Collected after = ReadTable(stream, 0);
    EXPECT_FALSE(after.result.damaged);
    EXPECT_FALSE(after.result.tablesLost);
    const Collected broken = ReadTable(stream, 1);
    EXPECT_EQ(broken.rows, (std::vector<std::string>{"i1|sr1", "i2|sr2"}));
    // Both flags must be set together: the broken link is this table's damage, and the missing
    // GONE is the catalog's loss. Neither may hide the other.
    EXPECT_TRUE(broken.result.damaged);
    EXPECT_TRUE(broken.result.tablesLost);
}

// Damage found while the last table's section starts, before any record, is that table's:
// the break 2 that follows is the catalog's normal end.
TEST(CutCatalog, DamageAtTheLastSectionStartIsNoLoss) {
    rbmake::Table broken = Numbered("BROKEN", 1, 2);
    // Nothing of BROKEN can be read, so the damage comes with no record before it. Its columns are
    // intact, and the table is still listed.
    broken.firstRecordPos = 0x7FFFFFF0;  // far past the end of the data
    const DatabaseOnDisk files(Of("start", {Numbered("A", 1, 1), broken}));
    const rbhost::Database database(Library(), files.paths(), Cp437());
    ASSERT_EQ(database.tables().size(), 2u);
    EXPECT_FALSE(database.tablesLost());
    rbhost::TableStream stream(database);
    const Collected last = ReadTable(stream, 1);
    EXPECT_EQ(last.result.records, 0u);
    EXPECT_TRUE(last.result.damaged);
    // The catalog is whole here. If damage at the start of a section were taken for the end of the
    // list, this would wrongly say that tables were lost.
    EXPECT_FALSE(last.result.tablesLost);
}

// ---- Threads ---------------------------------------------------------------------------

TEST(Threads, TwoDatabasesStreamOnTwoThreadsAsTheyDoAlone) {
    const DatabaseOnDisk first(Of("big", {Numbered("A", 1, 3000), Numbered("B", 5000, 2000)}));
    const DatabaseOnDisk second(FiveTables());
    const rbhost::Database databases[] = {{Library(), first.paths(), Cp437()},
                                          {Library(), second.paths(), Cp437()}};
    const auto readAll = [](const rbhost::Database &database) {
        std::vector<std::string> rows;
        rbhost::TableStream stream(database);
        // The test sits in front of the decrement, so an unsigned index counts down to 0 without
        // wrapping: four tables give 3, 2, 1, 0. Going backwards also makes every read after the
        // first start at an earlier table.
        for (size_t k = database.tables().size(); k-- > 0;)
            for (std::string &row : ReadTable(stream, k, {CellDelivery::kDecoded, 100}).rows)
                rows.push_back(std::move(row));
        return rows;
    };
    // Both databases are first read on this thread alone, which gives the rows the threads must
    // reproduce. The check on 5000 keeps an empty result from passing as equal.
    const std::vector<std::string> alone[] = {readAll(databases[0]), readAll(databases[1])};
    ASSERT_EQ(alone[0].size(), 5000u);
    // One slot per thread, fixed in number before any thread starts. Each thread writes its own
    // slot alone, so the results need no lock.
    std::vector<std::string> together[4];
    std::vector<std::thread> threads;
    // Threads 0 and 2 read the first database, 1 and 3 the second, so a database is also shared by
    // two threads, each with a stream of its own. `t` is captured by value because the loop goes
    // on changing it while the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { together[t] = readAll(databases[t % 2]); });
    // All threads are joined before any result is looked at. This makes their writes visible here
    // and is also required, since destroying a thread that is still joinable ends the program.
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(together[t], alone[t % 2]) << t;
}

}  // namespace
