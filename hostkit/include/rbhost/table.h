// What the kit knows about a table, independent of any output: its columns with their
// types, widths and date pictures, and the record count the catalog gives. Names are UTF-8,
// trimmed and made unique, so that a front end can use them as keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rbfilter/column_type.hpp"
#include "rbhost/value_text.h"

namespace rbhost {

// The column types of the public headers. A kit table never holds Other: a code outside 1
// to 8 reads as text, as the filter reads it.
using rbfilter::ColumnType;
using rbfilter::ColumnTypeName;

ColumnType ColumnTypeFromCode(int16_t typeCode);

struct Column {
    std::string name;  // UTF-8, trailing blanks trimmed, unique within its table, never empty
    ColumnType type = ColumnType::Text;
    int width = 0;        // text length in bytes for text columns, display width for others
    DatePicture picture;  // date columns of a table being streamed; none in a catalog listing
};

struct TableInfo {
    std::string name;     // UTF-8, trimmed, unique within the database, never empty
    std::string rawName;  // as the database stores it, trailing blanks trimmed
    std::vector<Column> columns;
    uint32_t recordCount = 0;  // from the catalog
    // The catalog's column count. The filter delivers at most the first 200 columns, so a
    // table may declare more than `columns` holds; 0 when not known.
    size_t declaredColumns = 0;
};

// How many of the columns a table declares are beyond those it delivers: 0 for a table of
// at most 200 columns.
inline size_t ColumnsLeftOut(const TableInfo &table) {
    return table.declaredColumns > table.columns.size()
               ? table.declaredColumns - table.columns.size()
               : 0;
}
// `table` with only `columns` (indexes into table.columns, in the order wanted; empty =
// every column), as a stream that projects onto them describes it. It declares just those
// columns, so ColumnsLeftOut of it is 0: what the table itself leaves out stays with the
// catalog's listing. Fails with kInvalidArgument for an index past the table's columns or
// one given twice.
TableInfo Projected(const TableInfo &table, const std::vector<size_t> &columns);

// What the columns left out are: "the catalog declares 250 columns and only the first 200
// can be read: columns 201 to 250 were not " + done. For a table comment.
std::string ColumnsLeftOutText(const TableInfo &table, const char *done);
// The same as a warning line that names the data file and the table.
std::string ColumnsLeftOutNote(const std::string &dataFile, const TableInfo &table,
                               const char *done);

// What a damaged record chain cost a table, as one line that names the data file, the table
// and the records kept; `done` is what happened to them ("read", "exported"). `complete`
// tells whether every record the catalog counts was delivered before the damage.
struct DamageNote {
    std::string message;
    bool complete = false;
};
DamageNote DescribeDamage(const std::string &dataFile, const TableInfo &table,
                          uint64_t recordsRead, const char *done);

// `text` with control characters replaced by '?': for comments and file names.
std::string Printable(const std::string &text);
// `text` with control characters and backslashes escaped (\t, \n, \r, \xHH, \\): how a
// name is shown in listings and messages, so that what is shown tells the bytes.
std::string Escaped(const std::string &text);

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

// A name as wanted for one of a list of tables or columns. `deferred` marks a name that
// stands in for one that was blank or unusable: it is claimed only after every other name
// of the list, so that it never takes a real name's place.
struct WantedName {
    std::string name;
    bool deferred = false;
};

// The unique forms of `wanted`, in its order, claimed from `taken` first-come: first the
// names that are not deferred, then the deferred ones.
std::vector<std::string> ResolveNames(const std::vector<WantedName> &wanted, UniqueNames &taken);

}  // namespace rbhost
