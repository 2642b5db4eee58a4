/*
 * A C11 host's view of the public headers: record layouts, constants and entry-point
 * prototypes checked at compile time, then the same layouts checked at run time against the
 * linked librbfilter.so (its reported sizes, little-endian field order, the table's slots).
 */
#include "filter.h"
#include "host.h"

#include <stdio.h>
#include <string.h>

#include "abi_expectations.h"

/* _Generic chooses by type without evaluating its operand, and gives the integer constant 1 or 0
   that _Static_assert needs. That is why the macro also accepts members reached through a null
   record pointer. */
#define SAME_TYPE(expression, type) _Generic((expression), type: 1, default: 0)

/* The record's name is stringized into the message, so a failed build names the record whose size
   moved. */
#define CHECK_RECORD(record, size) _Static_assert(sizeof(record) == (size), #record " size");
/* The null record pointer stands only inside sizeof and _Generic, which do not evaluate it.
   Offset, size and type are asserted apart because a field may keep its size and place and still
   change signedness. */
#define CHECK_FIELD(record, field, offset, size, type)                                \
    _Static_assert(offsetof(record, field) == (offset), #record "." #field " offset"); \
    _Static_assert(sizeof(((record *)0)->field) == (size), #record "." #field " size"); \
    _Static_assert(SAME_TYPE(((record *)0)->field, type), #record "." #field " type");
/* Arrays get no type check: as the operand of _Generic an array turns into a pointer to its first
   element, so only offset and size can be compared here. */
#define CHECK_ARRAY(record, field, offset, size)                                      \
    _Static_assert(offsetof(record, field) == (offset), #record "." #field " offset"); \
    _Static_assert(sizeof(((record *)0)->field) == (size), #record "." #field " size");
#define CHECK_CONSTANT(name, value) _Static_assert((name) == (value), #name);
/* The address is taken so that the type to match is a pointer to function; parameters and return
   type must all agree. */
#define CHECK_ENTRY_POINT(name, type) _Static_assert(SAME_TYPE(&name, type), #name);

/* Each list applies the macro it is handed to its own entries, so this file and the C++ test check
   one set of expectations with different macros. */
RBTEST_ABI_RECORDS(CHECK_RECORD)
RBTEST_ABI_FIELDS(CHECK_FIELD)
RBTEST_ABI_ARRAYS(CHECK_ARRAY)
RBTEST_ABI_CONSTANTS(CHECK_CONSTANT)
RBTEST_ABI_FILTER_CONSTANTS(CHECK_CONSTANT)
RBTEST_ABI_ENTRY_POINTS(CHECK_ENTRY_POINT)

static int failures;

/* Counts the mismatch and returns, so that one run prints all of them; main turns the count into
   the exit status. */
static void Expect(int condition, const char *what) {
    if (condition) return;
    fprintf(stderr, "headers_check: %s\n", what);
    ++failures;
}

/* The call stands left of &&, so size is read only after the library has returned 1. The variable
   keeps its last answer between calls, which is why the return value is tested first. */
static void CheckReportedSizes(void) {
    uint16_t size = 0;
    Expect(VwGetInfo(&size, 1) == 1 && size == sizeof(VwSaveData), "code 1 = VwSaveData");
    /* The stream record is compared with a size constant, where the other two codes use sizeof on
       the record type. */
    Expect(VwGetInfo(&size, 2) == 1 && size == VW_STREAM_DATA_SIZE, "code 2 = VwStreamData");
    Expect(VwGetInfo(&size, 11) == 1 && size == sizeof(VwSectionData), "code 11 = VwSectionData");
}

/* Bytes 0, 1, 2, ... laid over a record must read back as little-endian fields. */
static void CheckFieldByteOrder(void) {
    /* The buffer has the size of VwSectionData, and the two other records are copied out of it
       too, so they must not grow larger than that record. */
    unsigned char bytes[sizeof(VwSectionData)];
    /* Each byte holds its own offset, so an expected value can be read straight off the field's
       position. */
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = (unsigned char)i;

    VwSaveData save;
    /* Copying avoids reading the byte array through a record pointer, which would break the
       alignment and aliasing rules. */
    memcpy(&save, bytes, sizeof save);
    /* Bytes 00 01 02 03 give 0x03020100 in little-endian order; a big-endian reading would give
       0x00010203. */
    Expect(save.seekPosition == 0x03020100u, "seekPosition bytes 0..3");
    Expect(save.recordIndex == 0x0504u, "recordIndex bytes 4..5");
    Expect(save.nextRecordPos == 0x0b0a0908, "nextRecordPos bytes 8..11");
    Expect(save.tableIndex == 0x0d0cu, "tableIndex bytes 12..13");
    Expect(save.tableName[0] == 14 && save.tableName[8] == 22, "tableName bytes 14..22");
    Expect(save.recordPos == 0x1b1a1918u, "recordPos bytes 24..27");

    VwSectionData section;
    memcpy(&section, bytes, sizeof section);
    Expect(section.columnCount == 0x0302, "columnCount bytes 2..3");
    /* The columns start at byte 6, each takes 14 bytes and typeCode lies 10 bytes in. The second
       column's code is therefore bytes 30 and 31, which read as 0x1f1e. */
    Expect(section.columns[1].typeCode == (int16_t)(((6 + 14 + 11) << 8) | (6 + 14 + 10)),
           "second column's typeCode");

    FieldDescRecord field;
    memcpy(&field, bytes, sizeof field);
    /* The lowest bytes, 0x30 and 0x40, place these fields at offsets 48 and 64. */
    Expect(field.valueKind == 0x33323130u && field.fieldClass == 0x43424140u,
           "valueKind and fieldClass");
}

static void CheckTableSlots(void) {
    VwRoutine table[VW_ROUTINE_TABLE_SLOTS];
    /* Cleared first, so a slot the library leaves unwritten cannot match by leftover stack
       contents. */
    memset(table, 0, sizeof table);
    VwGetRtns(table, VW_ROUTINE_TABLE_SLOTS);
    /* Entry points have different prototypes, so each is cast to the table's common pointer type
       before the addresses are compared. */
    Expect(table[VW_SLOT_STREAM_OPEN] == (VwRoutine)VwStreamOpen, "slot 0");
    Expect(table[VW_SLOT_GET_INFO] == (VwRoutine)VwGetInfo, "slot 5");
    Expect(table[VW_SLOT_STREAM_READ_RECORD] == (VwRoutine)VwStreamReadRecord, "slot 17");
    Expect(table[VW_SLOT_DO_SPECIAL] == (VwRoutine)VwDoSpecial, "slot 18");
}

int main(void) {
    CheckReportedSizes();
    CheckFieldByteOrder();
    CheckTableSlots();
    if (failures == 0) puts("headers_check: all checks passed");
    return failures == 0 ? 0 : 1;
}
