// Reading the filter's cell values into typed arrays.
#include "cell_values.h"

#include <bit>
#include <cstring>

namespace rbhost {

namespace {

uint32_t LoadLe32(const void *at) {
    const auto *b = static_cast<const uint8_t *>(at);
    return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

uint64_t LoadLe64(const void *at) {
    const auto *b = static_cast<const uint8_t *>(at);
    return LoadLe32(b) | (uint64_t{LoadLe32(b + 4)} << 32);
}

void AppendZero(ColumnValues &column) {
    switch (column.type) {
        case ColumnType::Integer:
        case ColumnType::Date: column.integers.push_back(0); break;
        case ColumnType::Time: column.seconds.push_back(0); break;
        case ColumnType::Real: column.reals.push_back(0); break;
        case ColumnType::Double: column.doubles.push_back(0); break;
        case ColumnType::Currency: column.currency.push_back(PackedDecimal{}); break;
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other:
            column.offsets.push_back(static_cast<uint32_t>(column.text.size()));
            break;
    }
}

}  // namespace

void ClearColumn(ColumnValues &column) {
    column.nulls.clear();
    column.integers.clear();
    column.seconds.clear();
    column.reals.clear();
    column.doubles.clear();
    column.currency.clear();
    column.text.clear();
    column.offsets.clear();
    if (HoldsText(column.type)) column.offsets.push_back(0);
}

void AppendNull(ColumnValues &column) {
    column.nulls.push_back(1);
    AppendZero(column);
}

void AppendValue(ColumnValues &column, const void *value) {
    if (value == nullptr || HoldsText(column.type)) return AppendNull(column);
    column.nulls.push_back(0);
    switch (column.type) {
        case ColumnType::Integer: {
            int32_t integer;
            std::memcpy(&integer, value, sizeof integer);
            column.integers.push_back(integer);
            break;
        }
        case ColumnType::Date:
            column.integers.push_back(static_cast<int32_t>(LoadLe32(value)));
            break;
        case ColumnType::Time: {
            uint32_t seconds;
            std::memcpy(&seconds, value, sizeof seconds);
            column.seconds.push_back(seconds);
            break;
        }
        case ColumnType::Real: column.reals.push_back(std::bit_cast<float>(LoadLe32(value))); break;
        case ColumnType::Double:
            column.doubles.push_back(std::bit_cast<double>(LoadLe64(value)));
            break;
        case ColumnType::Currency: {
            PackedDecimal packed;
            std::memcpy(packed.data(), value, packed.size());
            column.currency.push_back(packed);
            break;
        }
        case ColumnType::Text:
        case ColumnType::Note:
        case ColumnType::Other: break;
    }
}

}  // namespace rbhost
