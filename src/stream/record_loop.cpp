// Record streaming. A table is finished when all its records are delivered (the catalog's
// count, read unsigned) or its chain cannot be followed; the loop then selects the next user
// table and sends the section-end break, which always ends the call: the next table needs
// its section started first.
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

// Nothing streams after a section-end break until a section starts or a position is put
// back, nor past the end of the catalog.
bool NothingToStream(const VwStreamData &stream) {
    return stream.sectionEnded != 0 || stream.save.tableIndex >= stream.tableCount;
}

void EndTable(VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    ++stream.save.tableIndex;
    stream.save.recordIndex = 0;
    ForgetChainState(stream);
    const uint32_t code = SelectTable(stream) == 0 ? SO_BREAK_SECTION_NEXT : SO_BREAK_SECTION_LAST;
    stream.sectionEnded = 1;
    stream.stopRequested = static_cast<uint16_t>(SoBreak(instance.output, code, 0));
}

}  // namespace

int32_t StreamRead(VwReader *reader, VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    stream.stopRequested = 0;
    stream.dataReader = reader;
    stream.streaming = 1;
    ReloadRestoredTable(stream);
    if (!NothingToStream(stream)) {
        PlanPassOver(stream, UsableColumnCount(stream.section));
        stream.save.recordPos = ReaderTell(reader);
        for (;;) {
            if (!TableFinished(stream)) StreamReadRecord(reader, stream.save.recordPos, instance);
            if (TableFinished(stream)) {
                EndTable(instance);
                break;
            }
            if (stream.stopRequested != 0) break;
        }
    }
    stream.streaming = 0;
    stream.passOver.valid = 0;
    return 0;
}

int32_t StreamReadRecord(VwReader *reader, uint32_t recordPos, VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    stream.dataReader = reader;
    if (stream.streaming == 0) ReaderSeek(reader, recordPos);
    const int count = UsableColumnCount(stream.section);
    if (ReceivesCells(instance.output)) {
        for (int i = 0; i < count; ++i) {
            stream.columnIndex = static_cast<int16_t>(i);
            DecodeCell(instance, ColumnTypeOf(stream.section.columns[i].typeCode), recordPos);
        }
    } else {
        PassOverCells(instance, count, recordPos);
    }
    ++stream.save.recordIndex;
    if (stream.streaming != 0 && stream.save.recordIndex < stream.section.recordCount)
        AdvanceToNextLiveRecord(instance);
    const int32_t answer = SoBreak(instance.output, SO_BREAK_RECORD, recordPos);
    stream.stopRequested = static_cast<uint16_t>(answer);
    return answer;
}

}  // namespace rbfilter
