// The state an open leaves for the catalog steps: a schema file built by rbmake, opened from a
// memory file system and wrapped in a schema reader over cleared stream data. Catalog tests
// call ReadSchemaHeader and SelectTable on it and count the host calls it logs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/stream_data.h"
#include "databases.h"
#include "memory_file.h"
#include "rbmake.h"

namespace cattest {

using rbtest::kSchemaPath;

// Names a parameterized case after its `name` field.
struct CaseName {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param> &param) const {
        return param.param.name;
    }
};

// The bytes of `schema` as a file whose seeks fail from the moment the byte at `trigger`
// has been read: the seek that follows a chosen block read fails.
rbtest::ByteAt SeeksFailAfterReading(std::vector<uint8_t> schema, uint64_t trigger);

class SchemaStream {
public:
    explicit SchemaStream(std::vector<uint8_t> schema);
    // A virtual schema file of `size` bytes.
    SchemaStream(uint64_t size, rbtest::ByteAt byteAt);
    ~SchemaStream();
    SchemaStream(const SchemaStream &) = delete;
    SchemaStream &operator=(const SchemaStream &) = delete;

    rbfilter::VwStreamData &data() { return *data_; }
    rbtest::MemoryFileSystem &files() { return files_; }
    rbtest::Faults &faults() { return files_.FaultsOf(kSchemaPath); }
    // The host calls logged on the schema file since the last ClearLog.
    std::vector<std::string> Log() const { return files_.LogOn(kSchemaPath); }
    std::vector<std::string> Seeks() const { return files_.LogOf("seek"); }
    size_t Reads() const { return files_.Count("read"); }
    void ClearLog() { files_.ClearLog(); }

    // ReadSchemaHeader, then a cleared log, so that a test sees the catalog walk alone.
    int16_t ReadHeaderAndClearLog();

private:
    void Wrap();

    rbtest::MemoryFileSystem files_;
    std::unique_ptr<rbfilter::VwStreamData> data_;
};

// "seek(SHOP1.RBF,<position>)=0", as the memory file logs a successful seek.
std::string SeekEntry(uint64_t position);

}  // namespace cattest
