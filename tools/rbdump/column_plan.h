// How the writers go through a batch: once per batch, each column's arrays, its kind (its
// type, with notes as texts) and the form its writer gives it, with the options folded in;
// then per cell one switch on that form and the one formatter of the column's kind.
#pragma once

#include <cstdint>
#include <vector>

#include "table_sink.h"

namespace rbdump {

enum class ValueKind : uint8_t { kInteger, kReal, kDouble, kDate, kTime, kCurrency, kText };

inline ValueKind KindOf(ColumnType type) {
    switch (type) {
        case ColumnType::Integer: return ValueKind::kInteger;
        case ColumnType::Real: return ValueKind::kReal;
        case ColumnType::Double: return ValueKind::kDouble;
        case ColumnType::Date: return ValueKind::kDate;
        case ColumnType::Time: return ValueKind::kTime;
        case ColumnType::Currency: return ValueKind::kCurrency;
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other: break;
    }
    return ValueKind::kText;
}

// One column of a batch.
struct BatchColumn {
    const rbhost::ColumnValues *values;
    size_t index;  // in the batch and its table: the value formatter's column number
    ValueKind kind;

    bool IsNull(size_t row) const { return values->IsNull(row); }
    std::string_view Text(size_t row) const { return values->Text(row); }
    // A real or a double as a double, which holds every real exactly.
    double Float(size_t row) const {
        return kind == ValueKind::kReal ? values->reals[row] : values->doubles[row];
    }
};

template <typename Form>
struct PlannedColumn : BatchColumn {
    Form form;  // how the writer writes the column's values
};

// A writer's plan of the batch at hand, kept from batch to batch so that planning
// allocates nothing once it has grown.
template <typename Form>
class ColumnPlan {
public:
    // Plans `batch`: `formOf(kind)` is the form of a column of that kind.
    template <typename FormOf>
    const std::vector<PlannedColumn<Form>> &For(const rbhost::RowBatch &batch,
                                                const FormOf &formOf) {
        columns_.clear();
        for (size_t i = 0; i < batch.columns.size(); ++i) {
            const ValueKind kind = KindOf(batch.columns[i].type);
            columns_.push_back({{&batch.columns[i], i, kind}, formOf(kind)});
        }
        return columns_;
    }

private:
    std::vector<PlannedColumn<Form>> columns_;
};

// The text of row `row` of a column that is not a text column, at `out` (kValueTextMax
// bytes). Returns the length; 0 for a value with no text form, which writers write as null.
// Inlined into each writer's cell loop, where a call per cell would cost more than the switch.
[[gnu::always_inline]] inline size_t FormatValue(const ValueFormatter &formatter, const BatchColumn &column,
                          size_t row, char *out) {
    const rbhost::ColumnValues &values = *column.values;
    switch (column.kind) {
        case ValueKind::kInteger: return ValueFormatter::FormatInteger(values.integers[row], out);
        case ValueKind::kReal: return formatter.FormatReal(values.reals[row], out);
        case ValueKind::kDouble: return formatter.FormatDouble(values.doubles[row], out);
        case ValueKind::kDate: return formatter.FormatDate(column.index, values.integers[row], out);
        case ValueKind::kTime: return rbhost::FormatTime(values.seconds[row], out);
        case ValueKind::kCurrency: return formatter.FormatCurrency(values.currency[row], out);
        case ValueKind::kText: break;
    }
    return 0;
}

}  // namespace rbdump
