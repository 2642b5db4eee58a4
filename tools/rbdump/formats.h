// The export formats, one row each: the name --format takes, how messages and file names
// show it, whether one output holds several tables, whose rules name its tables and
// columns, and the writer that writes it. A new format is one row (formats.cpp) and one
// writer file, whose factory format_writer.h declares beside the others.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "format_writer.h"

namespace rbdump {

enum class Format { kCsv, kTsv, kJson, kJsonLines, kSql, kSqlite, kParquet };

// The engine whose rules a format's names and dates follow: none (names as listed, every
// date), SQLite, the dialect that --sql chooses, or Parquet (names as listed, dates within
// its DATE type, no table without columns).
enum class Engine { kNone, kSqlite, kSqlDialect, kParquet };

// The writer of one output document; `severalTables` says that more than one table goes to it.
using MakeWriter = std::unique_ptr<FormatWriter>(const Document &document, ValueFormatter &values,
                                                 const WriterOptions &options, bool severalTables);

struct FormatRow {
    Format format;
    const char *name;       // as --format takes it
    const char *shownName;  // in messages
    const char *extension;  // of the files of a folder or pattern
    // False for a format whose reader knows one table of one header (CSV, TSV).
    bool severalTables;
    // A format that writes the file itself, not through an output buffer: what that file
    // is, for messages ("a database file"); null for the others.
    const char *ownFile;
    Engine engine;
    MakeWriter *make;
};

const FormatRow &FormatOf(Format format);

// The names --format takes with their formats, in the order the help shows them.
std::vector<std::pair<std::string, Format>> FormatNames();

}  // namespace rbdump
