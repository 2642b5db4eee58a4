// A front end in one page on the host kit: it opens a database and prints its tables as
// tab-separated text, each a header line of column names and a line per record. The text is
// what `rbdump export -f tsv` writes with its defaults: ISO dates, currency with two
// decimals, reals with a decimal point, \N for a null, and tab, line feed, carriage return
// and backslash in a text escaped as \t, \n, \r and \\.
//
//   kit_example DATABASE [TABLE]
//
// Without TABLE every table is printed in catalog order, an empty line between two tables.
// Damage, lost currency digits and invalid amounts are reported on stderr as rbdump words them. Exit status 0, 1 when the kit fails, 2 for
// a wrong command line or an unknown table.
#include <rbhost/batch.h>
#include <rbhost/database.h>
#include <rbhost/error.h>
#include <rbhost/open.h>
#include <rbhost/table.h>
#include <rbhost/value_text.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace {

// Appends a text with the TSV escapes.
void PutEscaped(std::string &line, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            case '\\': line += "\\\\"; break;
            default: line += c;
        }
    }
}

// A whole real printed as "1" would read back as an integer: it gets ".0", as in rbdump.
size_t WithDecimalPoint(char *text, size_t length) {
    if (std::string_view(text, length).find_first_of(".eEn") != std::string_view::npos)
        return length;
    std::memcpy(text + length, ".0", 2);
    return length + 2;
}

// One cell: a text escaped, any other value in its text form; a null (an amount that is not
// valid is one) as \N.
void PutCell(std::string &line, const rbhost::Column &column,
             const rbhost::ColumnValues &values, size_t row) {
    char text[rbhost::kValueTextMax];
    size_t length = 0;
    if (!values.IsNull(row)) {
        switch (values.type) {
            case rbhost::ColumnType::Integer:
                length = static_cast<size_t>(std::snprintf(text, sizeof text, "%ld",
                                                           long{values.integers[row]}));
                break;
            case rbhost::ColumnType::Real:
                length = WithDecimalPoint(text, rbhost::FormatReal(values.reals[row], text));
                break;
            case rbhost::ColumnType::Double:
                length = WithDecimalPoint(text, rbhost::FormatDouble(values.doubles[row], text));
                break;
            case rbhost::ColumnType::Date:
                length = rbhost::FormatDate(values.integers[row], rbhost::DateStyle::kIso,
                                            column.picture, text);
                break;
            case rbhost::ColumnType::Time:
                length = rbhost::FormatTime(values.seconds[row], text);
                break;
            case rbhost::ColumnType::Currency:
                length = rbhost::FormatCurrency(values.currency[row], 2, text);
                break;
            case rbhost::ColumnType::Text:
            case rbhost::ColumnType::Note:
            case rbhost::ColumnType::Other: PutEscaped(line, values.Text(row)); return;
        }
    }
    line += length > 0 ? std::string_view(text, length) : std::string_view("\\N");
}

// Streams one table batch by batch (pull style) and prints it.
void PrintTable(rbhost::TableStream &stream, const rbhost::Database &database, size_t index) {
    stream.Begin(index);
    const rbhost::TableInfo &table = stream.table();
    std::string line;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) line += '\t';
        PutEscaped(line, table.columns[i].name);
    }
    line += '\n';
    while (const rbhost::RowBatch *batch = stream.Next()) {
        for (size_t row = 0; row < batch->rows; ++row) {
            for (size_t i = 0; i < table.columns.size(); ++i) {
                if (i > 0) line += '\t';
                PutCell(line, table.columns[i], batch->columns[i], row);
            }
            line += '\n';
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
        line.clear();
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    const rbhost::TableResult result = stream.result();
    const std::string &dataFile = database.paths().dataFile;
    if (result.damaged) {
        const rbhost::DamageNote note =
            rbhost::DescribeDamage(dataFile, table, result.records, "printed");
        std::fprintf(stderr, "kit_example: %s\n", note.message.c_str());
    }
    for (const std::string &note :
         rbhost::DescribeValueChanges(dataFile, table, result, "printed as \\N"))
        std::fprintf(stderr, "kit_example: %s\n", note.c_str());
}

// The index of the table named `name`, or the table count when there is none.
size_t FindTable(const rbhost::Database &database, const std::string &name) {
    const auto &tables = database.tables();
    size_t index = 0;
    while (index < tables.size() && tables[index].name != name) ++index;
    return index;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kit_example DATABASE [TABLE]\n");
        return 2;
    }
    try {
        // The filter is found beside the kit (or named by RBFILTER_LIBRARY); the database
        // holds the library and the code page it was opened with.
        const rbhost::Database database = rbhost::Open(argv[1]);
        rbhost::TableStream stream(database);
        if (argc == 3) {
            const size_t index = FindTable(database, argv[2]);
            if (index == database.tables().size()) {
                std::fprintf(stderr, "kit_example: no table %s\n", argv[2]);
                return 2;
            }
            PrintTable(stream, database, index);
        } else {
            for (size_t index = 0; index < database.tables().size(); ++index) {
                if (index > 0) std::fputc('\n', stdout);
                PrintTable(stream, database, index);
            }
        }
        if (database.tablesLost())
            std::fprintf(stderr, "kit_example: tables after the last one listed are lost\n");
    } catch (const rbhost::Error &error) {
        std::fprintf(stderr, "kit_example: %s\n", error.what());
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "kit_example: %s\n", error.what());
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
