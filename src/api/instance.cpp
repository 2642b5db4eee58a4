// The instance's life and the host's registrations: VwAllocProc, VwFreeProc, VwSetUser,
// VwSetSoRtn, VwLocalUp and VwLocalDown, and the do-nothing entry points.
#include "host/heap.h"
#include "state/instance.h"
#include "io/reader.h"

extern "C" RBFILTER_API VwInstance *VwAllocProc(void) {
    auto *instance = static_cast<VwInstance *>(rbfilter::HeapAllocZeroed(sizeof(VwInstance)));
    if (instance != nullptr) instance->selfPointer = instance;
    return instance;
}

// A stream left open gives its delivered-position set back with the block.
extern "C" RBFILTER_API void VwFreeProc(VwInstance *instance) {
    if (instance == nullptr || instance->selfPointer == nullptr) return;
    VwInstance *block = instance->selfPointer;
    rbfilter::ReleaseDeliveredSet(block->delivered);
    rbfilter::HeapRelease(block);
}

extern "C" RBFILTER_API void VwSetUser(VwUserWord word1, VwUserWord word2, VwInstance *instance) {
    instance->output.userWord1 = word1;
    instance->output.userWord2 = word2;
}

extern "C" RBFILTER_API void VwSetSoRtn(int16_t id, VwRoutine routine, VwInstance *instance) {
    rbfilter::RegisterRoutine(instance->output, id, routine);
}

extern "C" RBFILTER_API int32_t VwDoSpecial(void) { return 0; }

extern "C" RBFILTER_API int32_t SODummy(void) { return 0; }

// The routine table is reset even when the reader cannot be made.
extern "C" RBFILTER_API void VwLocalUp(HostFile *file, VwReader **reader, VwInstance *instance) {
    *reader = rbfilter::ReaderCreate(file);
    rbfilter::ResetRoutines(instance->output);
}

extern "C" RBFILTER_API void VwLocalDown(VwReader *reader, HostFile **file) {
    *file = reader != nullptr ? rbfilter::ReaderFree(reader) : nullptr;
}
