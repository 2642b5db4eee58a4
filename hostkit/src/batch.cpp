// The growth of a batch's text bytes.
#include "rbhost/batch.h"

#include <cstring>

namespace rbhost {

void TextBytes::Grow(size_t count) {
    const size_t wanted = size_ + count;
    size_t capacity = capacity_ < 256 ? 256 : capacity_;
    while (capacity < wanted) capacity *= 2;
    // Not cleared: only bytes kept with Commit are ever read.
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

}  // namespace rbhost
