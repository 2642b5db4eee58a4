// The record positions one walk of the record loop has delivered, so that a link back to one
// of them is refused instead of delivering the record again. A walk covers one table, which
// holds at most 65,534 records; the set holds that many positions and ignores any past them.
//
// The set is made once per stream, at its open, and never grows: noting and asking allocate
// nothing. Chains usually run forwards, so positions come in increasing order; while they
// do, they are kept as an ordered list and a position past the greatest one noted is new
// without a lookup (the inline fast paths below, a few instructions per record). The first
// position that is not past it moves the list into an open-addressed table (linear probing,
// at most half full), where both operations stay O(1). Clearing touches only what was noted.
#pragma once

#include <cstdint>

namespace rbfilter {

inline constexpr uint32_t kMaxDelivered = 65534;
inline constexpr int kDeliveredSlotBits = 17;
inline constexpr uint32_t kDeliveredSlots = uint32_t{1} << kDeliveredSlotBits;
static_assert(kDeliveredSlots >= 2 * kMaxDelivered, "the table stays at most half full");

// Positions are kept as keys one above them, so that 0 marks an empty slot. The one position
// without a key, 0xFFFFFFFF, is odd, and a link never leads to an odd record position.
struct DeliveredSet {
    uint32_t count;  // entries of `noted`
    // While ordered and not full: the greatest key noted, 0 for none. Otherwise the greatest
    // key of all, so that no key passes the fast paths' one test.
    uint32_t last;
    bool hashed;     // the keys live in `slots`, and `noted` holds the slots they took
    uint32_t noted[kMaxDelivered];
    uint32_t slots[kDeliveredSlots];
};

// A cleared set from the process heap, or nullptr when the heap refuses it.
DeliveredSet *CreateDeliveredSet();
// Gives the set back to the heap; nullptr is ignored.
void ReleaseDeliveredSet(DeliveredSet *set);

void ClearDelivered(DeliveredSet &set);

// The paths past the ordered list's fast ones, on keys.
void NoteDeliveredKey(DeliveredSet &set, uint32_t key);
bool WasDeliveredKey(DeliveredSet &set, uint32_t key);

inline void NoteDelivered(DeliveredSet &set, uint32_t recordPos) {
    const uint32_t key = recordPos + 1;
    if (key > set.last) {
        set.noted[set.count++] = key;
        set.last = key;
        if (set.count == kMaxDelivered) set.last = UINT32_MAX;
        return;
    }
    NoteDeliveredKey(set, key);
}

inline bool WasDelivered(DeliveredSet &set, uint32_t recordPos) {
    const uint32_t key = recordPos + 1;
    if (key > set.last) return false;
    return WasDeliveredKey(set, key);
}

}  // namespace rbfilter
