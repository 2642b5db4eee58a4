// Record streaming. A table is finished when all its records are delivered (the catalog's
// count, read unsigned) or its chain cannot be followed; the loop then selects the next user
// table and sends the section-end break, which always ends the call: the next table needs
// its section started first. Every call sends a break: once a table has ended, a read sends
// its section-end break again, alone, until the host moves on, so that a host looping on
// VwStreamRead until break 2 always gets there.
#include "stream/record_loop.h"

#include "catalog/select_table.h"
#include "cells/decoders.h"
#include "host/output.h"
#include "io/reader.h"
#include "stream/columns.h"
#include "stream/record_chain.h"

namespace rbfilter {

namespace {

bool TableFinished(const VwStreamData &stream) {
    return stream.save.recordIndex >= stream.section.recordCount || stream.chainEnded != 0;
}

void SendSectionEnd(VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    stream.stopRequested = static_cast<uint16_t>(SoBreak(instance.output, stream.repeatBreak, 0));
}

// The next user table ends this one with break 3; none left ends the stream with break 2.
// Tables after this one that cannot be read are lost: the host hears of it before break 2.
void EndTable(VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    ++stream.save.tableIndex;
    stream.save.recordIndex = 0;
    StartWalk(instance);
    const Selection next = SelectTable(stream);
    if (next == Selection::Unreadable) ReportDamage(instance);
    stream.repeatBreak = next == Selection::Loaded ? SO_BREAK_SECTION_NEXT : SO_BREAK_SECTION_LAST;
    SendSectionEnd(instance);
}

void StreamRecords(VwReader *reader, VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    stream.streaming = 1;
    PlanPassOver(stream, UsableColumnCount(stream.section));
    PlanDecode(stream, UsableColumnCount(stream.section));
    stream.save.recordPos = ReaderTell(reader);
    // A stop request ends the read, unless the table is finished: its end comes first.
    for (;;) {
        if (TableFinished(stream)) {
            EndTable(instance);
            break;
        }
        StreamReadRecord(reader, stream.save.recordPos, instance);
        if (stream.stopRequested != 0 && !TableFinished(stream)) break;
    }
    stream.streaming = 0;
    stream.passOver.valid = 0;
    stream.decodePlan.valid = 0;
}

}  // namespace

int32_t StreamRead(VwReader *reader, VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    stream.stopRequested = 0;
    stream.dataReader = reader;
    // A stream that is not open (no delivered set) has no table to read.
    if (stream.repeatBreak == 0 && instance.delivered == nullptr)
        stream.repeatBreak = SO_BREAK_SECTION_LAST;
    if (stream.repeatBreak == 0) {
        // A save block of another table put back: its columns come back, its walk starts anew.
        if (ReloadRestoredTable(stream)) StartWalk(instance);
        if (stream.save.tableIndex >= stream.tableCount) stream.repeatBreak = SO_BREAK_SECTION_LAST;
    }
    if (stream.repeatBreak != 0) SendSectionEnd(instance);
    else StreamRecords(reader, instance);
    return 0;
}

int32_t StreamReadRecord(VwReader *reader, uint32_t recordPos, VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    stream.dataReader = reader;
    if (stream.streaming == 0) ReaderSeek(reader, recordPos);
    const int count = UsableColumnCount(stream.section);
    if (ReceivesCells(instance.output)) DecodeCells(instance, count, recordPos);
    else PassOverCells(instance, count, recordPos);
    ++stream.save.recordIndex;
    if (stream.streaming != 0) {
        NoteDeliveredRecord(instance, recordPos);
        if (stream.save.recordIndex < stream.section.recordCount) AdvanceToNextLiveRecord(instance);
    } else if (stream.repeatBreak == SO_BREAK_SECTION_NEXT) {
        // A record read directly after a table ended: the next read goes on from the reader.
        stream.repeatBreak = 0;
    }
    const int32_t answer = SoBreak(instance.output, SO_BREAK_RECORD, recordPos);
    stream.stopRequested = static_cast<uint16_t>(answer);
    return answer;
}

}  // namespace rbfilter
