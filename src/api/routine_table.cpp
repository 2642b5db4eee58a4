// VwGetRtns: fills the host's 36-slot entry-point table. Slots are filled or cleared by
// thresholds of the number the host passes; a slot no step names keeps the host's value.
#include "filter.h"

namespace {

template <typename Fn>
VwRoutine Slot(Fn fn) {
    return reinterpret_cast<VwRoutine>(fn);
}

void ClearSlots(VwRoutine *table, int first, int last) {
    for (int slot = first; slot <= last; ++slot) table[slot] = nullptr;
}

}  // namespace

extern "C" RBFILTER_API void VwGetRtns(VwRoutine table[VW_ROUTINE_TABLE_SLOTS], uint16_t number) {
    ClearSlots(table, 34, 35);
    if (number == 0) return;
    const VwRoutine entries[] = {
        Slot(&VwStreamOpen),     Slot(&VwStreamSection),  Slot(&VwStreamRead),
        Slot(&VwStreamTell),     Slot(&VwStreamSeek),     Slot(&VwGetInfo),
        Slot(&VwGetData),        Slot(&VwSetData),        Slot(&VwLocalUp),
        Slot(&VwLocalDown),      Slot(&VwAllocProc),      Slot(&VwFreeProc),
        Slot(&VwSetUser),        Slot(&VwSetSoRtn),       Slot(&VwStreamClose),
        Slot(&VwGetSectionData), Slot(&VwSetSectionData), Slot(&VwStreamReadRecord),
    };
    static_assert(sizeof entries / sizeof entries[0] == VW_SLOT_STREAM_READ_RECORD + 1);
    for (int slot = 0; slot <= VW_SLOT_STREAM_READ_RECORD; ++slot) table[slot] = entries[slot];
    if (number >= 19) table[VW_SLOT_DO_SPECIAL] = Slot(&VwDoSpecial);
    if (number >= 23) ClearSlots(table, 19, 22);
    if (number >= 30) ClearSlots(table, 23, 33);
}
