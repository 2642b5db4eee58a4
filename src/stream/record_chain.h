// The data file's record chain. Each record begins with a 10-byte header: a 4-byte link to
// the next header, 4 unread bytes and a 2-byte length; a length below 1 marks a dead slot.
// Cells start at the header + 10, the record position.
//
// Both walks end on every input: a run of dead slots that comes back to a header it passed is
// found in O(1) memory by Brent's method, the walk never follows a negative link, and every
// damage is reported once, through one road, before the table ends. The record loop's walk
// also remembers the records it delivered and never follows a link back to one of them, so
// records linked in a ring come once each.
#pragma once

#include <cstdint>

#include "state/instance.h"

namespace rbfilter {

inline constexpr uint32_t kRecordHeaderSize = 10;

// From nextRecordPos, finds the table's first live record and leaves the reader on its first
// cell and nextRecordPos on its link. On damage the table's chain is marked ended.
void FindFirstLiveRecord(VwInstance &instance);

// Notes a record the record loop's walk delivered. The walk runs only inside VwStreamRead on
// an open stream, which holds its delivered set.
inline void NoteDeliveredRecord(VwInstance &instance, uint32_t recordPos) {
    NoteDelivered(*instance.delivered, recordPos);
}

// From the current record's link, moves to the next live record: the reader on its first
// cell, recordPos its record position, nextRecordPos its link. On damage, or at a link back
// to a record the walk delivered, the chain is marked ended instead. Only inside
// VwStreamRead on an open stream.
void AdvanceToNextLiveRecord(VwInstance &instance);

// Starts a new walk: forgets what the walks noted about the chain and the records delivered
// (a new section or table, or a restored position).
void StartWalk(VwInstance &instance);

// The one road for damage found in the file: every report of it to the host goes through
// here, so a debugger or a fuzzer has one place to stop.
void ReportDamage(VwInstance &instance);

}  // namespace rbfilter
