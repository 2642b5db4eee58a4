// The host's output routines as the filter calls them: a table of routine addresses indexed
// by routine ID, and one typed call per routine that appends the two user words.
#pragma once

#include <cstdint>

#include "filter.h"
#include "host.h"

namespace rbfilter {

// IDs 1 to 149 less the reserved 119 and 120.
inline constexpr int kRoutineCount = 147;

// The table slot of a routine ID, or -1 for an ID that cannot be registered.
constexpr int RoutineSlot(int id) {
    if (id < SO_ROUTINE_ID_MIN || id > SO_ROUTINE_ID_MAX || id == 119 || id == 120) return -1;
    return id < 119 ? id - 1 : id - 3;
}

static_assert(RoutineSlot(SO_ROUTINE_ID_MAX) == kRoutineCount - 1);

struct HostOutput {
    VwRoutine routines[kRoutineCount];
    VwUserWord userWord1;
    VwUserWord userWord2;
};

// Every routine becomes SODummy; the user words stay.
void ResetRoutines(HostOutput &output);
// Registers a routine; a null routine means SODummy, an ID that cannot be registered is ignored.
void RegisterRoutine(HostOutput &output, int16_t id, VwRoutine routine);

// False when the host registered none of the routines that receive cells.
inline bool ReceivesCells(const HostOutput &output) {
    const auto dummy = reinterpret_cast<VwRoutine>(&SODummy);
    return output.routines[RoutineSlot(SO_CELL_VALUE_ID)] != dummy ||
           output.routines[RoutineSlot(SO_TEXT_VALUE_ID)] != dummy ||
           output.routines[RoutineSlot(SO_TEXT_MORE_ID)] != dummy;
}

// Calls the routine registered for `id` with its own arguments and the two user words. A
// routine the host did not register is SODummy, which does nothing and answers 0: that call
// is left out, as calling it through another routine's prototype is undefined in C++.
template <typename Fn, typename... Args>
inline int32_t CallRoutine(const HostOutput &output, int id, Args... args) {
    const VwRoutine routine = output.routines[RoutineSlot(id)];
    if (routine == nullptr || routine == reinterpret_cast<VwRoutine>(&SODummy)) return 0;
    return reinterpret_cast<Fn>(routine)(args..., output.userWord1, output.userWord2);
}

inline int32_t SoBreak(const HostOutput &o, uint32_t code, uint32_t value) {
    return CallRoutine<SoBreakFn>(o, SO_BREAK_ID, code, value);
}
inline void SoCellValue(const HostOutput &o, const void *value) {
    CallRoutine<SoCellValueFn>(o, SO_CELL_VALUE_ID, value);
}
inline void SoTextValue(const HostOutput &o, const char *text, uint32_t length, uint32_t more) {
    CallRoutine<SoTextValueFn>(o, SO_TEXT_VALUE_ID, text, length, more);
}
inline void SoTextMore(const HostOutput &o, const char *text, uint32_t length, uint32_t more) {
    CallRoutine<SoTextMoreFn>(o, SO_TEXT_MORE_ID, text, length, more);
}
inline void SoFieldsBegin(const HostOutput &o) { CallRoutine<SoFieldsBeginFn>(o, SO_FIELDS_BEGIN_ID); }
inline void SoFieldDesc(const HostOutput &o, const FieldDescRecord *field) {
    CallRoutine<SoFieldDescFn>(o, SO_FIELD_DESC_ID, field);
}
inline void SoFieldsEnd(const HostOutput &o) { CallRoutine<SoFieldsEndFn>(o, SO_FIELDS_END_ID); }
inline void SoSectionKind(const HostOutput &o, uint32_t kind) {
    CallRoutine<SoSectionKindFn>(o, SO_SECTION_KIND_ID, kind, uint32_t{0}, uint32_t{0});
}
inline void SoSectionName(const HostOutput &o, const char *name) {
    CallRoutine<SoSectionNameFn>(o, SO_SECTION_NAME_ID, name);
}
inline void SoAbort(const HostOutput &o, uint32_t code) { CallRoutine<SoAbortFn>(o, SO_ABORT_ID, code); }
inline void SoSectionOption(const HostOutput &o, uint32_t option, uint32_t value) {
    CallRoutine<SoSectionOptionFn>(o, SO_SECTION_OPTION_ID, option, value, uint32_t{0},
                                   uint32_t{0});
}

}  // namespace rbfilter
