/*
 * A minimal host engine for librbfilter.so, in plain C11 over stdio: it opens the data file
 * of a database (NAME2.RBF), lets the filter open the schema file through it, and prints
 * every user table as text: a line "[TABLE]", a line of column names, then one line per
 * record with its cells separated by tabs. A null is \N; tab, newline and backslash in texts
 * are written as \t, \n and \\. Texts keep the database's 8-bit code page.
 *
 *     minimal_host PATH/NAME2.RBF
 *
 * docs/HOST.md explains each step. Exit status: 0 done, 1 damaged record chain (the records
 * before the damage were printed), 2 usage, 3 the database could not be opened.
 */
#define _POSIX_C_SOURCE 200809L

#include <rbfilter/filter.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- A HostFile over stdio ------------------------------------------------------------ */

typedef struct StdioFile {
    HostFile base; /* first: the filter sees a HostFile */
    FILE *stream;
    char path[4096]; /* kept to find sibling files beside this one */
} StdioFile;

static FILE *StreamOf(HostFile *file) { return ((StdioFile *)file)->stream; }

static int32_t FileClose(HostFile *file) {
    int32_t result = fclose(StreamOf(file)) == 0 ? 0 : 1;
    free(file);
    return result;
}

static int32_t FileRead(HostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    *count = (uint32_t)fread(buffer, 1, size, StreamOf(file));
    return ferror(StreamOf(file)) ? 1 : 0;
}

static int32_t FileSeek(HostFile *file, int32_t origin, uint32_t position) {
    (void)origin; /* always 0: from the start */
    return fseeko(StreamOf(file), (off_t)position, SEEK_SET) == 0 ? 0 : 1;
}

static int32_t FileTell(HostFile *file, uint32_t *position) {
    off_t at = ftello(StreamOf(file));
    if (at < 0) return 1;
    *position = (uint32_t)at;
    return 0;
}

/* Code 14: names of related opens come as 8-bit text. Code 24 and the rest: not answered,
 * so the filter uses the 32-bit seek and tell. */
static int32_t FileInfo(HostFile *file, uint32_t code, void *answer) {
    (void)file;
    if (code != HOST_INFO_NAME_WIDTH) return 1;
    memset(answer, 0, sizeof(uint32_t));
    return 0;
}

static int32_t FileOpen(HostFile **newFile, uint32_t kind, const void *name, uint32_t flags);

static const HostFileOps kStdioOps = {FileClose, FileRead, NULL, FileSeek, FileTell,
                                      FileInfo, FileOpen, NULL, NULL};

static StdioFile *OpenPath(const char *path) {
    StdioFile *file = calloc(1, sizeof *file);
    if (file == NULL || strlen(path) >= sizeof file->path) {
        free(file);
        return NULL;
    }
    file->stream = fopen(path, "rb");
    if (file->stream == NULL) {
        free(file);
        return NULL;
    }
    file->base.ops = &kStdioOps;
    strcpy(file->path, path);
    return file;
}

/* Kind 1: name is a path. Kind 9: a bare name, found in the folder of the related file. */
static int32_t FileOpen(HostFile **newFile, uint32_t kind, const void *name, uint32_t flags) {
    char path[4096];
    (void)flags;
    if (kind == HOST_OPEN_PATH) {
        snprintf(path, sizeof path, "%s", (const char *)name);
    } else if (kind == HOST_OPEN_RELATED) {
        const HostRelatedName *related = name;
        const char *folder = ((StdioFile *)related->related)->path;
        const char *slash = strrchr(folder, '/');
        int folderLength = slash == NULL ? 0 : (int)(slash - folder + 1);
        snprintf(path, sizeof path, "%.*s%s", folderLength, folder, (const char *)related->name);
    } else {
        return 1;
    }
    StdioFile *file = OpenPath(path);
    if (file == NULL) return 1;
    *newFile = &file->base;
    return 0;
}

/* ---- Output routines ------------------------------------------------------------------ */

enum { kMaxColumns = VW_MAX_COLUMNS, kCurrencyDecimals = 2 };
/* Column type codes of RbColumn.typeCode (absolute value); other codes read as text. */
enum { kInteger = 1, kReal = 2, kDate = 4, kTime = 5, kCurrency = 6, kDouble = 7 };

typedef struct Printer {
    VwInstance *instance;
    int columnType[kMaxColumns];
    int column;        /* index of the next cell in the record */
    uint32_t lastBreak;
    int damaged;
} Printer;

