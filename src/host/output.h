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

template <typename Fn>
inline Fn Routine(const HostOutput &output, int id) {
    return reinterpret_cast<Fn>(output.routines[RoutineSlot(id)]);
}

inline int32_t SoBreak(const HostOutput &o, uint32_t code, uint32_t value) {
    return Routine<SoBreakFn>(o, SO_BREAK_ID)(code, value, o.userWord1, o.userWord2);
}
inline void SoCellValue(const HostOutput &o, const void *value) {
    Routine<SoCellValueFn>(o, SO_CELL_VALUE_ID)(value, o.userWord1, o.userWord2);
}
inline void SoTextValue(const HostOutput &o, const char *text, uint32_t length, uint32_t more) {
    Routine<SoTextValueFn>(o, SO_TEXT_VALUE_ID)(text, length, more, o.userWord1, o.userWord2);
}
inline void SoTextMore(const HostOutput &o, const char *text, uint32_t length, uint32_t more) {
    Routine<SoTextMoreFn>(o, SO_TEXT_MORE_ID)(text, length, more, o.userWord1, o.userWord2);
}
inline void SoFieldsBegin(const HostOutput &o) {
    Routine<SoFieldsBeginFn>(o, SO_FIELDS_BEGIN_ID)(o.userWord1, o.userWord2);
}
inline void SoFieldDesc(const HostOutput &o, const FieldDescRecord *field) {
    Routine<SoFieldDescFn>(o, SO_FIELD_DESC_ID)(field, o.userWord1, o.userWord2);
}
inline void SoFieldsEnd(const HostOutput &o) {
    Routine<SoFieldsEndFn>(o, SO_FIELDS_END_ID)(o.userWord1, o.userWord2);
}
inline void SoSectionKind(const HostOutput &o, uint32_t kind) {
    Routine<SoSectionKindFn>(o, SO_SECTION_KIND_ID)(kind, 0, 0, o.userWord1, o.userWord2);
}
inline void SoSectionName(const HostOutput &o, const char *name) {
    Routine<SoSectionNameFn>(o, SO_SECTION_NAME_ID)(name, o.userWord1, o.userWord2);
}
inline void SoAbort(const HostOutput &o, uint32_t code) {
    Routine<SoAbortFn>(o, SO_ABORT_ID)(code, o.userWord1, o.userWord2);
}
inline void SoSectionOption(const HostOutput &o, uint32_t option, uint32_t value) {
    Routine<SoSectionOptionFn>(o, SO_SECTION_OPTION_ID)(option, value, 0, 0, o.userWord1,
                                                          o.userWord2);
}

}  // namespace rbfilter
