// The numbers the Parquet format gives its enums, as the footer and page headers carry them.
#pragma once

#include <cstdint>

namespace rbparquet {

enum class PhysicalType : int32_t { kInt32 = 1, kInt64 = 2, kFloat = 4, kDouble = 5, kByteArray = 6 };

enum class ConvertedType : int32_t { kUtf8 = 0, kDecimal = 5, kDate = 6, kTimeMillis = 7 };

enum class Encoding : int32_t { kPlain = 0, kRle = 3, kRleDictionary = 8 };

enum class PageType : int32_t { kDataPage = 0, kDictionaryPage = 2 };

enum class Codec : int32_t { kUncompressed = 0, kSnappy = 1, kZstd = 6 };

inline constexpr int32_t kOptional = 1;  // FieldRepetitionType

// LogicalType is a union: the field id says which type it holds.
enum LogicalTypeField : int16_t {
    kLogicalString = 1,
    kLogicalDecimal = 5,
    kLogicalDate = 6,
    kLogicalTime = 7,
};
inline constexpr int16_t kTimeUnitMillis = 1;  // TimeUnit's field for MILLIS
inline constexpr int16_t kTypeDefinedOrder = 1;  // ColumnOrder's field for TYPE_ORDER

}  // namespace rbparquet
