// Position save and restore: plain copies of the save and section blocks, the data reader's
// position, and VwStreamSeek, which puts the reader back where a restored block stood.
#include <cstring>

#include "catalog/select_table.h"
#include "state/instance.h"
#include "io/reader.h"
#include "stream/record_chain.h"

extern "C" RBFILTER_API void VwGetData(void *saveBlock, VwInstance *instance) {
    std::memcpy(saveBlock, &instance->stream.save, sizeof(VwSaveData));
}

extern "C" RBFILTER_API void VwSetData(const void *saveBlock, VwInstance *instance) {
    std::memcpy(&instance->stream.save, saveBlock, sizeof(VwSaveData));
}

extern "C" RBFILTER_API void VwGetSectionData(void *sectionBlock, VwInstance *instance) {
    std::memcpy(sectionBlock, &instance->stream.section, sizeof(VwSectionData));
}

extern "C" RBFILTER_API void VwSetSectionData(const void *sectionBlock, VwInstance *instance) {
    std::memcpy(&instance->stream.section, sectionBlock, sizeof(VwSectionData));
}

extern "C" RBFILTER_API int32_t VwStreamTell(VwReader *reader, uint32_t *position) {
    *position = rbfilter::ReaderTell(reader);
    return 0;
}

// A seek puts a position back: what the walks noted about the old one no longer holds, and a
// stream whose table had ended may go on from the restored record, unless the block names
// no user table, which leaves reads with nothing but break 2.
extern "C" RBFILTER_API int32_t VwStreamSeek(VwReader *reader, VwInstance *instance) {
    rbfilter::VwStreamData &stream = instance->stream;
    stream.dataReader = reader;
    rbfilter::ReloadRestoredTable(stream);
    rbfilter::ReaderSeek(reader, stream.save.seekPosition);
    rbfilter::StartWalk(*instance);
    stream.repeatBreak = stream.save.tableIndex >= stream.tableCount ? SO_BREAK_SECTION_LAST : 0;
    return 0;
}
