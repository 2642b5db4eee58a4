/*
 * rbfilter filter interface: the 21 entry points of librbfilter.so and the records a host
 * sees, byte for byte (little-endian, checked at compile time in C and C++).
 *
 * A host fetches the entry points with VwGetRtns (or links them by name), makes an instance
 * with VwAllocProc, wraps its data file with VwLocalUp, registers output routines with
 * VwSetSoRtn and drives VwStreamOpen, VwStreamSection, VwStreamRead and VwStreamClose.
 */
#ifndef RBFILTER_FILTER_H
#define RBFILTER_FILTER_H

#include <stddef.h>
#include <stdint.h>

#include "host.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(RBFILTER_BUILDING) && defined(__GNUC__)
#define RBFILTER_API __attribute__((visibility("default")))
#else
#define RBFILTER_API
#endif

/* Sizes a host learns from VwGetInfo codes 1, 2 and 11, and the entry-point table. */
enum {
    VW_SAVE_DATA_SIZE = 28,
    VW_STREAM_DATA_SIZE = 4264,
    VW_SECTION_DATA_SIZE = 2812,
    VW_MAX_COLUMNS = 200,
    VW_ROUTINE_TABLE_SLOTS = 36,
    VW_OPEN_INFO_MIN_SIZE = 27
};

/* The file types the filter reads. */
enum { VW_FILE_TYPE_RBASE = 1210, VW_FILE_TYPE_RBASE_5000 = 1211 };

/* Results of VwStreamOpen. */
enum { VW_OPEN_OK = 0, VW_OPEN_UNREADABLE = 9, VW_OPEN_NO_SCHEMA = 12 };

/* Slots of the entry-point table filled by VwGetRtns. */
enum {
    VW_SLOT_STREAM_OPEN = 0,
    VW_SLOT_STREAM_SECTION = 1,
    VW_SLOT_STREAM_READ = 2,
    VW_SLOT_STREAM_TELL = 3,
    VW_SLOT_STREAM_SEEK = 4,
    VW_SLOT_GET_INFO = 5,
    VW_SLOT_GET_DATA = 6,
    VW_SLOT_SET_DATA = 7,
    VW_SLOT_LOCAL_UP = 8,
    VW_SLOT_LOCAL_DOWN = 9,
    VW_SLOT_ALLOC_PROC = 10,
    VW_SLOT_FREE_PROC = 11,
    VW_SLOT_SET_USER = 12,
    VW_SLOT_SET_SO_RTN = 13,
    VW_SLOT_STREAM_CLOSE = 14,
    VW_SLOT_GET_SECTION_DATA = 15,
    VW_SLOT_SET_SECTION_DATA = 16,
    VW_SLOT_STREAM_READ_RECORD = 17,
    VW_SLOT_DO_SPECIAL = 18
};

/* Column types: the absolute value of a column's 16-bit type code (RbColumn.typeCode). The
 * filter reads every other code as text. */
enum {
    RB_TYPE_INTEGER = 1,  /* cell: int32_t in the host's byte order */
    RB_TYPE_REAL = 2,     /* cell: 4 bytes of an IEEE single, little-endian */
    RB_TYPE_TEXT = 3,     /* cells come as SoTextValue and SoTextMore pieces */
    RB_TYPE_DATE = 4,     /* cell: 4 bytes, a Julian day number, little-endian */
    RB_TYPE_TIME = 5,     /* cell: uint32_t seconds since midnight, 0 to 86400 */
    RB_TYPE_CURRENCY = 6, /* cell: 8 bytes of packed decimal */
    RB_TYPE_DOUBLE = 7,   /* cell: 8 bytes of an IEEE double, little-endian */
    RB_TYPE_NOTE = 8      /* cells come as text pieces, like RB_TYPE_TEXT */
};

/* FieldDescRecord.fieldClass. */
enum { RB_FIELD_CLASS_TEXT = 1, RB_FIELD_CLASS_VALUE = 2 };

/* FieldDescRecord.formatFlags of a date column: the database's date picture. The day, month
 * and year flags say which parts it shows; at most one separator flag is set. */
enum {
    RB_DATE_SEPARATOR_SLASH = 0x100,
    RB_DATE_SEPARATOR_DASH = 0x200,
    RB_DATE_SEPARATOR_DOT = 0x400,
    RB_DATE_SEPARATOR_BLANK = 0x800,
    RB_DATE_MONTH_NAME = 0x2000,   /* three or more M: the month's name */
    RB_DATE_MONTH_NUMBER = 0x4000, /* one or two M */
    RB_DATE_LONG_YEAR = 0x8000,    /* four or more Y */
    RB_DATE_SHORT_YEAR = 0x10000,  /* one to three Y */
    RB_DATE_DAY = 0x200000
};

