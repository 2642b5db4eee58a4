/*
 * rbfilter host interface: what a host engine provides to the filter.
 *
 * The host's file objects (HostFile and its operation table), the output routines the host
 * registers by number with VwSetSoRtn, and the utilities of the host's utility library
 * (quorvel). Compiles as C and as C++; every layout is checked at compile time.
 */
#ifndef RBFILTER_HOST_H
#define RBFILTER_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define RBFILTER_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define RBFILTER_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* A word the host gives with VwSetUser and gets back as the last two arguments of every
 * output routine; wide enough to hold an address. */
typedef uintptr_t VwUserWord;

/* Any routine address; cast to the real prototype at the call. */
typedef void (*VwRoutine)(void);

/* ---- Output routines, registered by ID with VwSetSoRtn ---------------------------- */

enum {
    SO_BREAK_ID = 5,
    SO_CELL_VALUE_ID = 9,
    SO_TEXT_VALUE_ID = 10,
    SO_TEXT_MORE_ID = 11,
    SO_FIELDS_BEGIN_ID = 13,
    SO_FIELD_DESC_ID = 15,
    SO_FIELDS_END_ID = 17,
    SO_SECTION_KIND_ID = 18,
    SO_SECTION_NAME_ID = 19,
    SO_ABORT_ID = 20,
    SO_SECTION_OPTION_ID = 99
};

/* Registrable IDs run from 1 to 149; 119 and 120 are reserved and ignored. */
enum { SO_ROUTINE_ID_MIN = 1, SO_ROUTINE_ID_MAX = 149 };

/* Codes of SoBreak. */
enum {
    SO_BREAK_SECTION_LAST = 2, /* end of a table, no table follows */
    SO_BREAK_SECTION_NEXT = 3, /* end of a table, another section follows */
    SO_BREAK_RECORD = 5        /* after each record; the value is its record position */
};

/* The one abort code: the data file's record chain cannot be followed. */
enum { SO_ABORT_DAMAGED_CHAIN = 9 };

/* SoSectionKind's kind for a database section, and the section option sent once per section. */
enum { SO_SECTION_KIND_DATABASE = 2 };
enum { SO_SECTION_OPTION_CODE = 84, SO_SECTION_OPTION_VALUE = 260455 };

struct FieldDescRecord;

typedef int32_t (*SoBreakFn)(uint32_t code, uint32_t value, VwUserWord u1, VwUserWord u2);
typedef int32_t (*SoCellValueFn)(const void *value, VwUserWord u1, VwUserWord u2);
typedef int32_t (*SoTextValueFn)(const char *text, uint32_t length, uint32_t more, VwUserWord u1,
                                 VwUserWord u2);
typedef int32_t (*SoTextMoreFn)(const char *text, uint32_t length, uint32_t more, VwUserWord u1,
                                VwUserWord u2);
typedef int32_t (*SoFieldsBeginFn)(VwUserWord u1, VwUserWord u2);
typedef int32_t (*SoFieldDescFn)(const struct FieldDescRecord *field, VwUserWord u1,
                                 VwUserWord u2);
typedef int32_t (*SoFieldsEndFn)(VwUserWord u1, VwUserWord u2);
typedef int32_t (*SoSectionKindFn)(uint32_t kind, uint32_t zero1, uint32_t zero2, VwUserWord u1,
                                   VwUserWord u2);
typedef int32_t (*SoSectionNameFn)(const char *name, VwUserWord u1, VwUserWord u2);
typedef int32_t (*SoAbortFn)(uint32_t code, VwUserWord u1, VwUserWord u2);
typedef int32_t (*SoSectionOptionFn)(uint32_t option, uint32_t value, uint32_t zero1,
                                     uint32_t zero2, VwUserWord u1, VwUserWord u2);

/* ---- Host files ------------------------------------------------------------------- */

typedef struct HostFile HostFile;

