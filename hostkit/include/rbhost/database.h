// A database read through the filter: the catalog of its user tables, and streams that
// deliver one table's rows as columnar batches.
//
// Threads: a Database is read-only once made, as are the FilterLibrary and CodePage it
// refers to. Any number of TableStreams may run on one Database at once, one per thread:
// each owns its own filter instance and host files. open.h opens one in a single call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rbhost/batch.h"
#include "rbhost/code_page.h"
#include "rbhost/database_path.h"
#include "rbhost/library.h"
#include "rbhost/table.h"

namespace rbhost {

class Database {
public:
    // Opens the database at `paths` (ResolveDatabase makes them from a data file, schema
    // file or folder name) and lists its user tables, reading no record: it steps
    // through the catalog from the end of each table to the next. Fails with kPathTooLong,
    // kNotFound, kSchema, kNotADatabase (the schema file's header and first catalog entries
    // are no database's), kNoTables or kFilter.
    // The library and the code page are borrowed: they must outlive the Database.
    Database(const FilterLibrary &library, DatabasePaths paths, const CodePage &codePage);
    // The same, holding the library and the code page for as long as the Database lives.
    Database(std::shared_ptr<const FilterLibrary> library, DatabasePaths paths,
             std::shared_ptr<const CodePage> codePage);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const FilterLibrary &library() const { return library_; }
    const DatabasePaths &paths() const { return paths_; }
    // The user tables in catalog order, with columns and catalog record counts (no date
    // pictures: those come with a table's stream).
    const std::vector<TableInfo> &tables() const { return tables_; }
    // True when the schema file ends or fails inside the catalog after the last table
    // listed: tables after it exist but could not be read.
    bool tablesLost() const { return tablesLost_; }
    // The names of those tables (UTF-8, trailing blanks trimmed) as far as the catalog's
    // entries can be read; empty when not even they can.
    const std::vector<std::string> &lostTableNames() const { return lostTableNames_; }
    uint64_t dataFileSize() const;

private:
    friend class TableStream;
    struct Entry;

    const FilterLibrary &library_;
    DatabasePaths paths_;
    const CodePage &codePage_;
    std::vector<TableInfo> tables_;
    void NoteLostTables(uint16_t lastListed);

    std::vector<Entry> entries_;  // per table, where the filter finds it
    bool tablesLost_ = false;
    std::vector<std::string> lostTableNames_;
    // What the Database holds of library_ and codePage_; empty when they are borrowed.
    std::shared_ptr<const FilterLibrary> heldLibrary_;
    std::shared_ptr<const CodePage> heldCodePage_;
};

enum class CellDelivery {
    kDecoded,     // batches hold every column's values
    kPassedOver,  // batches hold rows only: the filter passes over the cells undecoded
};

struct StreamOptions {
    CellDelivery cells = CellDelivery::kDecoded;
    size_t rowsPerBatch = 1024;
    // The columns wanted, as indexes into the table's columns (Database::tables()), in the
    // order the batches are to hold them; empty = every column. The filter still passes
    // over the others, but their cells are neither converted, assembled nor stored. With a
    // choice, the stream's table (table(), BeginTable) is Projected(table, columns): batch
    // column i is the table's column i, whose name, type and pictures are those of
    // listed column columns[i]. Begin fails with kInvalidArgument for an index past the
    // table's columns or one given twice, before any record is read. Passing over cells,
    // batches hold no column whatever the choice.
    std::vector<size_t> columns = {};
    // The dates the consumer can take: a date outside is delivered as null and counted in
    // TableResult::values. By default every date is delivered.
    DateRange dates = {};
};

// Streams tables of one Database, one at a time, in any order. A table right after the one
// streamed before continues the filter's stream; any other table is reached by putting
// back the save block of the table before it at its record count, so no record of the
// tables in between is read. Use a stream on one thread at a time.
class TableStream {
public:
    // Opens a filter stream of its own; fails as Database does.
    explicit TableStream(const Database &database);
    ~TableStream();
    TableStream(const TableStream &) = delete;
    TableStream &operator=(const TableStream &) = delete;

    // Streams table `index` of database.tables() into `consumer`. Fails with kFilter when
    // the filter does not reach or end the table as it promises; rethrows what the consumer
    // throws.
    TableResult Read(size_t index, BatchConsumer &consumer, const StreamOptions &options = {});

    // The same as an iteration: Begin, then Next until it answers null; each batch is valid
    // until the next call. table() is the table begun, with its date pictures; result() is
    // final once Next has answered null.
    void Begin(size_t index, const StreamOptions &options = {});
    const RowBatch *Next();
    // Next that hands the batch over: it swaps the batch with `into` and answers true, or
    // answers false at the end and leaves `into` as it is. The batch in `into` is the
    // caller's; what `into` held before is the stream's, cleared and filled next, its
    // arrays' capacity kept, so a caller that passes back the batch it took last streams
    // without allocating.
    bool Next(RowBatch &into);
    const TableInfo &table() const;
    TableResult result() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace rbhost
