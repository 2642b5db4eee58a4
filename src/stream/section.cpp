// VwStreamSection's work: kind, name, one field description per column, the section option,
// then the search for the first live record.
#include "stream/section.h"

#include "host/output.h"
#include "io/reader.h"
#include "stream/columns.h"
#include "stream/field_desc.h"
#include "stream/record_chain.h"

namespace rbfilter {

namespace {

// Sending the descriptions reads nothing; the reader is put back where it stood, as the
// record loop takes its first position from it.
void SendFieldDescriptions(VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    const uint32_t position = ReaderTell(stream.dataReader);
    SoFieldsBegin(instance.output);
    const int count = UsableColumnCount(stream.section);
    for (int i = 0; i < count; ++i) {
        const FieldDescRecord field = DescribeColumn(stream.section.columns[i], stream);
        SoFieldDesc(instance.output, &field);
    }
    SoFieldsEnd(instance.output);
    ReaderSeek(stream.dataReader, position);
}

}  // namespace

int32_t StartSection(VwReader *reader, VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    stream.dataReader = reader;
    // A name put back by the host may lack its zero byte; the host reads up to it.
    stream.save.tableName[sizeof stream.save.tableName - 1] = '\0';
    SoSectionKind(instance.output, SO_SECTION_KIND_DATABASE);
    SoSectionName(instance.output, stream.save.tableName);
    SendFieldDescriptions(instance);
    SoSectionOption(instance.output, SO_SECTION_OPTION_CODE, SO_SECTION_OPTION_VALUE);
    // A section start ends the repeat of break 3, not that of break 2: no table is left.
    if (stream.repeatBreak == SO_BREAK_SECTION_NEXT) stream.repeatBreak = 0;
    StartWalk(instance);
    FindFirstLiveRecord(instance);
    return 0;
}

}  // namespace rbfilter