/* FieldDescRecord.formatParam of a date column: the date setting, the order of the date's
 * parts. Three 2-bit fields, each RB_DATE_PART_MONTH, _DAY or _YEAR (0 when the database
 * does not say): the first part at RB_DATE_SETTING_FIRST_SHIFT, the second at
 * RB_DATE_SETTING_SECOND_SHIFT, the third at RB_DATE_SETTING_THIRD_SHIFT. */
enum {
    RB_DATE_PART_MONTH = 1,
    RB_DATE_PART_DAY = 2,
    RB_DATE_PART_YEAR = 3,
    RB_DATE_SETTING_FIRST_SHIFT = 6,
    RB_DATE_SETTING_SECOND_SHIFT = 3,
    RB_DATE_SETTING_THIRD_SHIFT = 9,
    RB_DATE_SETTING_PART_MASK = 3
};

/* FieldDescRecord.formatFlags and formatParam of time and currency columns. A currency
 * column's formatParam is the database's currency setting byte. */
enum {
    RB_TIME_FORMAT_FLAGS = 0x40000,
    RB_TIME_FORMAT_PARAM = 0x1000,
    RB_CURRENCY_FORMAT_FLAGS = 8
};

/* One field description, handed to SoFieldDesc. */
typedef struct FieldDescRecord {
    uint32_t size; /* always 68 */
    int32_t displayWidth;
    char name[40];
    uint32_t valueKind;
    uint32_t valueSubKind;
    uint32_t formatFlags;
    uint32_t formatParam;
    uint32_t fieldClass; /* 1 text and note, 2 every other column */
} FieldDescRecord;

/* Filled by VwStreamOpen: the first 8 bytes and typeName with its zero byte. */
typedef struct OpenInfoRecord {
    uint32_t word0;    /* 122 */
    uint32_t word1;    /* 0x10100 */
    uint8_t reserved[8];
    char typeName[32]; /* "RBase " or "RBase 5000" */
} OpenInfoRecord;

/* The save block: where the stream stands in the catalog and the data file. */
typedef struct VwSaveData {
    uint32_t seekPosition; /* filled by the host; VwStreamSeek moves the data reader there */
    uint16_t recordIndex;
    uint8_t padding1[2];
    int32_t nextRecordPos;
    uint16_t tableIndex;
    char tableName[9];
    uint8_t padding2[1];
    uint32_t recordPos;
} VwSaveData;

typedef struct RbColumn {
    char name[9];
    uint8_t padding[1];
    int16_t typeCode;
    int16_t width;
} RbColumn;

/* The section block: the loaded table's columns. */
typedef struct VwSectionData {
    uint16_t sectionTable;
    int16_t columnCount;
    uint16_t recordCount; /* 65535 marks a catalog entry that is passed over */
    RbColumn columns[VW_MAX_COLUMNS];
    uint8_t reserved[6];
} VwSectionData;

typedef struct VwInstance VwInstance; /* opaque */
typedef struct VwReader VwReader;     /* opaque */

#define RBFILTER_CHECK_FIELD(type, field, offset) \
    RBFILTER_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " offset")

RBFILTER_STATIC_ASSERT(sizeof(FieldDescRecord) == 68, "FieldDescRecord is 68 bytes");
RBFILTER_CHECK_FIELD(FieldDescRecord, size, 0);
RBFILTER_CHECK_FIELD(FieldDescRecord, displayWidth, 4);
RBFILTER_CHECK_FIELD(FieldDescRecord, name, 8);
RBFILTER_CHECK_FIELD(FieldDescRecord, valueKind, 48);
RBFILTER_CHECK_FIELD(FieldDescRecord, valueSubKind, 52);
RBFILTER_CHECK_FIELD(FieldDescRecord, formatFlags, 56);
RBFILTER_CHECK_FIELD(FieldDescRecord, formatParam, 60);
RBFILTER_CHECK_FIELD(FieldDescRecord, fieldClass, 64);

RBFILTER_STATIC_ASSERT(sizeof(OpenInfoRecord) == 48, "OpenInfoRecord is 48 bytes");
RBFILTER_CHECK_FIELD(OpenInfoRecord, word0, 0);
RBFILTER_CHECK_FIELD(OpenInfoRecord, word1, 4);
RBFILTER_CHECK_FIELD(OpenInfoRecord, reserved, 8);
RBFILTER_CHECK_FIELD(OpenInfoRecord, typeName, 16);

RBFILTER_STATIC_ASSERT(sizeof(VwSaveData) == VW_SAVE_DATA_SIZE, "VwSaveData is 28 bytes");
RBFILTER_CHECK_FIELD(VwSaveData, seekPosition, 0);
RBFILTER_CHECK_FIELD(VwSaveData, recordIndex, 4);
RBFILTER_CHECK_FIELD(VwSaveData, nextRecordPos, 8);
RBFILTER_CHECK_FIELD(VwSaveData, tableIndex, 12);
RBFILTER_CHECK_FIELD(VwSaveData, tableName, 14);
RBFILTER_CHECK_FIELD(VwSaveData, recordPos, 24);

