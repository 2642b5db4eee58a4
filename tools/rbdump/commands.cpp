// tables, schema and count. tables and schema read only the catalog; count streams every
// record of the chosen tables, so it also finds what the catalog's counts cannot: a damaged
// record chain. It takes no cells: the filter passes over them without decoding.
#include "commands.h"

#include <algorithm>
#include <cstdio>

#include "output_file.h"
#include "output_names.h"
#include "session.h"
#include "workers.h"

namespace rbdump {

namespace {

// Characters of a UTF-8 string, for aligning columns.
size_t Width(const std::string &text) {
    // Counts each byte except UTF-8 continuation bytes, whose top two bits are 10: é is C3 A9,
    // where C3 counts and A9 does not, so its width is 1.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string Padded(const std::string &text, size_t width) {
    const size_t shown = Width(text);
    // The comparison guards the unsigned subtraction: a text wider than `width` would wrap it to a
    // huge count. Such a text comes back unpadded.
    return text + std::string(shown < width ? width - shown : 0, ' ');
}

OutputBuffer StandardOutput() {
    return OutputBuffer(1, "standard output");
}

void PutLine(OutputBuffer &out, const std::string &line) {
    out.Put(line);
    out.Put('\n');
}

// After the count of columns read, the count a table declares beyond them.
std::string DeclaredNote(const TableInfo &table) {
    // Makes sense only for a table with columns left out, so callers test ColumnsLeftOut first.
    return "declares " + std::to_string(table.declaredColumns) + " columns; only the first " +
           std::to_string(table.columns.size()) + " can be read";
}

void PutTableList(OutputBuffer &out, const std::vector<TableInfo> &catalog, bool longForm) {
    // Starts at the length of the heading TABLE, so that short names still line up under it.
    size_t nameWidth = 5;
    for (const TableInfo &table : catalog)
        nameWidth = std::max(nameWidth, Width(Escaped(table.name)));
    if (longForm) PutLine(out, Padded("TABLE", nameWidth) + "  COLUMNS    RECORDS");
    for (const TableInfo &table : catalog) {
        if (!longForm) {
            PutLine(out, Escaped(table.name));
            continue;
        }
        char numbers[32];
        // The widths match the heading: two spaces and 7 places for COLUMNS, then two spaces and 9
        // places, as wide as the four spaces and RECORDS.
        std::snprintf(numbers, sizeof numbers, "  %7zu  %9u", table.columns.size(),
                      table.recordCount);
        const bool leftOut = rbhost::ColumnsLeftOut(table) > 0;
        PutLine(out, Padded(Escaped(table.name), nameWidth) + numbers +
                         (leftOut ? "  (" + DeclaredNote(table) + ")" : ""));
    }
}

void PutColumns(OutputBuffer &out, const TableInfo &table) {
    PutLine(out, Escaped(table.name) + " (" + std::to_string(table.columns.size()) +
                     " columns, " + std::to_string(table.recordCount) + " records)" +
                     (rbhost::ColumnsLeftOut(table) > 0 ? ": " + DeclaredNote(table) : ""));
    // A first pass over the names finds the common width, measured on the escaped form because
    // that is what gets printed.
    size_t nameWidth = 6;
    for (const Column &column : table.columns)
        nameWidth = std::max(nameWidth, Width(Escaped(column.name)));
    for (const Column &column : table.columns)
        PutLine(out, "  " + Padded(Escaped(column.name), nameWidth) + "  " +
                         Padded(ColumnTypeName(column.type), 8) + "  " +
                         std::to_string(column.width));
}

// count takes nothing from the batches: the stream counts the records. One sink serves
// every worker, as it keeps nothing.
class CountSink final : public rbhost::BatchConsumer {
public:
    void BeginTable(const TableInfo &) override {}
    void Rows(rbhost::RowBatch &) override {}
    void EndTable(const rbhost::TableResult &) override {}
};

}  // namespace

ExitCode RunTables(const CommonOptions &common, bool longForm) {
    const Session session(common);
    OutputBuffer out = StandardOutput();
    // Takes the session's whole catalog, not a choice made from common.tables.
    PutTableList(out, session.catalog(), longForm);
    // Flushed before the report, so the list is written out before lost tables decide the exit
    // code.
    out.Flush();
    return ReportLostTables(session, "listed");
}

ExitCode RunSchema(const CommonOptions &common, std::optional<SqlDialect> dialect,
                   const ValueOptions &values, const PostgresNaming &naming) {
    const Session session(common);
    // Without a dialect the tables are listed under their own names.
    const ChosenTables chosen = ChooseTables(
        session, common.tables, dialect ? NameRulesFor(*dialect, naming) : NameRules::kAsListed);
    // tables[i] and chosen.names[i] describe the same table; the loops below rely on the two
    // staying parallel.
    const std::vector<TableInfo> &tables = chosen.tables;
    OutputBuffer out = StandardOutput();
    if (!dialect) {
        for (size_t i = 0; i < tables.size(); ++i) {
            if (i > 0) out.Put('\n');
            PutColumns(out, tables[i]);
        }
        out.Flush();
        return ExitCode::kSuccess;
    }
    // Reached only with a dialect, since the plain listing above keeps the tables' own names and
    // has no renames to tell of.
    NoteRenames(session.paths().dataFile, chosen.renames);
    const bool postgres = *dialect == SqlDialect::kPostgres;
    // Comes before the tables, since PostgreSQL refuses to create a table in a schema that does
    // not exist yet.
    if (postgres) out.Put(CreateSchemaStatement(naming));
    for (size_t i = 0; i < tables.size(); ++i) {
        if (i > 0) out.Put('\n');
        // Written as an SQL comment, so that the output can still be run as a script.
        if (rbhost::ColumnsLeftOut(tables[i]) > 0)
            PutLine(out, "-- " + rbhost::ColumnsLeftOutText(tables[i], "written"));
        out.Put(CreateTableStatement(Renamed(tables[i], chosen.names[i]), *dialect, values,
                                     postgres ? naming.SchemaName() : ""));
    }
    out.Flush();
    return ReportLostTables(session, "listed");
}

ExitCode RunCount(const CommonOptions &common) {
    const Session session(common);
    // Holds positions in the catalog, while the report is indexed by place in this list: with {4,
    // 1}, records[0] belongs to catalog()[4].
    const std::vector<size_t> chosen =
        SelectTables(session.catalog(), common.tables, session.paths().dataFile);
    // Declared outside the call because the workers get references to it, so it must live until
    // StreamTables returns.
    CountSink sink;
    // Large tables go out first so that one is not left for a single worker at the end. This
    // changes only the order of reading; the lines below follow `chosen`.
    SlotQueue queue(HandOutOrder(session, chosen, HandOut::kLargestFirst));
    const StreamReport report = StreamTables(
        session, chosen, {rbhost::CellDelivery::kPassedOver},
        WorkerCount(session.jobs, chosen.size()), queue,
        [&sink](size_t, size_t) -> rbhost::BatchConsumer & { return sink; });
    // Printing starts once all the streams have ended, so a failure thrown by StreamTables leaves
    // no partial list of counts.
    OutputBuffer out = StandardOutput();
    for (size_t i = 0; i < chosen.size(); ++i)
        PutLine(out, Escaped(session.catalog()[chosen[i]].name) + "\t" +
                         std::to_string(report.records[i]));
    out.Flush();
    // The notes are empty because no value is formatted here; what remains to report comes from
    // the session and the streams.
    return ReportProblems(session, report, ValueNotes{}, "counted");
}

}  // namespace rbdump
