// The format writers driven without a process: tables and their batches built in the test,
// handed to the writer of a format's row as export hands them, and what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "formats.h"
#include "scratch_folder.h"

namespace rbdump::writer_test {

// A cell as a test gives it. Its column's type says which alternative it holds: int32_t for
// integers and dates (the Julian day number), uint32_t for times (seconds since midnight),
// float for reals, double for doubles, int64_t for currency (the whole number as stored),
// std::string for texts and notes; Null for a null of any type.
struct Null {};
using Value = std::variant<Null, int32_t, uint32_t, float, double, int64_t, std::string>;
using Row = std::vector<Value>;

struct TestTable {
    TableInfo info;
    std::vector<Row> rows;
};

TableInfo Table(const std::string &name, std::vector<Column> columns);
Column Col(const std::string &name, ColumnType type);

// Table T of one column of every type (I, R, D, DT, TM, C, S, N: integer, real, double,
// date, time, currency, text, note) and three rows: 42, 0.1, -2.5, Julian day 2451545
// (2000-01-01), 3661 seconds (01:01:01), the currency 1999 (19.99 with two decimals), "it's"
// and "two words"; nulls; -7, 1.0, 1e30, day 2451576 (2000-02-01), 0 seconds (00:00:00),
// -5 (-0.05) and two empty texts.
TestTable EveryType();

// Table P of two dates under pictures of their own, for --dates picture: A as DD.MM.YYYY,
// B as MM/DD/YY; one row, Julian day 2451576 (2000-02-01) in both.
TestTable PictureDates();

// The rows as one batch, filled as the kit fills one: a null holds a zero entry (an empty
// text) and its flag.
rbhost::RowBatch BatchOf(const TableInfo &table, const std::vector<Row> &rows);

// One output written by the writer of `format`: each table begun, its rows in batches of at
// most `rowsPerBatch`, ended, then the output finished.
struct Output {
    std::string bytes;  // what a buffered format wrote; empty for one that writes its own file
    ValueNotes notes;   // the value formatter's notes
};

class WriterRun {
public:
    WriterRun() : folder_("rbdump-writer") {}

    Output Write(Format format, const std::vector<TestTable> &tables,
                 const WriterOptions &options = {}, const ValueOptions &values = {},
                 size_t rowsPerBatch = 1024);

    // Where a format that writes its own file wrote it.
    std::string filePath() const { return (folder_.path() / "output").string(); }

private:
    rbtest::ScratchFolder folder_;
};

}  // namespace rbdump::writer_test