static Printer *PrinterOf(VwUserWord word) { return (Printer *)word; }

static void StartCell(Printer *printer) {
    if (printer->column++ > 0) putchar('\t');
}

static void PutEscaped(const char *text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        switch (text[i]) {
            case '\t': fputs("\\t", stdout); break;
            case '\n': fputs("\\n", stdout); break;
            case '\\': fputs("\\\\", stdout); break;
            default: putchar(text[i]);
        }
    }
}

/* The shortest %g form that reads back to the same value. */
static void PutReal(double value, int maxDigits, int isFloat) {
    char text[40];
    for (int digits = 1; digits <= maxDigits; ++digits) {
        snprintf(text, sizeof text, "%.*g", digits, value);
        if (isFloat ? strtof(text, NULL) == (float)value : strtod(text, NULL) == value) break;
    }
    fputs(text, stdout);
}

/* Julian day number to a proleptic Gregorian YYYY-MM-DD (Fliegel and Van Flandern). */
static void PutDate(int32_t julianDay) {
    long l = (long)julianDay + 68569, n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    long i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    long j = 80 * l / 2447, day = l - 2447 * j / 80;
    l = j / 11;
    printf("%04ld-%02ld-%02ld", 100 * (n - 49) + i + l, j + 2 - 12 * l, day);
}

/* Packed decimal: head 54 + n (plus 128 when negative), then n digits two to a byte. The
 * file does not say where the decimal point goes: this host puts it before the last two. */
static void PutCurrency(const uint8_t packed[8]) {
    int negative = (packed[0] & 0x80) != 0, count = (packed[0] & 0x7F) - 54;
    char digits[24];
    int length = 0;
    for (int k = 0; k < count && k < 20; ++k) {
        int nibble = k < 14 ? (packed[1 + k / 2] >> (k % 2 == 0 ? 4 : 0)) & 0x0F : 0;
        digits[length++] = (char)('0' + nibble);
    }
    while (length <= kCurrencyDecimals) {
        memmove(digits + 1, digits, (size_t)length++);
        digits[0] = '0';
    }
    printf("%s%.*s.%.*s", negative ? "-" : "", length - kCurrencyDecimals, digits,
           kCurrencyDecimals, digits + length - kCurrencyDecimals);
}

static int32_t OnCell(const void *value, VwUserWord u1, VwUserWord u2) {
    Printer *printer = PrinterOf(u1);
    int type = printer->column < kMaxColumns ? printer->columnType[printer->column] : 0;
    int32_t integer;
    float real;
    double wide;
    (void)u2;
    StartCell(printer);
    if (value == NULL) {
        fputs("\\N", stdout);
        return 0;
    }
    switch (type) {
        case kInteger: memcpy(&integer, value, 4); printf("%d", integer); break;
        case kReal: memcpy(&real, value, 4); PutReal(real, 9, 1); break; /* little-endian host */
        case kDouble: memcpy(&wide, value, 8); PutReal(wide, 17, 0); break;
        case kDate: memcpy(&integer, value, 4); PutDate(integer); break;
        case kTime: memcpy(&integer, value, 4);
            printf("%02d:%02d:%02d", integer / 3600, integer / 60 % 60, integer % 60); break;
        case kCurrency: PutCurrency(value); break;
        default: fputs("?", stdout);
    }
    return 0;
}

static int32_t OnText(const char *text, uint32_t length, uint32_t more, VwUserWord u1,
                      VwUserWord u2) {
    (void)more, (void)u2;
    StartCell(PrinterOf(u1));
    if (text == NULL) fputs("\\N", stdout);
    else PutEscaped(text, length);
    return 0;
}

static int32_t OnTextMore(const char *text, uint32_t length, uint32_t more, VwUserWord u1,
                          VwUserWord u2) {
    (void)more, (void)u1, (void)u2;
    PutEscaped(text, length);
    return 0;
}

/* Names come blank-padded to 8 characters. */
static void PutName(const char *name) {
    size_t length = strlen(name);
    while (length > 0 && name[length - 1] == ' ') --length;
    PutEscaped(name, (uint32_t)length);
}

static int32_t OnSectionName(const char *name, VwUserWord u1, VwUserWord u2) {
    (void)u1, (void)u2;
    putchar('[');
    PutName(name);
    fputs("]\n", stdout);
    return 0;
}

