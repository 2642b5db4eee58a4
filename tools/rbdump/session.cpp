// Session set-up, the choice of tables and the end-of-run report.
#include "session.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "column_choice.h"
#include "rbhost/open.h"

namespace rbdump {

namespace {

void Warn(const std::string &line) {
    std::fprintf(stderr, "rbdump: %s\n", line.c_str());
}

// Joins the names first and escapes the finished list in one call, so callers must not escape it
// again.
std::string NameList(const std::vector<TableInfo> &catalog) {
    std::string list;
    for (const TableInfo &table : catalog) list += (list.empty() ? "" : ", ") + table.name;
    return Escaped(list);
}

// By the name rbdump shows (escaped, as listings show it, or as it is) or the stored one.
bool Matches(const TableInfo &table, const std::string &name) {
    return strcasecmp(table.name.c_str(), name.c_str()) == 0 ||
           strcasecmp(Escaped(table.name).c_str(), name.c_str()) == 0 ||
           strcasecmp(table.rawName.c_str(), name.c_str()) == 0;
}

}  // namespace

#ifndef RBDUMP_LIBDIR_FROM_BINDIR
// Used only when the build defines no path of its own; the constructor below hands it to
// rbhost::Open next to the library option.
#define RBDUMP_LIBDIR_FROM_BINDIR "../lib"
#endif

Session::Session(const CommonOptions &options)
    : quiet(options.quiet),
      jobs(options.jobs),
      database(rbhost::Open(options.database,
                            {options.encoding, options.library, RBDUMP_LIBDIR_FROM_BINDIR})) {}

// Returns positions in `catalog`, ascending and without repeats, whatever the order of `names`:
// names that match positions 4, 1 and 4 give {1, 4}. No names at all means every table.
std::vector<size_t> SelectTables(const std::vector<TableInfo> &catalog,
                                 const std::vector<std::string> &names,
                                 const std::string &database) {
    std::vector<size_t> chosen;
    if (names.empty()) {
        for (size_t i = 0; i < catalog.size(); ++i) chosen.push_back(i);
        return chosen;
    }
    for (const std::string &name : names) {
        // The first table in catalog order that matches in any of its three forms wins, so an
        // earlier table matched by its stored name goes before a later one matched by its shown
        // name.
        const auto found =
            std::find_if(catalog.begin(), catalog.end(),
                         [&](const TableInfo &table) { return Matches(table, name); });
        // Fail does not return; otherwise the position pushed below would be catalog.size(), one
        // past the last table.
        if (found == catalog.end())
            Fail(ExitCode::kUsage, database + ": no table named '" + Escaped(name) +
                                       "'; its tables are: " + NameList(catalog));
        chosen.push_back(static_cast<size_t>(found - catalog.begin()));
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first; it also puts
    // the choice in catalog order.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

// The pointers lead into `tables` and hold only while that vector is neither changed nor
// destroyed.
std::vector<const TableInfo *> ChosenTables::list() const {
    std::vector<const TableInfo *> list;
    for (const TableInfo &table : tables) list.push_back(&table);
    return list;
}

// Positions, columns and tables run in parallel: slot i of each concerns the same chosen table.
// Column choice looks at the full catalog entries, while the names are made from the projected
// tables, so they cover what is really written.
ChosenTables ChooseTables(const Session &session, const std::vector<std::string> &tables,
                          NameRules rules, const std::vector<std::string> &columns) {
    const std::vector<TableInfo> &catalog = session.catalog();
    const std::string &database = session.paths().dataFile;
    ChosenTables chosen;
    chosen.positions = SelectTables(catalog, tables, database);
    std::vector<const TableInfo *> listed;
    for (size_t position : chosen.positions) listed.push_back(&catalog[position]);
    chosen.columns = ChooseColumns(listed, columns, database);
    for (size_t slot = 0; slot < listed.size(); ++slot)
        chosen.tables.push_back(rbhost::Projected(*listed[slot], chosen.columns[slot]));
    // Must follow the last push_back, since list() takes the addresses of elements that a growing
    // vector may move.
    chosen.names = NamesFor(chosen.list(), rules, chosen.renames);
    return chosen;
}

constexpr size_t kLostNamesShown = 10;

// "table X", "tables X, Y" or "tables X, Y, ... and N more".
std::string LostTablesText(const std::vector<std::string> &names) {
    // With 12 names, 10 are listed and the text ends in "and 2 more"; with exactly 10 nothing is
    // added. An empty list is the caller's to handle.
    std::string text = names.size() == 1 ? "table " : "tables ";
    const size_t shown = std::min(names.size(), kLostNamesShown);
    for (size_t i = 0; i < shown; ++i) text += (i > 0 ? ", " : "") + Escaped(names[i]);
    if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

// `done` completes the sentence "the N tables before them were ...", so it has to be a past
// participle phrase.
ExitCode ReportLostTables(const Session &session, const char *done) {
    if (!session.database.tablesLost()) return ExitCode::kSuccess;
    const std::vector<TableInfo> &catalog = session.catalog();
    const std::vector<std::string> &lost = session.database.lostTableNames();
    // When no lost name is known, the last table that was read marks the place instead, which
    // needs a catalog that is not empty.
    const std::string which = lost.empty()
                                  ? "the tables after table " + Escaped(catalog.back().name)
                                  : LostTablesText(lost);
    Warn(session.paths().schemaFile + ": " + which +
         " could not be read (the schema file ends or fails inside its catalog); the " +
         std::to_string(catalog.size()) + (catalog.size() == 1 ? " table" : " tables") +
         " before " + (lost.size() == 1 ? "it" : "them") + " were " + done);
    return ExitCode::kIncomplete;
}

// The lists are appended without removing repeats, but only the first non-empty `nonFinite` is
// kept, so the order of merging decides which place the report names.
void AddNotes(ValueNotes &into, const ValueNotes &from) {
    if (into.nonFinite.empty()) into.nonFinite = from.nonFinite;
    into.changed.insert(into.changed.end(), from.changed.begin(), from.changed.end());
    into.nulsReplaced.insert(into.nulsReplaced.end(), from.nulsReplaced.begin(),
                             from.nulsReplaced.end());
}

// The code starts from the lost tables and can only change to kIncomplete after that; no later
// step sets it back to success.
ExitCode ReportProblems(const Session &session, const StreamReport &report, const ValueNotes &notes,
                        const char *done) {
    const std::string &data = session.paths().dataFile;
    ExitCode code = ReportLostTables(session, done);
    for (const DamagedTable &table : report.damaged) {
        const rbhost::DamageNote note =
            rbhost::DescribeDamage(data, *table.table, table.recordsRead, done);
        Warn(note.message);
        // Damage whose note counts as complete is still reported but leaves the exit code alone.
        if (!note.complete) code = ExitCode::kIncomplete;
    }
    for (const TableInfo *table : report.columnsLeftOut) {
        Warn(rbhost::ColumnsLeftOutNote(data, *table, done));
        code = ExitCode::kIncomplete;
    }
    for (const rbhost::ChangedTable &changed : notes.changed)
        for (const std::string &note :
             rbhost::DescribeValueChanges(data, changed.table, changed.result, "written as null")) {
            Warn(note);
            code = ExitCode::kIncomplete;
        }
    // Replaced zero characters and the non-finite numbers below are notes only: neither changes
    // the exit code.
    for (const ColumnCount &column : notes.nulsReplaced)
        Warn(data + ": note: " + Escaped(column.place) + ": " + std::to_string(column.count) +
             (column.count == 1 ? " value holds" : " values hold") +
             " zero characters, which PostgreSQL's text cannot; each is written as U+FFFD");
    if (!notes.nonFinite.empty())
        Warn(data + ": note: " + Escaped(notes.nonFinite) +
             ": NaN and infinite numbers are written as null (JSON has no such numbers)");
    return code;
}

}  // namespace rbdump
