// Fixture databases for the catalog tests and the schema stream they are read through.
#include "schema_stream.h"

#include <gtest/gtest.h>

#include "catalog/schema_header.h"
#include "io/reader.h"

namespace cattest {

// Builds an in-memory schema file, from stored bytes or from a callback that answers per position,
// and puts a schema reader on it for the catalog code. The callback made here looks up the current
// file system when the trigger byte is read, not when it is created, because it is passed in
// before that file system exists.
rbtest::ByteAt SeeksFailAfterReading(std::vector<uint8_t> schema, uint64_t trigger) {
    return [schema = std::move(schema), trigger](uint64_t position) {
        if (position == trigger) {
            rbtest::Faults &faults = rbtest::MemoryFileSystem::Current()->FaultsOf(kSchemaPath);
            faults.seeks = rbtest::Failing::Every();
        }
        return schema[position];
    };
}

SchemaStream::SchemaStream(std::vector<uint8_t> schema) {
    files_.Add(kSchemaPath, std::move(schema));
    Wrap();
}

SchemaStream::SchemaStream(uint64_t size, rbtest::ByteAt byteAt) {
    files_.AddVirtual(kSchemaPath, size, std::move(byteAt));
    Wrap();
}

void SchemaStream::Wrap() {
    data_ = std::make_unique<rbfilter::VwStreamData>();
    data_->schemaReader = rbfilter::ReaderCreate(files_.Open(kSchemaPath).host());
    ASSERT_NE(data_->schemaReader, nullptr);
}

SchemaStream::~SchemaStream() {
    // A failed assertion in Wrap returns only from Wrap, so the reader can still be null here.
    if (data_->schemaReader != nullptr) rbfilter::ReaderFree(data_->schemaReader);
}

int16_t SchemaStream::ReadHeaderAndClearLog() {
    const int16_t result = rbfilter::ReadSchemaHeader(*data_);
    files_.ClearLog();
    return result;
}

std::string SeekEntry(uint64_t position) {
    return std::string("seek(") + kSchemaPath + "," + std::to_string(position) + ")=0";
}

}  // namespace cattest
