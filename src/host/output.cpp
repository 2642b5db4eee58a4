// Registration and reset of the host's output routines.
#include "host/output.h"

namespace rbfilter {

void ResetRoutines(HostOutput &output) {
    for (VwRoutine &routine : output.routines) routine = reinterpret_cast<VwRoutine>(&SODummy);
}

void RegisterRoutine(HostOutput &output, int16_t id, VwRoutine routine) {
    const int slot = RoutineSlot(id);
    if (slot < 0) return;
    output.routines[slot] = routine != nullptr ? routine : reinterpret_cast<VwRoutine>(&SODummy);
}

}  // namespace rbfilter
