// Seeded benchmark databases. Records are made one at a time into a reused buffer and
// streamed to the data file, so memory stays flat whatever the record count; the schema,
// small, is written last once every chain's start is known.
#include <algorithm>
#include <cstdio>

#include "codepage.h"
#include "data_writer.h"
#include "files.h"
#include "rbmake.h"
#include "schema_writer.h"

namespace rbmake {

namespace {

// One below 65535, the record count that marks a passed-over table entry.
constexpr uint32_t kMaxTableSize = 65534;
constexpr uint64_t kMaxDataSize = 0x7FFFFFFF;  // links at or above 2 GiB read as damage
// Tested after each complete record, so the buffer can exceed this by part of one slot.
constexpr size_t kFlushSize = size_t{1} << 20;
constexpr int kNullOneIn = 16;          // share of null cells in the mixed shape
constexpr int32_t kFirstDay = 2415021;  // 1900-01-01
constexpr int32_t kDaySpan = 73000;     // about 200 years

// SplitMix64: small, fast, and the same sequence on every platform and library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        // The additions and multiplications are meant to wrap modulo 2^64, which unsigned
        // arithmetic guarantees; any seed works, 0 included.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in low..high, both included.
    int64_t Between(int64_t low, int64_t high) {
        // `high` must not be below `low`. Between(40, 300) has 261 possible values: the remainder
        // is 0 to 260, added to 40.
        return low + static_cast<int64_t>(Next() % static_cast<uint64_t>(high - low + 1));
    }
    bool OneIn(int n) { return Next() % static_cast<uint64_t>(n) == 0; }

private:
    uint64_t state_;
};

constexpr const char *kWords[] = {"alpha",   "stream",   "record", "ledger",  "harbor", "invoice",
                                  "quarter", "delivery", "north",  "copper",  "window", "garden",
                                  "signal",  "market",   "silver", "meadow",  "rapid",  "summit",
                                  "canyon",  "orchard",  "pixel",  "thunder", "velvet", "zephyr"};
constexpr const char *kNames[] = {"Müller",   "Gómez",    "François", "Björk",   "Núñez",
                                  "Ångström", "Smith",    "Okafor",   "Tanaka",  "Dubois",
                                  "Château",  "Kowalski", "Ibáñez",   "Lefèvre", "Schäfer"};
constexpr const char *kCities[] = {"Zürich", "Göteborg", "Köln",   "Montréal", "Lyon",
                                   "Oslo",   "Málaga",   "Genève", "Austin",   "Kyoto"};

// The pool's size is deduced from the array. Adding or removing an entry changes what a given seed
// produces.
template <size_t N>
const char *Pick(Random &random, const char *const (&pool)[N]) {
    return pool[random.Next() % N];
}

// Words separated by blanks, at most `limit` bytes (pool words are ASCII).
std::string Words(Random &random, size_t limit) {
    std::string text;
    // The target length is drawn first, and the word that would pass it is dropped. With a target
    // of 12, "alpha" and "harbor" fill it exactly and the next word ends the text. The shortest
    // pool word has 5 letters, so a target below 5 gives an empty string.
    const auto target = static_cast<size_t>(random.Between(0, static_cast<int64_t>(limit)));
    while (true) {
        const std::string_view word = Pick(random, kWords);
        const size_t grown = text.size() + (text.empty() ? 0 : 1) + word.size();
        if (grown > target) return text;
        if (!text.empty()) text += ' ';
        text += word;
    }
}

Column TextColumn(const char *name, int16_t length) {
    return Column{name, ColumnType::Text, length, {}};
}
// Length 0 lets the catalog take the cell size of the type, which is not allowed for text.
Column FixedColumn(const char *name, ColumnType type) { return Column{name, type, 0, {}}; }

std::vector<Column> ColumnsFor(Shape shape, Random &random) {
    switch (shape) {
    case Shape::Numeric:
        return {FixedColumn("ID", ColumnType::Integer),
                FixedColumn("RATIO", ColumnType::Real),
                FixedColumn("MEASURE", ColumnType::Double),
                FixedColumn("DAY", ColumnType::Date),
                FixedColumn("CLOCK", ColumnType::Time),
                FixedColumn("AMOUNT", ColumnType::Currency)};
    case Shape::Text:
        // Only this shape draws from `random`, so its tables differ in text widths. A braced list
        // is evaluated left to right, which fixes the order of the two draws and so the result for
        // a seed.
        return {FixedColumn("ID", ColumnType::Integer),
                TextColumn("TITLE", static_cast<int16_t>(random.Between(40, 300))),
                TextColumn("BODY", static_cast<int16_t>(random.Between(40, 300))),
                FixedColumn("MEMO", ColumnType::Note), TextColumn("TAG", 8)};
    case Shape::Mixed:
        break;
    }
    return {FixedColumn("ID", ColumnType::Integer),
            TextColumn("NAME", 30),
            TextColumn("CITY", 20),
            FixedColumn("BORN", ColumnType::Date),
            FixedColumn("SINCE", ColumnType::Time),
            FixedColumn("BALANCE", ColumnType::Currency),
            FixedColumn("RATE", ColumnType::Real),
            FixedColumn("SCORE", ColumnType::Double),
            FixedColumn("NOTES", ColumnType::Note)};
}

// A value for `column` of the record numbered `id`.
Value MakeValue(const Column &column, Shape shape, uint64_t id, Random &random) {
    // The null draw is made only for the mixed shape and never for ID. Reordering these conditions
    // would shift the random sequence and change the data of every later cell.
    if (shape == Shape::Mixed && column.name != "ID" && random.OneIn(kNullOneIn)) return Null{};
    switch (column.type) {
    case ColumnType::Integer:
        // The largest result is 2147483646, just under the integer null marker 0x7FFFFFFF, which
        // the encoder refuses. Record 2147483647 gets 0.
        return static_cast<int64_t>(id % 2147483647);
    case ColumnType::Real:
        // Dividing by a power of two is exact, so no digits are lost to rounding: reals span
        // -15625 to 15625 in steps of 1/64, and doubles below reach 976562.5 in steps of 1/1024.
        return static_cast<double>(random.Between(-1000000, 1000000)) / 64.0;
    case ColumnType::Double:
        return static_cast<double>(random.Between(-1000000000, 1000000000)) / 1024.0;
    case ColumnType::Date:
        return Date{kFirstDay + static_cast<int32_t>(random.Between(0, kDaySpan))};
    case ColumnType::Time:
        return Time{static_cast<uint32_t>(random.Between(0, 86399))};
    case ColumnType::Currency: {
        // -1 unit is stored as a null marker: the draw that gives it is written as null.
        const int64_t units = random.Between(-99999999, 999999999);
        // This makes a null possible in the numeric shape too, although that shape draws no nulls
        // of its own.
        if (units == -1) return Null{};
        return Money{units};
    }
    case ColumnType::Note:
        return Words(random, shape == Shape::Text ? 400 : 120);
    case ColumnType::Text:
    case ColumnType::Other:
        break;
    }
    // The column name selects the pool, so renaming a column in ColumnsFor changes its content.
    // The longest names and words have 8 characters, so a pair takes 17 of the 30 available in
    // CP437.
    if (column.name == "NAME")
        return std::string(Pick(random, kNames)) + " " + Pick(random, kWords);
    if (column.name == "CITY") return std::string(Pick(random, kCities));
    return Words(random, static_cast<size_t>(column.length));
}

// Has to run before Skeleton, which divides by the table size.
void CheckOptions(const GenerateOptions &options) {
    if (options.records == 0) throw Error("--records", "at least one record");
    if (options.tableSize < 1 || options.tableSize > kMaxTableSize)
        throw Error("--table-size", "1 to 65534 records per table");
}

// The catalog: one table per `tableSize` records, all of the shape's columns.
Database Skeleton(const GenerateOptions &options, Random &random) {
    Database database;
    database.name = options.name;
    // Rounds up: 120000 records at 50000 per table give (120000 + 49999) / 50000 = 3 tables.
    const uint64_t tables = (options.records + options.tableSize - 1) / options.tableSize;
    if (tables > 0xFFFF) throw Error("--records", "too many tables; raise --table-size");
    for (uint64_t t = 0; t < tables; ++t) {
        Table table;
        char name[9];
        std::snprintf(name, sizeof name, "T%05u", static_cast<unsigned>(t + 1));
        table.name = name;
        table.columns = ColumnsFor(options.shape, random);
        const uint64_t left = options.records - t * options.tableSize;
        // The last table takes the remainder, 20000 in that example. The count is set explicitly
        // because `records` stays empty here and the default would be computed from it.
        table.recordCount = static_cast<uint16_t>(std::min<uint64_t>(left, options.tableSize));
        database.tables.push_back(std::move(table));
    }
    return database;
}

// Streams every table's chain; returns the data file's size and sets each firstRecordPos.
uint64_t StreamData(const Database &database, Shape shape, Random &random, TextCodec &codec,
                    FileStream &sink, Layout &layout) {
    RecordWriter writer(codec, database.settings.currencyDecimals);
    Bytes buffer;
    Record record;
    // The position in the whole file, which goes on growing when the buffer is emptied.
    uint64_t position = 0;
    uint64_t id = 0;
    for (size_t t = 0; t < database.tables.size(); ++t) {
        const Table &table = database.tables[t];
        const std::string tablePath = "tables[" + std::to_string(t) + "]";
        layout.tables[t].firstRecordPos = static_cast<uint32_t>(position);
        uint32_t previous = 0;
        for (uint32_t r = 0; r < *table.recordCount; ++r) {
            record.cells.clear();
            // Numbering starts at 1 and continues across tables, so IDs do not restart with each
            // chain.
            ++id;
            for (const Column &column : table.columns)
                record.cells.push_back(MakeValue(column, shape, id, random));
            const size_t before = buffer.size();
            // The returned RecordLayout is dropped on purpose: keeping one per record would make
            // memory grow with the record count.
            writer.Append(table, record, static_cast<uint32_t>(position), previous,
                          r + 1 == *table.recordCount, buffer, CellWhere{tablePath, r, 0});
            previous = static_cast<uint32_t>(position);
            position += buffer.size() - before;
            if (position > kMaxDataSize)
                throw Error("--records",
                            "the data file would pass 2 GiB, where links turn "
                            "negative; write fewer records");
            // Flushing waits for a whole slot, since Append goes back to fill in the header and
            // the note offsets while the slot is still in the buffer.
            if (buffer.size() >= kFlushSize) {
                sink.Write(buffer);
                buffer.clear();
            }
        }
    }
    sink.Write(buffer);
    return position;
}

}  // namespace

