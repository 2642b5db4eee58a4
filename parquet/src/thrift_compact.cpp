// The compact protocol's encodings: field headers with id deltas, varints, lists.
#include "thrift_compact.h"

namespace rbparquet {

void CompactWriter::EndStruct() {
    out_.push_back('\0');  // the stop field
    lastField_.pop_back();
}

void CompactWriter::VarInt(uint64_t value) {
    while (value >= 0x80) {
        out_.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out_.push_back(static_cast<char>(value));
}

// A delta of 1 to 15 from the previous field's id fits beside the type in one byte;
// otherwise the id follows as a zigzag varint.
void CompactWriter::FieldHeader(int16_t id, ThriftType type) {
    int16_t &last = lastField_.back();
    const int delta = id - last;
    if (delta > 0 && delta <= 15) {
        out_.push_back(static_cast<char>(delta << 4 | static_cast<int>(type)));
    } else {
        out_.push_back(static_cast<char>(type));
        VarInt(ZigZag(id));
    }
    last = id;
}

void CompactWriter::I32Field(int16_t id, int32_t value) {
    FieldHeader(id, ThriftType::kI32);
    VarInt(ZigZag(value));
}

void CompactWriter::I64Field(int16_t id, int64_t value) {
    FieldHeader(id, ThriftType::kI64);
    VarInt(ZigZag(value));
}

// A boolean field's value is its header's type.
void CompactWriter::BoolField(int16_t id, bool value) {
    FieldHeader(id, value ? ThriftType::kBoolTrue : ThriftType::kBoolFalse);
}

void CompactWriter::BinaryField(int16_t id, std::string_view value) {
    FieldHeader(id, ThriftType::kBinary);
    Binary(value);
}

void CompactWriter::Binary(std::string_view value) {
    VarInt(value.size());
    out_.append(value);
}

void CompactWriter::StructField(int16_t id) {
    FieldHeader(id, ThriftType::kStruct);
    BeginStruct();
}

// Up to 14 elements the size shares the header byte with the element type.
void CompactWriter::ListField(int16_t id, ThriftType type, size_t size) {
    FieldHeader(id, ThriftType::kList);
    if (size < 15) {
        out_.push_back(static_cast<char>(size << 4 | static_cast<int>(type)));
    } else {
        out_.push_back(static_cast<char>(0xF0 | static_cast<int>(type)));
        VarInt(size);
    }
}

}  // namespace rbparquet
