// The output formats. Each writer receives the tables of one output document (a file or
// standard output) and writes them as they stream; Finish completes the document.
#pragma once

#include <memory>
#include <string>

#include "output_file.h"
#include "sql_schema.h"
#include "table_sink.h"

namespace rbdump {

class FormatWriter : public TableSink {
public:
    // A batch of the table begun: each row's cells, then EndRecord. A writer may take the
    // batch by its columns instead of one cell at a time.
    virtual void Rows(const rbhost::RowBatch &batch) {
        const size_t columns = batch.columns.size();
        for (size_t row = 0; row < batch.rows; ++row) {
            for (size_t column = 0; column < columns; ++column) Cell(column, batch.Cell(column, row));
            EndRecord();
        }
    }
    virtual void Finish() = 0;
};

struct DelimitedOptions {
    char delimiter = ',';
    bool header = true;
    std::string nullText;  // what a null cell is written as
    std::string lineEnd = "\r\n";
};

// CSV (RFC 4180: fields quoted when they hold the delimiter, a quote or a line break, and
// also when they would read back as something else: a text equal to the null text, or an
// empty one alone on its line, which readers skip; a null alone on its line is "" too).
std::unique_ptr<FormatWriter> MakeCsvWriter(OutputBuffer &out, ValueFormatter &values,
                                            const DelimitedOptions &options);
// TSV: tab-separated, with backslash escapes for tab, line breaks and backslash; the null
// text is PostgreSQL's \N unless one is given, and a value that would be written as the
// null text has its first byte as \xHH. The null text must not be empty.
std::unique_ptr<FormatWriter> MakeTsvWriter(OutputBuffer &out, ValueFormatter &values,
                                            const DelimitedOptions &options);
// JSON: an array of objects per table; with `keyedByTable`, one object whose members are
// the tables' arrays.
std::unique_ptr<FormatWriter> MakeJsonWriter(OutputBuffer &out, ValueFormatter &values,
                                             bool keyedByTable);
// JSON Lines: one object per record; with `severalTables`, {"table": NAME, "row": {...}}.
std::unique_ptr<FormatWriter> MakeJsonLinesWriter(OutputBuffer &out, ValueFormatter &values,
                                                  bool severalTables);
// SQL: one transaction of CREATE TABLE and multi-row INSERT statements; the PostgreSQL
// dialect names each table with the schema of `naming`.
std::unique_ptr<FormatWriter> MakeSqlWriter(OutputBuffer &out, ValueFormatter &values,
                                            SqlDialect dialect, const PostgresNaming &naming);
// A SQLite database file at `path`, written through the SQLite library; messages name the
// file `shownName`.
std::unique_ptr<FormatWriter> MakeSqliteWriter(const std::string &path,
                                               const std::string &shownName,
                                               ValueFormatter &values);

}  // namespace rbdump
