// The output formats. Each writer receives the tables of one output document (a file or
// standard output) batch by batch and writes them as they stream; Finish completes the
// document. formats.cpp makes a writer by its format's row.
#pragma once

#include <memory>
#include <string>

#include "output_file.h"
#include "rbparquet/writer.h"
#include "sql_schema.h"
#include "table_sink.h"

namespace rbdump {

class FormatWriter : public TableSink {
public:
    virtual void Finish() = 0;
    // The document holds `count` tables that another writer of the format wrote before this
    // one's first (workers format the tables of one document each with a writer of their
    // own): this writer goes on as that writer would have. Nothing to do for a format whose
    // tables do not depend on those before.
    virtual void FollowTables(size_t count) { (void)count; }
};

// The document a writer writes: through `buffer`, or, for a format that writes the file
// itself (SQLite, Parquet), into the file at `path`, which messages call `shownName`.
struct Document {
    OutputBuffer *buffer = nullptr;
    std::string path;
    std::string shownName;
};

struct DelimitedOptions {
    char delimiter = ',';
    bool header = true;
    std::string nullText;  // what a null cell is written as
    std::string lineEnd = "\r\n";
};

// The options that shape the writers; each writer reads those of its format.
struct WriterOptions {
    DelimitedOptions delimited;
    bool lineEndGiven = false;  // --eol given; else CSV ends lines with CRLF, TSV with LF
    bool nullGiven = false;     // --null given; else CSV writes nothing, TSV \N
    SqlDialect dialect = SqlDialect::kSqlite;
    PostgresNaming postgres;  // --schema, --names: the PostgreSQL dialect's names
    // --compression and --row-group-size; the Parquet writer takes the currency decimals
    // and the form of dates from the value options.
    rbparquet::WriterOptions parquet;
    // The data file the rows come from, which a format that records its source names
    // (Parquet's footer).
    std::string sourceFile;
};

// Every writer is made from its document, the value formatter of its output, the options
// and whether several tables go to the document.

// CSV (RFC 4180: fields quoted when they hold the delimiter, a quote or a line break, and
// also when they would read back as something else: a text equal to the null text, or an
// empty one alone on its line, which readers skip; a null alone on its line is "" too).
std::unique_ptr<FormatWriter> MakeCsvWriter(const Document &document, ValueFormatter &values,
                                            const WriterOptions &options, bool severalTables);
// TSV: tab-separated, with backslash escapes for tab, line breaks and backslash; the null
// text is PostgreSQL's \N unless one is given, and a value that would be written as the
// null text has its first byte as \xHH. The null text must not be empty.
std::unique_ptr<FormatWriter> MakeTsvWriter(const Document &document, ValueFormatter &values,
                                            const WriterOptions &options, bool severalTables);
// JSON: an array of objects per table; for several tables, one object whose members are the
// tables' arrays.
std::unique_ptr<FormatWriter> MakeJsonWriter(const Document &document, ValueFormatter &values,
                                             const WriterOptions &options, bool severalTables);
// JSON Lines: one object per record; for several tables, {"table": NAME, "row": {...}}.
std::unique_ptr<FormatWriter> MakeJsonLinesWriter(const Document &document,
                                                  ValueFormatter &values,
                                                  const WriterOptions &options,
                                                  bool severalTables);
// SQL: one transaction of CREATE TABLE and multi-row INSERT statements in the dialect of
// the options; the PostgreSQL dialect names each table with the schema they give.
std::unique_ptr<FormatWriter> MakeSqlWriter(const Document &document, ValueFormatter &values,
                                            const WriterOptions &options, bool severalTables);
// A SQLite database file at the document's path, written through the SQLite library.
std::unique_ptr<FormatWriter> MakeSqliteWriter(const Document &document, ValueFormatter &values,
                                               const WriterOptions &options, bool severalTables);
// A Parquet file of one table at the document's path, written through the Parquet writer:
// dates as DATE (iso) or INT32 Julian day numbers (raw), currency as DECIMAL(18, the
// currency decimals).
std::unique_ptr<FormatWriter> MakeParquetWriter(const Document &document, ValueFormatter &values,
                                                const WriterOptions &options, bool severalTables);

}  // namespace rbdump
