// fuzz_database: one input is a whole database and the host that reads it (the layout is in
// database_input.h). The database is opened, every section started and every record
// streamed to break 2, with stop requests answered from the input and resumed.
#include <cstddef>
#include <cstdint>

#include "database_input.h"
#include "fuzz_session.h"
#include "memory_host.h"

namespace {

// Sections are cheap, but a catalog may hold 65535 of them.
constexpr uint64_t kMaxSections = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const rbfuzz::DatabaseInput input = rbfuzz::ParseDatabaseInput(data, size);
    rbtest::Faults faults;
    faults.maxReadBytes = input.maxReadBytes;
    if ((input.flags & rbfuzz::kDatabaseFlagPositions32) != 0) faults.Use32BitPositions();
    faults.failPathOpen = (input.flags & rbfuzz::kDatabaseFlagRelatedOpen) != 0;
    if ((input.flags & rbfuzz::kDatabaseFlagWideNames) != 0)
        faults.nameWidth = HOST_NAME_WIDTH_16BIT;

    rbtest::MemoryHost files(input.data, input.dataSize, input.schema, input.schemaSize,
                             rbfuzz::kSchemaName, faults);
    const bool counting = (input.flags & rbfuzz::kDatabaseFlagNoCells) != 0;
    rbfuzz::FuzzSession session(files, input.readerCapacity(),
                                counting ? rbfuzz::kAllRoutines ^ rbfuzz::kCellRoutines
                                         : rbfuzz::kAllRoutines);
    session.host().AnswerBreaks(input.breakAnswers);
    const uint16_t type = (input.flags & rbfuzz::kDatabaseFlagType1210) != 0
                              ? VW_FILE_TYPE_RBASE
                              : VW_FILE_TYPE_RBASE_5000;
    if (session.Open(type) == VW_OPEN_OK) session.ReadAll(kMaxSections);
    return 0;
}
