// Emptying buffers that are to be filled again, without keeping a large one's memory.
#pragma once

#include <cstddef>

namespace rbparquet {

// Empties `buffer` (a std::string or std::vector), and lets go of its memory when it holds
// more than `keptBytes`. Swapped with an empty one, not assigned one: libstdc++ keeps a
// string's storage when an empty short string is moved into it.
template <typename Buffer>
void ClearKeeping(Buffer &buffer, size_t keptBytes) {
    if (buffer.capacity() * sizeof(buffer[0]) > keptBytes) {
        Buffer().swap(buffer);
    } else {
        buffer.clear();
    }
}

}  // namespace rbparquet
