// Streams single cells: a one-record database holding the cell, then an integer sentinel
// whose value shows that the decoder left the reader directly behind the cell; or a record
// cut off by the end of the data file inside its only cell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "database_files.h"
#include "events.h"

namespace rbtest {

// Changes the open stream before its first section, e.g. puts back section data.
using BeforeSection = std::function<void(Stream &)>;

// The cell events of a record holding `value` in `column` and the sentinel after it.
inline std::vector<std::string> CellThenSentinel(const rbmake::Column &column,
                                                 const rbmake::Value &value, uint32_t capacity,
                                                 const BeforeSection &adjust = {}) {
    DatabaseFiles database(
        OneTable({column, Col("SENTINEL", rbmake::ColumnType::Integer)},
                 {rbmake::Record::Live({value, kSentinel})}));
    StreamOptions options;
    options.readerCapacity = capacity;
    Stream stream(database.files(), kDataPath, options);
    if (stream.Open() != VW_OPEN_OK) {
        ADD_FAILURE() << "the database does not open";
        return {};
    }
    if (adjust) adjust(stream);
    const std::vector<RecordEvents> records = RecordsIn(stream.ReadAll());
    if (records.size() != 1) {
        ADD_FAILURE() << records.size() << " records";
        return {};
    }
    return records[0].cells;
}

// The cell events of a record whose only cell is cut off after `kept` of the bytes `hex`.
inline std::vector<std::string> CutOffCell(const rbmake::Column &column, const std::string &hex,
                                           size_t kept, uint32_t capacity = 0) {
    rbmake::BuiltDatabase built =
        rbmake::Build(OneTable({column}, {rbmake::Record::Live({RawCell(hex)})}));
    built.data.resize(built.layout.tables[0].records[0].recordPos + kept);
    DatabaseFiles database(std::move(built));
    const std::vector<RecordEvents> records = RecordsIn(ReadEverything(database, capacity));
    if (records.size() != 1) {
        ADD_FAILURE() << records.size() << " records";
        return {};
    }
    return records[0].cells;
}

// A fixed-size cell (integer, real, double, date, time, currency): its stored bytes and the
// one event the host gets for it. typeCode, when not 0, is written to the catalog instead
// of the type's own code (a negative code reads like the positive one).
struct FixedCellCase {
    const char *label;
    rbmake::ColumnType type;
    std::string hex;
    std::string event;
    int16_t typeCode = 0;
};

inline void PrintTo(const FixedCellCase &c, std::ostream *out) { *out << c.label; }

inline void ExpectFixedCell(const FixedCellCase &c, uint32_t capacity) {
    rbmake::Column column = Col("V", c.type);
    if (c.typeCode != 0) column.typeCode = c.typeCode;
    const std::vector<std::string> cells = CellThenSentinel(column, RawCell(c.hex), capacity);
    EXPECT_EQ(cells, (std::vector<std::string>{c.event, kSentinelEvent})) << c.label;
}

// A fixed-size cell of which only the first `kept` bytes lie before the end of the data.
struct CutOffCase {
    const char *label;
    rbmake::ColumnType type;
    std::string hex;
    size_t kept;
    std::string event;
};

inline void PrintTo(const CutOffCase &c, std::ostream *out) { *out << c.label; }

inline void ExpectCutOffCell(const CutOffCase &c, uint32_t capacity) {
    EXPECT_EQ(CutOffCell(Col("V", c.type), c.hex, c.kept, capacity),
              std::vector<std::string>{c.event})
        << c.label;
}

}  // namespace rbtest
