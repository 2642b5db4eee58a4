// Linear probing in a table kept at most half full.
#include "text_dictionary.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "release.h"

namespace rbparquet {

namespace {
constexpr size_t kFirstSlots = 1024;
}

// The view points into plain_, so it holds only until the next append. The length is read with
// memcpy because entries are not aligned: after "abc" the next one starts at byte 7.
std::string_view TextDictionary::Entry(uint32_t index) const {
    uint32_t length = 0;
    std::memcpy(&length, plain_.data() + starts_[index], sizeof length);
    return std::string_view(plain_).substr(starts_[index] + sizeof length, length);
}

uint32_t TextDictionary::Index(std::string_view text, bool &added) {
    // Counts the entry that may be added, so at least half the slots stay empty and the probe
    // below always meets an empty one. With 1024 slots, 512 entries fit; the next call doubles the
    // table.
    if ((starts_.size() + 1) * 2 > slots_.size()) Grow();
    const size_t hash = std::hash<std::string_view>{}(text);
    const size_t mask = slots_.size() - 1;
    size_t slot = hash & mask;
    while (slots_[slot] != 0) {
        const uint32_t index = slots_[slot] - 1;
        // Comparing the full hashes first spares most text comparisons, since different hashes can
        // share a slot.
        if (hashes_[index] == hash && Entry(index) == text) {
            added = false;
            return index;
        }
        slot = (slot + 1) & mask;
    }
    const auto index = static_cast<uint32_t>(starts_.size());
    const auto length = static_cast<uint32_t>(text.size());
    starts_.push_back(static_cast<uint32_t>(plain_.size()));
    hashes_.push_back(hash);
    plain_.append(reinterpret_cast<const char *>(&length), sizeof length);
    plain_.append(text);
    slots_[slot] = index + 1;
    added = true;
    return index;
}

void TextDictionary::Grow() {
    const size_t size = slots_.empty() ? kFirstSlots : slots_.size() * 2;
    slots_.assign(size, 0);
    const size_t mask = size - 1;
    // Entries keep their indexes, so those already handed out stay valid. They are known to be
    // distinct, so the stored hashes suffice and no text is compared.
    for (uint32_t index = 0; index < starts_.size(); ++index) {
        size_t slot = hashes_[index] & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = index + 1;
    }
}

// Each buffer may keep a part of `keptBytes`; the slots are emptied, or dropped with the
// rest when the table has grown past its part.
void TextDictionary::Clear(size_t keptBytes) {
    const size_t part = keptBytes / 4;
    ClearKeeping(plain_, part);
    ClearKeeping(starts_, part);
    ClearKeeping(hashes_, part);
    // With keptBytes at 64 KiB each part is 16 KiB, so up to 4096 slots are kept. Kept slots must
    // be zeroed, as they would otherwise point to entries that are gone; a dropped table starts
    // again at kFirstSlots.
    if (slots_.size() * sizeof(uint32_t) > part) {
        std::vector<uint32_t>().swap(slots_);
    } else {
        std::fill(slots_.begin(), slots_.end(), 0);
    }
}

}  // namespace rbparquet
