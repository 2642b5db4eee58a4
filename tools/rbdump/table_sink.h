// What the format writers receive: a table record by record, cell by cell, in the kit's
// terms (tables, columns and cell values of rbhost), which rbdump uses under its own names.
#pragma once

#include "rbhost/batch.h"
#include "rbhost/table.h"
#include "rbhost/value_formatter.h"
#include "rbhost/value_text.h"

namespace rbdump {

using rbhost::CellKind;
using rbhost::CellValue;
using rbhost::Column;
using rbhost::ColumnCount;
using rbhost::ColumnType;
using rbhost::ColumnTypeName;
using rbhost::DatePicture;
using rbhost::DateStyle;
using rbhost::kValueTextMax;
using rbhost::Escaped;
using rbhost::IsNonFinite;
using rbhost::Printable;
using rbhost::RealAsShownDecimal;
using rbhost::TableInfo;
using rbhost::UniqueNames;
using rbhost::ValueFormatter;
using rbhost::ValueNotes;
using rbhost::ValueOptions;

// Receives the tables of one output, record by record (every column of a record, in column
// order, then EndRecord).
class TableSink {
public:
    virtual ~TableSink() = default;
    virtual void BeginTable(const TableInfo &table) = 0;
    virtual void Cell(size_t column, const CellValue &value) = 0;
    virtual void EndRecord() = 0;
    virtual void EndTable() = 0;
};

}  // namespace rbdump
