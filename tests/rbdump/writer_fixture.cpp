// Builds the batches and runs a format's writer into a file of the test's folder.
#include "writer_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rbdump::writer_test {

namespace {

// Pushes one null flag and one entry into the vector or text that column.type selects, so both
// grow together and entry i belongs to row i. A value held as another alternative than the column
// calls for makes std::get throw std::bad_variant_access.
void Append(rbhost::ColumnValues &column, const Value &value) {
    const bool null = std::holds_alternative<Null>(value);
    column.nulls.push_back(null ? 1 : 0);
    switch (column.type) {
        case ColumnType::Integer:
        case ColumnType::Date:
            column.integers.push_back(null ? 0 : std::get<int32_t>(value));
            break;
        case ColumnType::Time:
            column.seconds.push_back(null ? 0 : std::get<uint32_t>(value));
            break;
        case ColumnType::Real: column.reals.push_back(null ? 0 : std::get<float>(value)); break;
        case ColumnType::Double:
            column.doubles.push_back(null ? 0 : std::get<double>(value));
            break;
        case ColumnType::Currency:
            column.currency.push_back(null ? 0 : std::get<int64_t>(value));
            column.currencyFlags.push_back(0);
            break;
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other: {
            const std::string text = null ? std::string() : std::get<std::string>(value);
            // The text is copied into the room first and committed with the same size after, so
            // that column.text.size() below already counts this cell.
            std::copy(text.begin(), text.end(), column.text.Room(text.size()));
            column.text.Commit(text.size());
            // The end of this text is also the start of the next. With the leading 0 from BatchOf,
            // the texts "it's", null and "" give the offsets 0, 4, 4, 4; a null and an empty text
            // differ only in the null flag.
            column.offsets.push_back(static_cast<uint32_t>(column.text.size()));
            break;
        }
    }
}

// Reads in binary, so line ends stay as written. A file that is empty or cannot be opened gives an
// empty string, not an error.
std::string Contents(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace

TableInfo Table(const std::string &name, std::vector<Column> columns) {
    TableInfo table;
    table.name = name;
    table.rawName = name;
    table.columns = std::move(columns);
    return table;
}

Column Col(const std::string &name, ColumnType type) {
    Column column;
    column.name = name;
    column.type = type;
    column.width = 10;
    return column;
}

TestTable EveryType() {
    // The braced types choose the alternative of Value. A plain 1999 would be held as int32_t, and
    // the std::get<int64_t> in Append would throw for column C.
    return {Table("T", {Col("I", ColumnType::Integer), Col("R", ColumnType::Real),
                        Col("D", ColumnType::Double), Col("DT", ColumnType::Date),
                        Col("TM", ColumnType::Time), Col("C", ColumnType::Currency),
                        Col("S", ColumnType::Text), Col("N", ColumnType::Note)}),
            {{int32_t{42}, 0.1f, -2.5, int32_t{2451545}, uint32_t{3661}, int64_t{1999},
              std::string("it's"), std::string("two words")},
             {Null{}, Null{}, Null{}, Null{}, Null{}, Null{}, Null{}, Null{}},
             {int32_t{-7}, 1.0f, 1e30, int32_t{2451576}, uint32_t{0}, int64_t{-5}, std::string(),
              std::string()}}};
}

TestTable PictureDates() {
    Column a = Col("A", ColumnType::Date);
    a.picture.order[0] = rbhost::DatePicture::kDay;
    a.picture.order[1] = rbhost::DatePicture::kMonth;
    a.picture.order[2] = rbhost::DatePicture::kYear;
    a.picture.parts = 3;
    a.picture.separator = '.';
    a.picture.longYear = true;
    Column b = Col("B", ColumnType::Date);
    b.picture.parts = 3;  // month, day, year
    b.picture.separator = '/';
    // Both columns hold the same day, so only the pictures make the results differ: 01.02.2000 for
    // A and 02/01/00 for B.
    return {Table("P", {a, b}), {{int32_t{2451576}, int32_t{2451576}}}};
}

rbhost::RowBatch BatchOf(const TableInfo &table, const std::vector<Row> &rows) {
    rbhost::RowBatch batch;
    batch.rows = rows.size();
    batch.columns.resize(table.columns.size());
    for (size_t i = 0; i < table.columns.size(); ++i) {
        batch.columns[i].type = table.columns[i].type;
        // Every column starts with one offset of 0, so n texts end with n + 1 offsets and text i
        // runs from offsets[i] to offsets[i + 1]. Columns of other types keep just this 0.
        batch.columns[i].offsets.push_back(0);
    }
    for (const Row &row : rows) {
        // Checked before any cell of the row is appended: a longer row would index past
        // batch.columns, and a shorter one would leave columns with fewer entries than batch.rows.
        if (row.size() != table.columns.size())
            throw std::invalid_argument("a row of " + table.name + " has the wrong cell count");
        for (size_t i = 0; i < row.size(); ++i) Append(batch.columns[i], row[i]);
    }
    return batch;
}

// Drives one writer through all tables and returns what it left. rowsPerBatch must be above 0,
// because the batch loop advances by it.
Output WriterRun::Write(Format format, const std::vector<TestTable> &tables,
                        const WriterOptions &options, const ValueOptions &values,
                        size_t rowsPerBatch) {
    const FormatRow &row = FormatOf(format);
    const std::string path = filePath();
    int fd = -1;
    std::unique_ptr<OutputBuffer> buffer;
    Document document;
    // A null ownFile means the format writes through an OutputBuffer on a descriptor opened here.
    // Otherwise the writer gets just the path, fd stays -1 and output.bytes stays empty.
    if (row.ownFile == nullptr) {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) throw std::runtime_error("cannot write " + path);
        buffer = std::make_unique<OutputBuffer>(fd, path);
        document.buffer = buffer.get();
    } else {
        document.path = path;
        document.shownName = "output";
    }
    ValueFormatter formatter(values);
    {
        // The writer lives only in this block, so it is gone before the buffer is flushed and the
        // file read back.
        const std::unique_ptr<FormatWriter> writer =
            row.make(document, formatter, options, tables.size() > 1);
        for (const TestTable &table : tables) {
            formatter.BeginTable(table.info);
            writer->BeginTable(table.info);
            // Three rows with rowsPerBatch 2 give the batches [0, 2) and [2, 3). A table without
            // rows gets no Rows call, just its begin and end.
            for (size_t first = 0; first < table.rows.size(); first += rowsPerBatch) {
                const size_t end = std::min(table.rows.size(), first + rowsPerBatch);
                writer->Rows(BatchOf(table.info, std::vector<Row>(table.rows.begin() + first,
                                                                  table.rows.begin() + end)));
            }
            const rbhost::TableResult result;
            writer->EndTable(result);
            formatter.EndTable(result);
        }
        writer->Finish();
    }
    Output output;
    if (buffer) {
        // The flush has to come before the read, or bytes still held in the buffer would be absent
        // from output.bytes.
        buffer->Flush();
        close(fd);
        output.bytes = Contents(path);
    }
    output.notes = formatter.notes();
    return output;
}

}  // namespace rbdump::writer_test
