// The delivered-position set past its fast paths: the switch from the ordered list to the
// open-addressed table, and the table's lookups.
#include "state/delivered_set.h"

#include "host/heap.h"

namespace rbfilter {

namespace {

constexpr uint32_t kSlotMask = kDeliveredSlots - 1;

// Fibonacci hashing spreads positions a fixed stride apart over the whole table.
uint32_t HomeSlot(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kDeliveredSlotBits); }

// The slot holding `key`, or the empty slot where it belongs.
uint32_t SlotFor(const DeliveredSet &set, uint32_t key) {
    uint32_t slot = HomeSlot(key);
    while (set.slots[slot] != 0 && set.slots[slot] != key) slot = (slot + 1) & kSlotMask;
    return slot;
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
    set.last = UINT32_MAX;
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

void NoteDeliveredKey(DeliveredSet &set, uint32_t key) {
    if (key == 0 || set.count == kMaxDelivered) return;
    if (!set.hashed) SwitchToHashed(set);
    const uint32_t slot = SlotFor(set, key);
    if (set.slots[slot] == key) return;
    set.slots[slot] = key;
    set.noted[set.count++] = slot;
}

bool WasDeliveredKey(DeliveredSet &set, uint32_t key) {
    if (key == 0) return false;
    if (!set.hashed) SwitchToHashed(set);  // a full ordered list moves too: it is not searched
    return set.slots[SlotFor(set, key)] == key;
}

}  // namespace rbfilter