typedef struct HostFileOps {
    int32_t (*close)(HostFile *file);                                              /* 0 */
    int32_t (*read)(HostFile *file, void *buffer, uint32_t size, uint32_t *count); /* 1 */
    VwRoutine unused;                                                 /* 2, never called */
    int32_t (*seek)(HostFile *file, int32_t origin, uint32_t position);            /* 3 */
    int32_t (*tell)(HostFile *file, uint32_t *position);                           /* 4 */
    int32_t (*info)(HostFile *file, uint32_t code, void *answer);                  /* 5 */
    int32_t (*open)(HostFile **newFile, uint32_t kind, const void *name, uint32_t flags); /* 6 */
    int32_t (*seek64)(HostFile *file, int32_t origin, int64_t position); /* 7, may be null */
    int32_t (*tell64)(HostFile *file, int64_t *position);                /* 8, may be null */
} HostFileOps;

struct HostFile {
    const HostFileOps *ops; /* the host's own fields follow */
};

/* The name argument of an open of kind HOST_OPEN_RELATED: a file found beside `related`. */
typedef struct HostRelatedName {
    HostFile *related;
    const void *name; /* 8-bit, or 16-bit when info HOST_INFO_NAME_WIDTH answers 4 */
} HostRelatedName;

enum {
    HOST_OPEN_PATH = 1,    /* name is a zero-terminated 8-bit path */
    HOST_OPEN_RELATED = 9, /* name is a HostRelatedName */
    HOST_OPEN_FLAGS = 1    /* the fourth argument of every open */
};

enum {
    HOST_SEEK_FROM_START = 0,
    HOST_INFO_NAME_WIDTH = 14,  /* answer: 32-bit word; 4 = related names are 16-bit */
    HOST_INFO_HAS_POS64 = 24,   /* null answer; result 0 = seek64 and tell64 may be used */
    HOST_NAME_WIDTH_16BIT = 4
};

RBFILTER_STATIC_ASSERT(sizeof(VwRoutine) == sizeof(void *), "routine slots are pointer-sized");
RBFILTER_STATIC_ASSERT(sizeof(HostFileOps) == 9 * sizeof(void *), "HostFileOps has 9 places");
RBFILTER_STATIC_ASSERT(offsetof(HostFileOps, close) == 0 * sizeof(void *), "place 0");
RBFILTER_STATIC_ASSERT(offsetof(HostFileOps, read) == 1 * sizeof(void *), "place 1");
RBFILTER_STATIC_ASSERT(offsetof(HostFileOps, unused) == 2 * sizeof(void *), "place 2");
RBFILTER_STATIC_ASSERT(offsetof(HostFileOps, seek) == 3 * sizeof(void *), "place 3");
RBFILTER_STATIC_ASSERT(offsetof(HostFileOps, tell) == 4 * sizeof(void *), "place 4");
RBFILTER_STATIC_ASSERT(offsetof(HostFileOps, info) == 5 * sizeof(void *), "place 5");
RBFILTER_STATIC_ASSERT(offsetof(HostFileOps, open) == 6 * sizeof(void *), "place 6");
RBFILTER_STATIC_ASSERT(offsetof(HostFileOps, seek64) == 7 * sizeof(void *), "place 7");
RBFILTER_STATIC_ASSERT(offsetof(HostFileOps, tell64) == 8 * sizeof(void *), "place 8");
RBFILTER_STATIC_ASSERT(offsetof(HostFile, ops) == 0, "HostFile begins with its operations");
RBFILTER_STATIC_ASSERT(sizeof(HostRelatedName) == 2 * sizeof(void *), "HostRelatedName");
RBFILTER_STATIC_ASSERT(offsetof(HostRelatedName, name) == sizeof(void *), "HostRelatedName.name");

/* ---- The host's utility library (libquorvel.so) ------------------------------------- */

/* Option 112: the reader's buffer size in kilobytes (first 32-bit word of the answer). */
enum { UT_OPTION_READER_BUFFER_KB = 112 };

/* 0 = answered: at most *size bytes copied into buffer, *size set to the number copied. */
int32_t UTGetGlobalOption(uint32_t option, void *buffer, uint32_t *size);
/* Copies a zero-terminated 8-bit string into 16-bit characters, terminator included. */
uint16_t *UTwsstrcpy(uint16_t *destination, const char *source);
/* Host side, never called by the filter: keep `size` bytes of `value`, or forget the option
 * when value is NULL. */
int32_t UTSetGlobalOption(uint32_t option, const void *value, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* RBFILTER_HOST_H */
