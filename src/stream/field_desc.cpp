// The value codes of each column type, as constant data, and the one setting-dependent
// field per type (date flags, currency parameter). Fields a type does not define are zero.
#include "stream/field_desc.h"

#include <cstring>

#include "state/column_type.h"

namespace rbfilter {

namespace {

enum class Param { Zero, DateFormat, TimeFixed, CurrencyFixed };

struct TypeCodes {
    uint32_t valueKind;
    uint32_t valueSubKind;
    uint32_t fieldClass;
    Param param;
};

constexpr uint32_t kTextClass = RB_FIELD_CLASS_TEXT;
constexpr uint32_t kValueClass = RB_FIELD_CLASS_VALUE;
constexpr int16_t kTextWidthMin = 8;
constexpr int16_t kTextWidthMax = 40;

// Indexed by ColumnType: Other, Integer, Real, Text, Date, Time, Currency, Double, Note.
constexpr TypeCodes kTypeCodes[] = {
    {10, 0, kValueClass, Param::Zero},         // any other code, read as text
    {0, 0, kValueClass, Param::Zero},          // integer
    {2, 0, kValueClass, Param::Zero},          // real
    {12, 0, kTextClass, Param::Zero},          // text
    {0, 6, kValueClass, Param::DateFormat},    // date
    {1, 7, kValueClass, Param::TimeFixed},     // time
    {8, 1, kValueClass, Param::CurrencyFixed}, // currency
    {4, 0, kValueClass, Param::Zero},          // double
    {12, 0, kTextClass, Param::Zero},          // note
};

void CopyColumnName(char (&to)[40], const char (&from)[9]) {
    size_t length = 0;
    while (length < sizeof from - 1 && from[length] != '\0') ++length;
    std::memcpy(to, from, length);
}

}  // namespace

FieldDescRecord DescribeColumn(const RbColumn &column, const VwStreamData &stream) {
    const ColumnType type = ColumnTypeOf(column.typeCode);
    const TypeCodes &codes = kTypeCodes[static_cast<int>(type)];
    FieldDescRecord field{};
    field.size = sizeof(FieldDescRecord);
    field.displayWidth = column.width;
    if (type == ColumnType::Text) {
        if (field.displayWidth < kTextWidthMin) field.displayWidth = kTextWidthMin;
        if (field.displayWidth > kTextWidthMax) field.displayWidth = kTextWidthMax;
    }
    CopyColumnName(field.name, column.name);
    field.valueKind = codes.valueKind;
    field.valueSubKind = codes.valueSubKind;
    field.fieldClass = codes.fieldClass;
    switch (codes.param) {
        case Param::Zero: break;
        case Param::DateFormat:
            field.formatFlags = stream.dateFormatFlags;
            field.formatParam = static_cast<uint32_t>(int32_t{stream.dateSettingFlags});
            break;
        case Param::TimeFixed:
            field.formatFlags = RB_TIME_FORMAT_FLAGS;
            field.formatParam = RB_TIME_FORMAT_PARAM;
            break;
        case Param::CurrencyFixed:
            field.formatFlags = RB_CURRENCY_FORMAT_FLAGS;
            field.formatParam = stream.currencyParam;
            break;
    }
    return field;
}

}  // namespace rbfilter