GenerateSummary Generate(const GenerateOptions &options, const std::filesystem::path &dir) {
    CheckOptions(options);
    // One generator serves the schema first and the records after it, so an extra draw in Skeleton
    // would change all the data.
    Random random(options.seed);
    const Database database = Skeleton(options, random);
    TextCodec codec(database.settings.encoding, "settings.encoding");
    Layout layout;
    // StreamData indexes the tables directly, so they must exist before it runs. Their start
    // positions are still 0 in the trial run below.
    layout.tables.resize(database.tables.size());
    WriteSchemaFile(database, codec, layout);  // refuses a catalog that cannot be written

    MakeDirectory(dir);
    GenerateSummary summary{FileStem(options.name), options.records,
                            static_cast<uint32_t>(database.tables.size()), 0, 0};
    const auto dataPath = dir / DataFileName(options.name);
    // The stream is local to the block, so it is destroyed before the handler removes the file.
    // Close is called inside the block so that a failure there also discards the partial file.
    try {
        FileStream data(dataPath);
        summary.dataBytes = StreamData(database, options.shape, random, codec, data, layout);
        data.Close();
    } catch (const Error &) {
        std::error_code ignored;
        // The error_code overload does not throw, so a failed removal cannot replace the original
        // error.
        std::filesystem::remove(dataPath, ignored);
        throw;
    }
    // The second pass writes the chain starts that StreamData has filled in. The schema reaches
    // the disk only after the data file is complete.
    const Bytes schema = WriteSchemaFile(database, codec, layout);
    WriteWholeFile(dir / SchemaFileName(options.name), schema);
    summary.schemaBytes = schema.size();
    return summary;
}

}  // namespace rbmake
