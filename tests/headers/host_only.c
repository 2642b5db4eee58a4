/*
 * host.h on its own, compiled as C11: it needs no other header, and its constants, the
 * operation table's entries and the output routines' prototypes are those of the interface.
 */
#include "host.h"

#include "abi_expectations.h"

/* The operand is not evaluated, so the null table pointer and the null function pointers below
   serve purely as carriers of a type. */
#define SAME_TYPE(expression, type) _Generic((expression), type: 1, default: 0)

#define CHECK_CONSTANT(name, value) _Static_assert((name) == (value), #name);
/* This list must name only constants that host.h provides; one that needs filter.h would stop this
   file from compiling. The filter's own constants have a separate list for that reason. */
RBTEST_ABI_CONSTANTS(CHECK_CONSTANT)

_Static_assert(sizeof(VwUserWord) == sizeof(void *), "user words hold an address");
/* The size check above would accept another integer type of the same width, so the type itself is
   compared as well. */
_Static_assert(SAME_TYPE((VwUserWord)0, uintptr_t), "VwUserWord is uintptr_t");
_Static_assert(SAME_TYPE((VwRoutine)0, void (*)(void)), "VwRoutine");
/* Nine pointers and no padding: adding or removing an entry changes the size and fails here. */
_Static_assert(sizeof(HostFileOps) == 9 * sizeof(void *), "nine places");

/* A null table used to name members inside SAME_TYPE, where nothing is dereferenced. */
#define OPS ((HostFileOps *)0)
_Static_assert(SAME_TYPE(OPS->close, int32_t (*)(HostFile *)), "place 0");
_Static_assert(SAME_TYPE(OPS->read, int32_t (*)(HostFile *, void *, uint32_t, uint32_t *)),
               "place 1");
/* The third entry has the general routine type; it takes up one pointer and so keeps the entries
   after it in their places. */
_Static_assert(SAME_TYPE(OPS->unused, VwRoutine), "place 2");
/* Here the last argument is an unsigned 32-bit value, while in seek64 it is a signed 64-bit one;
   the 32-bit argument before it is the same in both. */
_Static_assert(SAME_TYPE(OPS->seek, int32_t (*)(HostFile *, int32_t, uint32_t)), "place 3");
_Static_assert(SAME_TYPE(OPS->tell, int32_t (*)(HostFile *, uint32_t *)), "place 4");
_Static_assert(SAME_TYPE(OPS->info, int32_t (*)(HostFile *, uint32_t, void *)), "place 5");
_Static_assert(SAME_TYPE(OPS->open,
                         int32_t (*)(HostFile **, uint32_t, const void *, uint32_t)),
               "place 6");
_Static_assert(SAME_TYPE(OPS->seek64, int32_t (*)(HostFile *, int32_t, int64_t)), "place 7");
_Static_assert(SAME_TYPE(OPS->tell64, int32_t (*)(HostFile *, int64_t *)), "place 8");
/* An entry looked up by name shows its type but not its position. This fixes tell64 at index 8,
   offset 64 with 8-byte pointers, and the size check leaves no room behind it. */
_Static_assert(offsetof(HostFileOps, tell64) == 8 * sizeof(void *), "tell64 last");

/* A typedef is the same type to _Generic, so the short name changes nothing in the comparisons. */
typedef VwUserWord W;
/* Casting 0 to the function pointer type gives an expression to inspect without any routine of
   that type being defined. */
_Static_assert(SAME_TYPE((SoBreakFn)0, int32_t (*)(uint32_t, uint32_t, W, W)), "SoBreak");
_Static_assert(SAME_TYPE((SoCellValueFn)0, int32_t (*)(const void *, W, W)), "SoCellValue");
_Static_assert(SAME_TYPE((SoTextValueFn)0,
                         int32_t (*)(const char *, uint32_t, uint32_t, W, W)),
               "SoTextValue");
_Static_assert(SAME_TYPE((SoTextMoreFn)0, int32_t (*)(const char *, uint32_t, uint32_t, W, W)),
               "SoTextMore");
_Static_assert(SAME_TYPE((SoFieldsBeginFn)0, int32_t (*)(W, W)), "SoFieldsBegin");
/* A pointer needs only the struct's tag, but the tag must already be declared at file scope: one
   first named inside a parameter list is a separate type, and the match would fail. */
_Static_assert(SAME_TYPE((SoFieldDescFn)0, int32_t (*)(const struct FieldDescRecord *, W, W)),
               "SoFieldDesc");
_Static_assert(SAME_TYPE((SoFieldsEndFn)0, int32_t (*)(W, W)), "SoFieldsEnd");
_Static_assert(SAME_TYPE((SoSectionKindFn)0, int32_t (*)(uint32_t, uint32_t, uint32_t, W, W)),
               "SoSectionKind");
_Static_assert(SAME_TYPE((SoSectionNameFn)0, int32_t (*)(const char *, W, W)),
               "SoSectionName");
_Static_assert(SAME_TYPE((SoAbortFn)0, int32_t (*)(uint32_t, W, W)), "SoAbort");
_Static_assert(SAME_TYPE((SoSectionOptionFn)0,
                         int32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, W, W)),
               "SoSectionOption");
/* The utility routines are declared functions, not pointer types, so their addresses are compared.
   They stay unevaluated and need no definition for this check. */
_Static_assert(SAME_TYPE(&UTGetGlobalOption, int32_t (*)(uint32_t, void *, uint32_t *)),
               "UTGetGlobalOption");
_Static_assert(SAME_TYPE(&UTwsstrcpy, uint16_t *(*)(uint16_t *, const char *)), "UTwsstrcpy");
_Static_assert(SAME_TYPE(&UTSetGlobalOption, int32_t (*)(uint32_t, const void *, uint32_t)),
               "UTSetGlobalOption");
