// What rbdump knows about a table and its cells, independent of the output format: the
// columns with their types, one cell value at a time, and the sink that receives them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "value_text.h"

namespace rbdump {

// The absolute value of a column's type code; every other code reads as text.
enum class ColumnType : uint8_t {
    kInteger = RB_TYPE_INTEGER,
    kReal = RB_TYPE_REAL,
    kText = RB_TYPE_TEXT,
    kDate = RB_TYPE_DATE,
    kTime = RB_TYPE_TIME,
    kCurrency = RB_TYPE_CURRENCY,
    kDouble = RB_TYPE_DOUBLE,
    kNote = RB_TYPE_NOTE
};

ColumnType ColumnTypeFromCode(int16_t typeCode);
const char *ColumnTypeName(ColumnType type);

struct Column {
    std::string name;  // UTF-8, trailing blanks trimmed, unique within its table, never empty
    ColumnType type = ColumnType::kText;
    int width = 0;        // text length in bytes for text columns, display width for others
    DatePicture picture;  // date columns
};

struct TableInfo {
    std::string name;     // UTF-8, trimmed, unique within the database, never empty
    std::string rawName;  // as the database stores it, trailing blanks trimmed
    std::vector<Column> columns;
    uint32_t recordCount = 0;  // from the catalog
};

enum class CellKind : uint8_t { kNull, kInteger, kReal, kDouble, kDate, kTime, kCurrency, kText };

// One decoded cell; valid only during the sink call that receives it.
struct CellValue {
    CellKind kind = CellKind::kNull;
    int32_t integer = 0;   // kInteger, and the Julian day number of kDate
    uint32_t seconds = 0;  // kTime
    float real = 0;
    double dbl = 0;
    const uint8_t *packed = nullptr;  // kCurrency: 8 bytes of packed decimal
    std::string_view text;            // kText: UTF-8
};

// Receives a database table by table, record by record, cell by cell (every column of a
// record, in column order, then EndRecord).
class TableSink {
public:
    virtual ~TableSink() = default;
    virtual void BeginTable(const TableInfo &table) = 0;
    virtual void Cell(size_t column, const CellValue &value) = 0;
    virtual void EndRecord() = 0;
    virtual void EndTable() = 0;
};

// `text` with control characters replaced by '?': for messages, comments and file names.
std::string Printable(const std::string &text);

// Gives each name a form that is unique among those asked for so far: a repeated name gets
// "_2", "_3", ... and an empty one becomes `fallback`. Comparison ignores ASCII case, as
// SQL identifiers do.
class UniqueNames {
public:
    std::string Claim(std::string name, const std::string &fallback);

private:
    std::unordered_set<std::string> taken_;            // lower-case forms
    std::unordered_map<std::string, int> nextSuffix_;  // per lower-case name asked for again
};

}  // namespace rbdump
