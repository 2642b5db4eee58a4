// The stream entry points: each takes the data file's reader first and the instance last, and
// hands the work to its layer.
#include "state/instance.h"
#include "catalog/open_close.h"
#include "stream/record_loop.h"
#include "stream/section.h"

extern "C" RBFILTER_API int32_t VwStreamOpen(VwReader *reader, uint16_t fileType, const char *name,
                                             OpenInfoRecord *info, VwInstance *instance) {
    return rbfilter::OpenDatabase(reader, fileType, name, info, *instance);
}

// The reader argument is not needed: the schema file is the stream's own.
extern "C" RBFILTER_API int32_t VwStreamClose(VwReader *, VwInstance *instance) {
    return rbfilter::CloseDatabase(*instance);
}

extern "C" RBFILTER_API int32_t VwStreamSection(VwReader *reader, VwInstance *instance) {
    return rbfilter::StartSection(reader, *instance);
}

extern "C" RBFILTER_API int32_t VwStreamRead(VwReader *reader, VwInstance *instance) {
    return rbfilter::StreamRead(reader, *instance);
}

extern "C" RBFILTER_API int32_t VwStreamReadRecord(VwReader *reader, uint32_t recordPosition,
                                                   VwInstance *instance) {
    return rbfilter::StreamReadRecord(reader, recordPosition, *instance);
}
