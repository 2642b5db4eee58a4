// The instance block and the host's registrations: VwAllocProc, VwFreeProc, VwSetUser,
// VwSetSoRtn, and the routine reset of VwLocalUp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "allocation_counter.h"
#include "filter.h"
#include "host/output.h"
#include "state/instance.h"
#include "instance_fixture.h"
#include "memory_file.h"
#include "recording_host.h"

namespace {

using rbtest::AllocationCounter;
using rbtest::RecordingHost;
using testing::ElementsAre;

// Stands for "nothing registered": VwLocalUp puts it in every entry and a null registration turns
// into it. The tests compare its address.
const VwRoutine kDummy = reinterpret_cast<VwRoutine>(&SODummy);

// A routine address that is only stored, never called.
VwRoutine FakeRoutine(uintptr_t n) { return reinterpret_cast<VwRoutine>(0x100000 + n * 16); }

// An instance after VwLocalUp over a small memory file, released at the end.
class InstanceTest : public InstanceFixture {
protected:
    // The tests here never look at these three bytes; the file only gives VwLocalUp something to
    // wrap.
    InstanceTest() : InstanceFixture("DATA2.RBF", {1, 2, 3}) {}
    // Sets reader_, which tells the fixture's TearDown to give the reader back through
    // VwLocalDown. Tests that skip this call leave it null, and TearDown then only frees the
    // instance.
    void LocalUp() {
        VwLocalUp(file_->host(), &reader_, instance_);
        ASSERT_NE(reader_, nullptr);
    }
    // Returns a copy, so a list taken before a call stays as it was while the instance's own table
    // changes.
    std::vector<VwRoutine> Routines() const {
        const auto &routines = instance_->output.routines;
        return std::vector<VwRoutine>(std::begin(routines), std::end(routines));
    }
};

TEST_F(InstanceTest, AllocProcGivesZeroedBlockNamingItself) {
    EXPECT_EQ(instance_->selfPointer, instance_);
    // Only the bytes in front of selfPointer are compared, as that field itself must hold the
    // block's address.
    const size_t zeroed = offsetof(VwInstance, selfPointer);
    const std::vector<unsigned char> zeros(zeroed, 0);
    EXPECT_EQ(std::memcmp(instance_, zeros.data(), zeroed), 0);
    for (VwRoutine routine : Routines()) ASSERT_EQ(routine, nullptr);
}

TEST_F(InstanceTest, LocalUpSetsEveryRoutineToDummyAndKeepsUserWords) {
    // Set before VwLocalUp on purpose, to show that the reset of the routines leaves the user
    // words alone.
    VwSetUser(7, 8, instance_);
    LocalUp();
    for (VwRoutine routine : Routines()) ASSERT_EQ(routine, kDummy);
    EXPECT_EQ(instance_->output.userWord1, 7u);
    EXPECT_EQ(instance_->output.userWord2, 8u);
}

TEST_F(InstanceTest, RegistrationsBeforeLocalUpAreLost) {
    RecordingHost host;
    host.Attach(instance_);
    LocalUp();
    rbfilter::SoSectionKind(instance_->output, SO_SECTION_KIND_DATABASE);
    EXPECT_THAT(host.Events(), ElementsAre());

    // The second registration must be heard, which shows that the empty list above came from the
    // reset and not from a recorder that hears nothing.
    host.Attach(instance_);
    rbfilter::SoSectionKind(instance_->output, SO_SECTION_KIND_DATABASE);
    EXPECT_THAT(host.Events(), ElementsAre("kind 2"));
}

// Every registrable ID has its own entry, in ID order without 119 and 120.
TEST_F(InstanceTest, EachRegistrableIdHasItsOwnEntry) {
    LocalUp();
    std::vector<VwRoutine> expected;
    for (int id = SO_ROUTINE_ID_MIN; id <= SO_ROUTINE_ID_MAX; ++id) {
        VwSetSoRtn(static_cast<int16_t>(id), FakeRoutine(static_cast<uintptr_t>(id)), instance_);
        // IDs 119 and 120 are registered too but must leave no trace, so the entry of 121 directly
        // follows that of 118. Each address depends on its ID, 118 giving 0x100000 + 118 * 16 =
        // 0x100760, so two IDs sharing an entry or a swapped order would show in the comparison.
        if (id != 119 && id != 120) expected.push_back(FakeRoutine(static_cast<uintptr_t>(id)));
    }
    EXPECT_EQ(Routines(), expected);
}

// Takes WithParamInterface and not TestWithParam, which is itself a testing::Test and would give
// the class a second Test base.
class RejectedIdTest : public InstanceTest, public testing::WithParamInterface<int16_t> {};

TEST_P(RejectedIdTest, ChangesNothing) {
    LocalUp();
    // After VwLocalUp every entry is the dummy, so the fake address would stand out wherever it
    // was stored.
    const std::vector<VwRoutine> before = Routines();
    VwSetSoRtn(GetParam(), FakeRoutine(1), instance_);
    EXPECT_EQ(Routines(), before);
}

// 119 and 120 lie between registrable IDs, and -32768 and 32767 are the ends of int16_t. -149
// would turn into a positive ID if the sign were dropped.
INSTANTIATE_TEST_SUITE_P(Ids, RejectedIdTest,
                         testing::Values(int16_t{0}, int16_t{150}, int16_t{-1}, int16_t{119},
                                         int16_t{120}, int16_t{-32768}, int16_t{32767},
                                         int16_t{-149}));

TEST_F(InstanceTest, NullRoutineBecomesDummyAndLaterRegistrationReplaces) {
    LocalUp();
    RecordingHost host;
    // Registers real routines first, so that the null has something to replace; on a fresh table
    // the dummy would be there anyway.
    host.Attach(instance_);
    VwSetSoRtn(SO_SECTION_KIND_ID, nullptr, instance_);
    EXPECT_EQ(instance_->output.routines[rbfilter::RoutineSlot(SO_SECTION_KIND_ID)], kDummy);
    rbfilter::SoSectionKind(instance_->output, SO_SECTION_KIND_DATABASE);
    EXPECT_THAT(host.Events(), ElementsAre());

    host.AttachOne(instance_, SO_SECTION_KIND_ID);
    rbfilter::SoSectionKind(instance_->output, SO_SECTION_KIND_DATABASE);
    EXPECT_THAT(host.Events(), ElementsAre("kind 2"));
}

// Every routine the filter calls gets its own arguments, then the two user words in order.
TEST_F(InstanceTest, EveryRoutineGetsTheUserWordsInOrder) {
    LocalUp();
    RecordingHost host;
    host.Attach(instance_);
    const rbfilter::HostOutput &out = instance_->output;
    // Value-initialised, so the members not set below are zero and appear as s=0 f=0 p=0 in the
    // recorded event.
    FieldDescRecord field{};
    field.size = sizeof field;
    std::strcpy(field.name, "NAME");
    field.displayWidth = 8;
    field.valueKind = 12;
    field.fieldClass = 1;
    const char piece[] = "abc";
    rbfilter::SoSectionKind(out, SO_SECTION_KIND_DATABASE);
    rbfilter::SoSectionName(out, "CUSTOMER");
    rbfilter::SoFieldsBegin(out);
    rbfilter::SoFieldDesc(out, &field);
    rbfilter::SoFieldsEnd(out);
    rbfilter::SoSectionOption(out, SO_SECTION_OPTION_CODE, SO_SECTION_OPTION_VALUE);
    // The array holds four bytes with its terminator; the count of 3 keeps the terminator out of
    // the text.
    rbfilter::SoTextValue(out, piece, 3, 1);
    rbfilter::SoTextMore(out, "x", 1, 0);
    rbfilter::SoCellValue(out, nullptr);
    rbfilter::SoAbort(out, SO_ABORT_DAMAGED_CHAIN);
    // SoBreak hands back the host's answer, which the record loop takes as a stop request when it
    // is not 0.
    EXPECT_EQ(rbfilter::SoBreak(out, SO_BREAK_RECORD, 1234), 0);
    // ElementsAre also checks the order, so the events must come exactly as the calls above were
    // made.
    EXPECT_THAT(host.Events(),
                ElementsAre("kind 2", "name CUSTOMER", "fields{",
                            "field NAME w=8 k=12 s=0 f=0 p=0 c=1", "}fields",
                            "option 84 260455", "text \"abc\" 3 1", "more \"x\" 1 0",
                            "cell null", "abort 9", "break 5 1234"));
    EXPECT_EQ(host.UserWordMismatches(), 0);
}

TEST_F(InstanceTest, SetUserWordsReachTheRoutines) {
    LocalUp();
    RecordingHost host;
    host.Attach(instance_);
    // Must follow Attach: the recorder then meets words other than those it expects, and the
    // single call below counts as one mismatch. This also shows that the count of 0 in the test
    // above can fail.
    VwSetUser(1, 2, instance_);
    rbfilter::SoAbort(instance_->output, SO_ABORT_DAMAGED_CHAIN);
    EXPECT_EQ(host.UserWordMismatches(), 1);
}

TEST(AllocProc, NullWhenTheHeapRefuses) {
    AllocationCounter counter;
    counter.FailAllocation(1);
    VwInstance *instance = VwAllocProc();
    counter.Stop();
    EXPECT_EQ(instance, nullptr);
}

TEST(FreeProc, ReleasesTheBlockItsSelfPointerNames) {
    VwInstance *instance = VwAllocProc();
    ASSERT_NE(instance, nullptr);
    // Created after VwAllocProc, so the block's allocation is not counted.
    AllocationCounter counter;
    VwFreeProc(instance);
    counter.Stop();
    EXPECT_EQ(counter.Calls().releases, 1u);
    // Total equal to the releases means that VwFreeProc made no other heap call, such as an
    // allocation.
    EXPECT_EQ(counter.Calls().Total(), 1u);
}

// A stream left open when the instance goes: its delivered-position set goes with the block.
TEST(FreeProc, ReleasesTheDeliveredSetOfAStreamLeftOpen) {
    VwInstance *instance = VwAllocProc();
    ASSERT_NE(instance, nullptr);
    // Put in by hand, as no stream is opened here. VwFreeProc then has two blocks to release, the
    // set and the instance.
    instance->delivered = rbfilter::CreateDeliveredSet();
    ASSERT_NE(instance->delivered, nullptr);
    AllocationCounter counter;
    VwFreeProc(instance);
    counter.Stop();
    EXPECT_EQ(counter.Calls().releases, 2u);
    EXPECT_EQ(counter.Calls().Total(), 2u);
}

// With a null selfPointer the block stays: it can still be written and released.
TEST(FreeProc, DoesNothingWhenSelfPointerIsNull) {
    VwInstance *instance = VwAllocProc();
    ASSERT_NE(instance, nullptr);
    instance->selfPointer = nullptr;
    {
        AllocationCounter counter;
        VwFreeProc(instance);
        counter.Stop();
        EXPECT_EQ(counter.Calls().Total(), 0u);
    }
    // Without this the call below would again do nothing and the block would leak.
    instance->selfPointer = instance;
    VwFreeProc(instance);
}

}  // namespace
