// The table of export formats.
#include "formats.h"

#include <array>

namespace rbdump {

namespace {

// format, --format, shown as, extension, several tables, own file, engine, writer
constexpr std::array<FormatRow, 7> kFormats{{
    {Format::kCsv, "csv", "CSV", ".csv", false, nullptr, Engine::kNone, MakeCsvWriter},
    {Format::kTsv, "tsv", "TSV", ".tsv", false, nullptr, Engine::kNone, MakeTsvWriter},
    {Format::kJson, "json", "JSON", ".json", true, nullptr, Engine::kNone, MakeJsonWriter},
    {Format::kJsonLines, "jsonl", "JSON Lines", ".jsonl", true, nullptr, Engine::kNone,
     MakeJsonLinesWriter},
    {Format::kSql, "sql", "SQL", ".sql", true, nullptr, Engine::kSqlDialect, MakeSqlWriter},
    {Format::kSqlite, "sqlite", "SQLite", ".sqlite", true, "a database file", Engine::kSqlite,
     MakeSqliteWriter},
    {Format::kParquet, "parquet", "Parquet", ".parquet", false, "a Parquet file", Engine::kParquet,
     MakeParquetWriter},
}};

// Each row stands at its format's place, so that FormatOf is an index.
constexpr bool RowsInFormatOrder() {
    for (size_t i = 0; i < kFormats.size(); ++i)
        if (static_cast<size_t>(kFormats[i].format) != i) return false;
    return true;
}
static_assert(RowsInFormatOrder());

}  // namespace

const FormatRow &FormatOf(Format format) { return kFormats[static_cast<size_t>(format)]; }

std::vector<std::pair<std::string, Format>> FormatNames() {
    std::vector<std::pair<std::string, Format>> names;
    for (const FormatRow &row : kFormats) names.emplace_back(row.name, row.format);
    return names;
}

}  // namespace rbdump
