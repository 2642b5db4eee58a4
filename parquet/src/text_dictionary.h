// The dictionary of one text column chunk: each distinct text once, in the order first met,
// already in the PLAIN form its dictionary page holds (a 4-byte length, then the bytes),
// with an open-addressed table from a text to its index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rbparquet {

class TextDictionary {
public:
    // The index of `text`, added as the next entry when new (then `added` is set).
    uint32_t Index(std::string_view text, bool &added);
    size_t size() const { return starts_.size(); }
    // The bytes of the dictionary page's values, and what the table takes beside them.
    const std::string &plain() const { return plain_; }
    size_t bytesHeld() const {
        return plain_.size() + starts_.size() * sizeof(uint32_t) + hashes_.size() * sizeof(size_t) +
               slots_.size() * sizeof(uint32_t);
    }
    // Empties the dictionary, letting go of its memory when it holds more than `keptBytes`.
    void Clear(size_t keptBytes);

private:
    std::string_view Entry(uint32_t index) const;
    void Grow();

    std::string plain_;
    std::vector<uint32_t> starts_;  // per entry, where its length stands in plain_
    std::vector<size_t> hashes_;    // per entry
    std::vector<uint32_t> slots_;   // entry index + 1, or 0 for an empty slot; a power of two
};

}  // namespace rbparquet
