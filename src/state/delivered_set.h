// The record positions one walk of the record loop has delivered, so that a link back to one
// of them is refused instead of delivering the record again. A walk covers one table, which
// holds at most 65,534 records; the set holds that many positions and ignores any past them.
//
// The set is made once per stream, at its open, and never grows: noting and asking allocate
// nothing. Chains usually run forwards, so positions come in increasing order; while they
// do, they are kept as an ordered list and a position past the greatest one noted is new
// without a lookup. The first position that is not past it moves the list into an
// open-addressed table (linear probing, at most half full), where both operations stay O(1).
// Clearing touches only what was noted.
#pragma once

#include <cstdint>

namespace rbfilter {

struct DeliveredSet;

// A cleared set from the process heap, or nullptr when the heap refuses it.
DeliveredSet *CreateDeliveredSet();
// Gives the set back to the heap; nullptr is ignored.
void ReleaseDeliveredSet(DeliveredSet *set);

void ClearDelivered(DeliveredSet &set);
void NoteDelivered(DeliveredSet &set, uint32_t recordPos);
bool WasDelivered(DeliveredSet &set, uint32_t recordPos);

}  // namespace rbfilter
