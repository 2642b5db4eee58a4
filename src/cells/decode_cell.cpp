// The type-to-decoder table: each column type's decoder; codes outside 1 to 8 read as text.
// A record's cells are decoded in column order, each column's type taken from the decode
// plan that the record loop makes once per read, or from its type code without one.
#include "cells/decoders.h"

namespace rbfilter {

void DecodeCell(VwInstance &instance, ColumnType type, uint32_t recordPos) {
    switch (type) {
        case ColumnType::Integer: DecodeInteger(instance); return;
        case ColumnType::Real: DecodeReal(instance); return;
        case ColumnType::Date: DecodeDate(instance); return;
        case ColumnType::Time: DecodeTime(instance); return;
        case ColumnType::Currency: DecodeCurrency(instance); return;
        case ColumnType::Double: DecodeDouble(instance); return;
        case ColumnType::Note: DecodeNote(instance, recordPos - 2); return;
        case ColumnType::Text:
        case ColumnType::Other: DecodeText(instance); return;
    }
}

namespace {

// The loop takes the type-to-decoder switch inline: one indirect jump per cell, no call
// between the loop and the decoder.
template <typename TypeOfColumn>
[[gnu::flatten]] void DecodeEachCell(VwInstance &instance, int count, uint32_t recordPos,
                                     TypeOfColumn typeOf) {
    for (int i = 0; i < count; ++i) {
        instance.stream.columnIndex = static_cast<int16_t>(i);
        DecodeCell(instance, typeOf(i), recordPos);
    }
}

}  // namespace

void DecodeCells(VwInstance &instance, int count, uint32_t recordPos) {
    const VwStreamData &stream = instance.stream;
    if (stream.decodePlan.valid != 0) {
        return DecodeEachCell(instance, count, recordPos, [&stream](int i) {
            return static_cast<ColumnType>(stream.decodePlan.types[i]);
        });
    }
    DecodeEachCell(instance, count, recordPos, [&stream](int i) {
        return ColumnTypeOf(stream.section.columns[i].typeCode);
    });
}

void PlanDecode(VwStreamData &stream, int count) {
    DecodePlan &plan = stream.decodePlan;
    for (int i = 0; i < count; ++i)
        plan.types[i] = static_cast<uint8_t>(ColumnTypeOf(stream.section.columns[i].typeCode));
    plan.valid = 1;
}

}  // namespace rbfilter