static int32_t OnFieldDesc(const FieldDescRecord *field, VwUserWord u1, VwUserWord u2) {
    (void)u2;
    StartCell(PrinterOf(u1));
    PutName(field->name);
    return 0;
}

static int32_t OnFieldsEnd(VwUserWord u1, VwUserWord u2) {
    (void)u2;
    putchar('\n');
    PrinterOf(u1)->column = 0;
    return 0;
}

/* 0 after every break: go on. Break 5 ends a record; 3 and 2 end a table. */
static int32_t OnBreak(uint32_t code, uint32_t value, VwUserWord u1, VwUserWord u2) {
    Printer *printer = PrinterOf(u1);
    (void)value, (void)u2;
    if (code == SO_BREAK_RECORD) putchar('\n');
    printer->column = 0;
    printer->lastBreak = code;
    return 0;
}

static int32_t OnAbort(uint32_t code, VwUserWord u1, VwUserWord u2) {
    (void)u2;
    fprintf(stderr, "minimal_host: damaged record chain (abort %u); the table ends here\n", code);
    PrinterOf(u1)->damaged = 1;
    return 0;
}

/* ---- Driving the stream --------------------------------------------------------------- */

static void RegisterRoutines(VwInstance *instance, Printer *printer) {
    VwSetSoRtn(SO_SECTION_NAME_ID, (VwRoutine)OnSectionName, instance);
    VwSetSoRtn(SO_FIELD_DESC_ID, (VwRoutine)OnFieldDesc, instance);
    VwSetSoRtn(SO_FIELDS_END_ID, (VwRoutine)OnFieldsEnd, instance);
    VwSetSoRtn(SO_CELL_VALUE_ID, (VwRoutine)OnCell, instance);
    VwSetSoRtn(SO_TEXT_VALUE_ID, (VwRoutine)OnText, instance);
    VwSetSoRtn(SO_TEXT_MORE_ID, (VwRoutine)OnTextMore, instance);
    VwSetSoRtn(SO_BREAK_ID, (VwRoutine)OnBreak, instance);
    VwSetSoRtn(SO_ABORT_ID, (VwRoutine)OnAbort, instance);
    VwSetUser((VwUserWord)printer, 0, instance);
}

/* The column types of the section just started, from the section block. */
static void NoteColumnTypes(Printer *printer) {
    static VwSectionData section;
    VwGetSectionData(&section, printer->instance);
    for (int i = 0; i < kMaxColumns; ++i)
        printer->columnType[i] = i < section.columnCount ? abs(section.columns[i].typeCode) : 0;
}

static void PrintTables(VwReader *reader, Printer *printer) {
    do {
        VwStreamSection(reader, printer->instance);
        NoteColumnTypes(printer);
        VwStreamRead(reader, printer->instance); /* returns at the table's end: we never stop */
    } while (printer->lastBreak == SO_BREAK_SECTION_NEXT);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: minimal_host PATH/NAME2.RBF\n");
        return 2;
    }
    uint32_t bufferKilobytes = 64;
    UTSetGlobalOption(UT_OPTION_READER_BUFFER_KB, &bufferKilobytes, sizeof bufferKilobytes);

    StdioFile *data = OpenPath(argv[1]);
    VwInstance *instance = VwAllocProc();
    if (data == NULL || instance == NULL) {
        fprintf(stderr, "minimal_host: %s: cannot open\n", argv[1]);
        return 3;
    }
    Printer printer = {.instance = instance};
    VwReader *reader = NULL;
    VwLocalUp(&data->base, &reader, instance); /* resets the routines: register after it */
    RegisterRoutines(instance, &printer);

    OpenInfoRecord info;
    /* A null reader (no memory) answers 12. */
    int32_t opened = VwStreamOpen(reader, VW_FILE_TYPE_RBASE_5000, argv[1], &info, instance);
    if (opened == VW_OPEN_OK) {
        PrintTables(reader, &printer);
        VwStreamClose(reader, instance);
    } else {
        fprintf(stderr, "minimal_host: %s: %s\n", argv[1],
                opened == VW_OPEN_NO_SCHEMA ? "the schema file (NAME1) cannot be opened"
                                            : "not a readable RBase 5000 database");
    }
    HostFile *returned = &data->base;
    if (reader != NULL) VwLocalDown(reader, &returned);
    returned->ops->close(returned);
    VwFreeProc(instance);
    if (opened != VW_OPEN_OK) return 3;
    return printer.damaged ? 1 : 0;
}