RBFILTER_STATIC_ASSERT(sizeof(RbColumn) == 14, "RbColumn is 14 bytes");
RBFILTER_CHECK_FIELD(RbColumn, name, 0);
RBFILTER_CHECK_FIELD(RbColumn, typeCode, 10);
RBFILTER_CHECK_FIELD(RbColumn, width, 12);

RBFILTER_STATIC_ASSERT(sizeof(VwSectionData) == VW_SECTION_DATA_SIZE, "VwSectionData is 2812");
RBFILTER_CHECK_FIELD(VwSectionData, sectionTable, 0);
RBFILTER_CHECK_FIELD(VwSectionData, columnCount, 2);
RBFILTER_CHECK_FIELD(VwSectionData, recordCount, 4);
RBFILTER_CHECK_FIELD(VwSectionData, columns, 6);
RBFILTER_CHECK_FIELD(VwSectionData, reserved, 2806);

/* ---- Entry points ------------------------------------------------------------------- */

RBFILTER_API void VwGetRtns(VwRoutine table[VW_ROUTINE_TABLE_SLOTS], uint16_t number);
RBFILTER_API int32_t VwGetInfo(void *answer, uint16_t code);
RBFILTER_API VwInstance *VwAllocProc(void);
RBFILTER_API void VwFreeProc(VwInstance *instance);
RBFILTER_API void VwSetUser(VwUserWord word1, VwUserWord word2, VwInstance *instance);
RBFILTER_API void VwSetSoRtn(int16_t id, VwRoutine routine, VwInstance *instance);
RBFILTER_API int32_t VwDoSpecial(void);
RBFILTER_API int32_t SODummy(void);
RBFILTER_API void VwLocalUp(HostFile *file, VwReader **reader, VwInstance *instance);
RBFILTER_API void VwLocalDown(VwReader *reader, HostFile **file);
RBFILTER_API int32_t VwStreamOpen(VwReader *reader, uint16_t fileType, const char *name,
                                  OpenInfoRecord *info, VwInstance *instance);
RBFILTER_API int32_t VwStreamClose(VwReader *reader, VwInstance *instance);
RBFILTER_API int32_t VwStreamSection(VwReader *reader, VwInstance *instance);
RBFILTER_API int32_t VwStreamRead(VwReader *reader, VwInstance *instance);
RBFILTER_API int32_t VwStreamReadRecord(VwReader *reader, uint32_t recordPosition,
                                        VwInstance *instance);
RBFILTER_API int32_t VwStreamTell(VwReader *reader, uint32_t *position);
RBFILTER_API int32_t VwStreamSeek(VwReader *reader, VwInstance *instance);
RBFILTER_API void VwGetData(void *saveBlock, VwInstance *instance);
RBFILTER_API void VwSetData(const void *saveBlock, VwInstance *instance);
RBFILTER_API void VwGetSectionData(void *sectionBlock, VwInstance *instance);
RBFILTER_API void VwSetSectionData(const void *sectionBlock, VwInstance *instance);

/* Prototypes of the table's slots, for a host that takes the entry points from VwGetRtns. */
typedef void (*VwGetRtnsFn)(VwRoutine *table, uint16_t number);
typedef int32_t (*VwGetInfoFn)(void *answer, uint16_t code);
typedef VwInstance *(*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(VwInstance *instance);
typedef void (*VwSetUserFn)(VwUserWord word1, VwUserWord word2, VwInstance *instance);
typedef void (*VwSetSoRtnFn)(int16_t id, VwRoutine routine, VwInstance *instance);
typedef int32_t (*VwDoSpecialFn)(void);
typedef void (*VwLocalUpFn)(HostFile *file, VwReader **reader, VwInstance *instance);
typedef void (*VwLocalDownFn)(VwReader *reader, HostFile **file);
typedef int32_t (*VwStreamOpenFn)(VwReader *reader, uint16_t fileType, const char *name,
                                  OpenInfoRecord *info, VwInstance *instance);
typedef int32_t (*VwStreamCloseFn)(VwReader *reader, VwInstance *instance);
typedef int32_t (*VwStreamSectionFn)(VwReader *reader, VwInstance *instance);
typedef int32_t (*VwStreamReadFn)(VwReader *reader, VwInstance *instance);
typedef int32_t (*VwStreamReadRecordFn)(VwReader *reader, uint32_t recordPosition,
                                        VwInstance *instance);
typedef int32_t (*VwStreamTellFn)(VwReader *reader, uint32_t *position);
typedef int32_t (*VwStreamSeekFn)(VwReader *reader, VwInstance *instance);
typedef void (*VwGetDataFn)(void *saveBlock, VwInstance *instance);
typedef void (*VwSetDataFn)(const void *saveBlock, VwInstance *instance);
typedef void (*VwGetSectionDataFn)(void *sectionBlock, VwInstance *instance);
typedef void (*VwSetSectionDataFn)(const void *sectionBlock, VwInstance *instance);

#ifdef __cplusplus
}
#endif

#endif /* RBFILTER_FILTER_H */
