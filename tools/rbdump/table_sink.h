// What the format writers receive: the tables of one output, batch by batch, in the kit's
// terms (tables, columns and batches of rbhost), which rbdump uses under its own names.
#pragma once

#include "rbhost/batch.h"
#include "rbhost/table.h"
#include "rbhost/value_formatter.h"
#include "rbhost/value_text.h"

namespace rbdump {

using rbhost::Column;
using rbhost::ColumnCount;
using rbhost::ColumnType;
using rbhost::ColumnTypeName;
using rbhost::DateStyle;
using rbhost::kValueTextMax;
using rbhost::Escaped;
using rbhost::Printable;
using rbhost::RealAsShownDecimal;
using rbhost::TableInfo;
using rbhost::UniqueNames;
using rbhost::ValueFormatter;
using rbhost::ValueNotes;
using rbhost::ValueOptions;

// Receives the tables of one output: BeginTable, the table's rows in batches (each batch has
// one entry per column of the table), EndTable with what the table's stream met.
class TableSink {
public:
    virtual ~TableSink() = default;
    virtual void BeginTable(const TableInfo &table) = 0;
    virtual void Rows(const rbhost::RowBatch &batch) = 0;
    virtual void EndTable(const rbhost::TableResult &result) = 0;
};

}  // namespace rbdump
