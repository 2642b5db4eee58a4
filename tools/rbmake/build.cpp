// Build: the data file first (it decides where each chain starts), then the schema file that
// points into it, then the raw patches over both; WriteFiles puts the pair on disk.
#include <algorithm>

#include "codepage.h"
#include "data_writer.h"
#include "files.h"
#include "rbmake.h"
#include "schema_writer.h"

namespace rbmake {

namespace {

void ApplyPatches(const std::vector<Patch> &patches, BuiltDatabase &built) {
    for (const Patch &patch : patches) {
        Bytes &file = patch.file == FileKind::Schema ? built.schema : built.data;
        const size_t end = size_t{patch.offset} + patch.bytes.size();
        if (file.size() < end) file.resize(end, 0);
        std::copy(patch.bytes.begin(), patch.bytes.end(), file.begin() + patch.offset);
    }
}

}  // namespace

BuiltDatabase Build(const Database &database) {
    BuiltDatabase built;
    built.name = FileStem(database.name);
    TextCodec codec(database.settings.encoding, "settings.encoding");
    built.data = WriteDataFile(database, codec, built.layout);
    built.schema = WriteSchemaFile(database, codec, built.layout);
    ApplyPatches(database.patches, built);
    return built;
}

void WriteFiles(const BuiltDatabase &built, const std::filesystem::path &dir) {
    MakeDirectory(dir);
    WriteWholeFile(dir / SchemaFileName(built.name), built.schema);
    WriteWholeFile(dir / DataFileName(built.name), built.data);
}

}  // namespace rbmake
