// VwLocalUp and VwLocalDown, which wrap the host's data file in the data reader and give it
// back, and VwStreamTell on a fresh reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "global_option.h"
#include "state/instance.h"
#include "io/reader.h"
#include "instance_fixture.h"
#include "memory_file.h"

namespace {

using testing::ElementsAre;

class LocalUpTest : public InstanceFixture {
protected:
    LocalUpTest() : InstanceFixture("SHOP2.RBF", {10, 20, 30, 40, 50}) {}
};

TEST_F(LocalUpTest, LocalDownGivesBackTheSameFileStillOpen) {
    VwLocalUp(file_->host(), &reader_, instance_);
    ASSERT_NE(reader_, nullptr);
    HostFile *returned = nullptr;
    VwLocalDown(reader_, &returned);
    reader_ = nullptr;
    EXPECT_EQ(returned, file_->host());
    EXPECT_TRUE(file_->isOpen());
    EXPECT_EQ(files_.OpenCount(), 1);
    EXPECT_THAT(files_.Log(), ElementsAre());
}

TEST_F(LocalUpTest, DataReaderTakesItsBufferSizeFromOption112) {
    rbtest::ScopedBufferKilobytes eight(8);
    VwLocalUp(file_->host(), &reader_, instance_);
    ASSERT_NE(reader_, nullptr);
    EXPECT_EQ(reader_->capacity, 8192u);
    EXPECT_EQ(reader_->file, file_->host());
}

TEST_F(LocalUpTest, StreamTellIsZeroRightAfterLocalUpWhereverTheHostStands) {
    file_->MoveTo(3);
    VwLocalUp(file_->host(), &reader_, instance_);
    ASSERT_NE(reader_, nullptr);
    uint32_t position = 99;
    EXPECT_EQ(VwStreamTell(reader_, &position), 0);
    EXPECT_EQ(position, 0u);
    EXPECT_THAT(files_.Log(), ElementsAre());

    EXPECT_EQ(rbfilter::ReaderGetByte(reader_), 10);
    EXPECT_EQ(rbfilter::ReaderGetByte(reader_), 20);
    EXPECT_EQ(VwStreamTell(reader_, &position), 0);
    EXPECT_EQ(position, 2u);
}

// No memory for the reader or its buffer: a null reader, and the routines are reset all
// the same.
TEST_F(LocalUpTest, HeapRefusalGivesNullReaderAndStillResetsRoutines) {
    for (uint64_t failing : {1u, 2u}) {
        VwReader *reader = reinterpret_cast<VwReader *>(this);
        rbtest::AllocationCounter counter;
        counter.FailAllocation(failing);
        VwLocalUp(file_->host(), &reader, instance_);
        counter.Stop();
        EXPECT_EQ(reader, nullptr) << "allocation " << failing;
        for (VwRoutine routine : instance_->output.routines)
            ASSERT_EQ(routine, reinterpret_cast<VwRoutine>(&SODummy));
    }
}

// A host that got a null reader and opens anyway is told that memory ran out, with nothing
// opened.
TEST_F(LocalUpTest, OpenWithTheNullReaderOfAHeapRefusalAnswers12) {
    OpenInfoRecord info{};
    EXPECT_EQ(VwStreamOpen(nullptr, VW_FILE_TYPE_RBASE_5000, "SHOP2.RBF", &info, instance_),
              VW_OPEN_NO_SCHEMA);
    EXPECT_EQ(files_.OpenCount(), 1);  // the host's own data file only
}

}  // namespace
