// A fresh instance over one small data file in memory; whatever VwLocalUp wrapped is given
// back and the instance released when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter.h"
#include "memory_file.h"

class InstanceFixture : public testing::Test {
protected:
    InstanceFixture(std::string dataName, std::vector<uint8_t> dataBytes)
        : dataName_(std::move(dataName)), dataBytes_(std::move(dataBytes)) {}

    void SetUp() override {
        files_.Add(dataName_, dataBytes_, "data");
        file_ = &files_.Open(dataName_);
        instance_ = VwAllocProc();
        ASSERT_NE(instance_, nullptr);
    }
    void TearDown() override {
        if (reader_ != nullptr) {
            HostFile *file = nullptr;
            VwLocalDown(reader_, &file);
        }
        VwFreeProc(instance_);
    }

    std::string dataName_;
    std::vector<uint8_t> dataBytes_;
    rbtest::MemoryFileSystem files_;
    rbtest::MemoryFile *file_ = nullptr;
    VwInstance *instance_ = nullptr;
    VwReader *reader_ = nullptr;
};
