// The delivered-position set: an ordered list while positions come in increasing order, an
// open-addressed table from the first one that does not.
#include "state/delivered_set.h"

#include "host/heap.h"

namespace rbfilter {

namespace {

constexpr uint32_t kMaxNoted = 65534;
constexpr int kSlotBits = 17;
constexpr uint32_t kSlotCount = uint32_t{1} << kSlotBits;  // at least twice kMaxNoted
constexpr uint32_t kSlotMask = kSlotCount - 1;
static_assert(kSlotCount >= 2 * kMaxNoted, "the table stays at most half full");

// Positions are kept as keys one above them, so that 0 marks an empty slot. The one position
// without a key, 0xFFFFFFFF, is odd, and a link never leads to an odd record position.
uint32_t KeyOf(uint32_t recordPos) { return recordPos + 1; }

// Fibonacci hashing spreads positions a fixed stride apart over the whole table.
uint32_t HomeSlot(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kSlotBits); }

}  // namespace

struct DeliveredSet {
    uint32_t count;  // entries of `noted`
    uint32_t last;   // while ordered: the greatest key noted, 0 for none
    bool hashed;     // the keys live in `slots`, and `noted` holds the slots they took
    uint32_t noted[kMaxNoted];
    uint32_t slots[kSlotCount];
};

namespace {

// The slot holding `key`, or the empty slot where it belongs.
uint32_t SlotFor(const DeliveredSet &set, uint32_t key) {
    uint32_t slot = HomeSlot(key);
    while (set.slots[slot] != 0 && set.slots[slot] != key) slot = (slot + 1) & kSlotMask;
    return slot;
}

void InsertHashed(DeliveredSet &set, uint32_t key) {
    const uint32_t slot = SlotFor(set, key);
    if (set.slots[slot] == key) return;
    set.slots[slot] = key;
    set.noted[set.count++] = slot;
}

// Moves the ordered list into the table: once per walk at most, in time proportional to it.
void SwitchToHashed(DeliveredSet &set) {
    for (uint32_t i = 0; i < set.count; ++i) {
        const uint32_t key = set.noted[i];
        const uint32_t slot = SlotFor(set, key);
        set.slots[slot] = key;
        set.noted[i] = slot;
    }
    set.hashed = true;
}

}  // namespace

DeliveredSet *CreateDeliveredSet() {
    return static_cast<DeliveredSet *>(HeapAllocZeroed(sizeof(DeliveredSet)));
}

void ReleaseDeliveredSet(DeliveredSet *set) {
    if (set != nullptr) HeapRelease(set);
}

void ClearDelivered(DeliveredSet &set) {
    if (set.hashed)
        for (uint32_t i = 0; i < set.count; ++i) set.slots[set.noted[i]] = 0;
    set.count = 0;
    set.last = 0;
    set.hashed = false;
}

void NoteDelivered(DeliveredSet &set, uint32_t recordPos) {
    const uint32_t key = KeyOf(recordPos);
    if (key == 0 || set.count == kMaxNoted) return;
    if (!set.hashed && key > set.last) {
        set.noted[set.count++] = key;
        set.last = key;
        return;
    }
    if (!set.hashed) SwitchToHashed(set);
    InsertHashed(set, key);
}

bool WasDelivered(DeliveredSet &set, uint32_t recordPos) {
    const uint32_t key = KeyOf(recordPos);
    if (key == 0) return false;
    if (!set.hashed) {
        if (key > set.last) return false;
        SwitchToHashed(set);
    }
    return set.slots[SlotFor(set, key)] == key;
}

}  // namespace rbfilter
