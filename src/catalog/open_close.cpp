// VwStreamOpen's work: checks the file type and name, reports the type, makes the stream's
// delivered-position set, derives and opens the schema file (by path, then beside the data
// file), reads its header and selects the first user table. Every failure releases what the
// call took; VwStreamClose releases the rest.
#include "catalog/open_close.h"

#include <cstring>

#include "catalog/schema_header.h"
#include "catalog/select_table.h"
#include "host/heap.h"
#include "host/host_file.h"
#include "state/instance.h"
#include "io/reader.h"

namespace rbfilter {

namespace {

struct FileType {
    uint16_t id;
    char displayName[33];
};

constexpr FileType kFileTypes[] = {
    {VW_FILE_TYPE_RBASE, "RBase "},
    {VW_FILE_TYPE_RBASE_5000, "RBase 5000"},
};

const FileType *FindFileType(uint16_t id) {
    for (const FileType &type : kFileTypes)
        if (type.id == id) return &type;
    return nullptr;
}

// The host may pass a buffer of only 27 bytes: the first 8 and the display name are written.
void FillOpenInfo(OpenInfoRecord *info, const FileType &type) {
    info->word0 = 122;
    info->word1 = 0x10100;
    std::memcpy(info->typeName, type.displayName, std::strlen(type.displayName) + 1);
}

size_t BoundedLength(const char *name, size_t limit) {
    size_t length = 0;
    while (length < limit && name[length] != '\0') ++length;
    return length;
}

// Copies the name into fileName. A name too long for the field is shortened to its bare name,
// which is then opened beside the data file only. False when even the bare name does not fit.
bool TakeFileName(VwStreamData &stream, const char *name, bool &bareOnly) {
    if (name == nullptr) return false;
    const size_t room = sizeof stream.fileName - 1;
    const char *source = name;
    bareOnly = BoundedLength(name, room + 1) > room;
    if (bareOnly) {
        source = BareName(name);
        if (BoundedLength(source, room + 1) > room) return false;
    }
    const size_t length = BoundedLength(source, room);
    std::memcpy(stream.fileName, source, length);
    stream.fileName[length] = '\0';
    return true;
}

// Opens the schema file beside the data file, by its bare name in the width the host wants.
int32_t OpenRelated(HostFile *dataFile, const char *fileName, HostFile **schemaFile) {
    const char *bare = BareName(fileName);
    uint32_t width = 0;
    if (HostInfo(dataFile, HOST_INFO_NAME_WIDTH, &width) != 0) return -1;
    HostRelatedName related{dataFile, bare};
    uint16_t *wide = nullptr;
    if (width == HOST_NAME_WIDTH_16BIT) {
        wide = static_cast<uint16_t *>(HeapAllocZeroed((std::strlen(bare) + 1) * sizeof(uint16_t)));
        if (wide == nullptr) return -1;
        UTwsstrcpy(wide, bare);
        related.name = wide;
    }
    const int32_t result = HostOpen(dataFile, schemaFile, HOST_OPEN_RELATED, &related);
    if (wide != nullptr) HeapRelease(wide);
    return result;
}

bool OpenSchemaFile(HostFile *dataFile, const char *fileName, bool bareOnly,
                    HostFile **schemaFile) {
    if (!bareOnly && HostOpen(dataFile, schemaFile, HOST_OPEN_PATH, fileName) == 0) return true;
    return OpenRelated(dataFile, fileName, schemaFile) == 0;
}

void ReleaseSchema(VwStreamData &stream) {
    HostClose(ReaderFree(stream.schemaReader));
    stream.schemaReader = nullptr;
}

// The set is made once per stream, before records stream; an instance opened again without
// a close keeps the one it has, cleared.
bool TakeDeliveredSet(VwInstance &instance) {
    if (instance.delivered == nullptr) instance.delivered = CreateDeliveredSet();
    else ClearDelivered(*instance.delivered);
    return instance.delivered != nullptr;
}

void DropDeliveredSet(VwInstance &instance) {
    ReleaseDeliveredSet(instance.delivered);
    instance.delivered = nullptr;
}

// A refused open keeps nothing it took.
int32_t Refuse(VwInstance &instance, int32_t result) {
    DropDeliveredSet(instance);
    return result;
}

}  // namespace

int SiblingDigitPos(int length) {
    if (length <= 0) return -1;
    return length >= 5 ? length - 5 : 0;
}

const char *BareName(const char *name) {
    const char *bare = name;
    for (const char *c = name; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') bare = c + 1;
    return bare;
}

int32_t OpenDatabase(VwReader *reader, uint16_t fileType, const char *name, OpenInfoRecord *info,
                     VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    std::memset(&stream, 0, sizeof stream);
    const FileType *type = FindFileType(fileType);
    if (type == nullptr) return VW_OPEN_UNREADABLE;
    FillOpenInfo(info, *type);
    stream.dataReader = reader;
    // No reader (the heap refused it at VwLocalUp) leaves nothing to open the schema through.
    if (reader == nullptr) return VW_OPEN_NO_SCHEMA;

    bool bareOnly = false;
    if (!TakeFileName(stream, name, bareOnly)) return VW_OPEN_UNREADABLE;
    const int digit = SiblingDigitPos(static_cast<int>(std::strlen(stream.fileName)));
    if (digit < 0 || stream.fileName[digit] != '2') return VW_OPEN_UNREADABLE;
    stream.fileName[digit] = '1';

    if (!TakeDeliveredSet(instance)) return VW_OPEN_NO_SCHEMA;
    HostFile *schemaFile = nullptr;
    if (!OpenSchemaFile(reader->file, stream.fileName, bareOnly, &schemaFile))
        return Refuse(instance, VW_OPEN_NO_SCHEMA);
    stream.schemaReader = ReaderCreate(schemaFile);
    if (stream.schemaReader == nullptr) {
        HostClose(schemaFile);
        return Refuse(instance, VW_OPEN_NO_SCHEMA);
    }
    if (ReadSchemaHeader(stream) != 0 || SelectTable(stream) != Selection::Loaded) {
        ReleaseSchema(stream);
        return Refuse(instance, VW_OPEN_UNREADABLE);
    }
    return VW_OPEN_OK;
}

int32_t CloseDatabase(VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    DropDeliveredSet(instance);
    if (stream.schemaReader == nullptr) return 0;
    const int32_t result = HostClose(ReaderFree(stream.schemaReader));
    stream.schemaReader = nullptr;
    return result;
}

}  // namespace rbfilter
