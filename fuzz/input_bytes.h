// InputBytes: takes little-endian numbers and runs of bytes from the front of a fuzz input.
// Past the end every number reads as 0 and every run is empty, so a short input is simply a
// host that does the default thing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rbfuzz {

// The reader buffer sizes the targets try, from a 16-bit input field: 1 to 4096 bytes.
inline constexpr uint32_t kMaxReaderBytes = 4096;
inline uint32_t ReaderCapacityFrom(uint16_t field) { return 1 + field % kMaxReaderBytes; }

class InputBytes {
public:
    InputBytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    size_t remaining() const { return size_ - offset_; }
    bool empty() const { return offset_ == size_; }

    uint8_t U8() { return offset_ < size_ ? data_[offset_++] : 0; }
    // The operands of | are not sequenced: each half is taken in a statement of its own.
    uint16_t U16() {
        const uint8_t low = U8();
        return static_cast<uint16_t>(low | U8() << 8);
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | uint32_t{U16()} << 16;
    }
    uint64_t U64() {
        const uint64_t low = U32();
        return low | uint64_t{U32()} << 32;
    }

    // The next `count` bytes (fewer at the end); the pointer stays valid with the input.
    const uint8_t *Bytes(size_t count, size_t &taken) {
        taken = count < remaining() ? count : remaining();
        const uint8_t *bytes = data_ + offset_;
        offset_ += taken;
        return bytes;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t offset_ = 0;
};

}  // namespace rbfuzz
