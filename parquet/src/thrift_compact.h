// The Thrift compact protocol, writing only: what the footer's FileMetaData and each page's
// PageHeader are made of. Fields carry their id as a delta from the previous field of the
// same struct, integers are zigzag varints, binaries a varint length and their bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rbparquet {

// The compact protocol's type codes the writer uses, as they appear in field headers and list headers.
enum class ThriftType : uint8_t {
    kBoolTrue = 1,
    kBoolFalse = 2,
    kI32 = 5,
    kI64 = 6,
    kBinary = 8,
    kList = 9,
    kStruct = 12,
};

// Appends to `out`. Fields of a struct go in increasing id order between BeginStruct and
// EndStruct (the outermost struct too); list elements follow their BeginList.
class CompactWriter {
public:
    explicit CompactWriter(std::string &out) : out_(out) {}

    void BeginStruct() { lastField_.push_back(0); }
    void EndStruct();

    void I32Field(int16_t id, int32_t value);
    void I64Field(int16_t id, int64_t value);
    void BoolField(int16_t id, bool value);
    void BinaryField(int16_t id, std::string_view value);
    // A struct field: its fields follow, then EndStruct.
    void StructField(int16_t id);
    // A list field of `size` elements of `type`, written next with the element calls.
    void ListField(int16_t id, ThriftType type, size_t size);

    void I32(int32_t value) { VarInt(ZigZag(value)); }
    void Binary(std::string_view value);

private:
    static uint64_t ZigZag(int64_t value) {
        return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
    }
    void VarInt(uint64_t value);
    void FieldHeader(int16_t id, ThriftType type);

    std::string &out_;
    std::vector<int16_t> lastField_;
};

}  // namespace rbparquet
