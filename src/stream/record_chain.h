// The data file's record chain. Each record begins with a 10-byte header: a 4-byte link to
// the next header, 4 unread bytes and a 2-byte length; a length below 1 marks a dead slot.
// Cells start at the header + 10, the record position.
//
// Both walks end on every input: a walk that comes back to a header it passed (a run of dead
// slots going round, or records linked in a ring) is found in O(1) memory by Brent's method,
// the walk never follows a negative link, and every damage is reported once, through one
// road, before the table ends. The record loop's check spans the whole table, so records
// linked in a ring end it within a few rounds instead of being delivered for every count.
#pragma once

#include <cstdint>

#include "state/instance.h"

namespace rbfilter {

inline constexpr uint32_t kRecordHeaderSize = 10;

// From nextRecordPos, finds the table's first live record and leaves the reader on its first
// cell and nextRecordPos on its link. On damage the table's chain is marked ended.
void FindFirstLiveRecord(VwInstance &instance);

// From the current record's link, moves to the next live record: the reader on its first
// cell, recordPos its record position, nextRecordPos its link. On damage the chain is marked
// ended instead.
void AdvanceToNextLiveRecord(VwInstance &instance);

// Clears what the walks noted about the current chain (a new table or a restored position).
void ForgetChainState(VwStreamData &stream);

}  // namespace rbfilter
