// The stream driver: one instance over one memory data file, and the loop that reads a
// database to its end.
#include "stream.h"

#include <gtest/gtest.h>

#include "io/reader.h"

namespace rbtest {
namespace {

// More reads than this within one ReadAll means the stream is not getting anywhere.
constexpr int kMaxReads = 1000000;

}  // namespace

// Failures here are reported but do not throw. Without an instance the rest is skipped, and the
// destructor then has nothing to undo.
Stream::Stream(MemoryFileSystem &files, std::string dataPath, StreamOptions options)
    : dataPath_(std::move(dataPath)), options_(options) {
    instance_ = VwAllocProc();
    if (instance_ == nullptr) {
        ADD_FAILURE() << "VwAllocProc gave no instance";
        return;
    }
    dataFile_ = &files.Open(dataPath_);
    VwLocalUp(dataFile_->host(), &reader_, instance_);
    localUp_ = true;
    if (options_.readerCapacity != 0 && reader_ != nullptr) {
        // The first reader is freed before the pointer is overwritten, or it would leak. The new
        // one reads the same host file.
        rbfilter::ReaderFree(reader_);
        reader_ = rbfilter::ReaderCreateWithCapacity(dataFile_->host(), options_.readerCapacity);
        EXPECT_NE(reader_, nullptr) << "no reader of " << options_.readerCapacity << " bytes";
    }
    // Comes last because VwLocalUp resets the routines.
    if (options_.attachHost) host_.Attach(instance_);
}

// Undoes the steps in reverse: the stream, then the reader, then the instance that both calls
// need. Steps already done through Close or LocalDown are skipped.
Stream::~Stream() {
    if (instance_ == nullptr) return;
    if (open_) VwStreamClose(reader_, instance_);
    if (localUp_ && reader_ != nullptr) {
        HostFile *file = nullptr;
        VwLocalDown(reader_, &file);
    }
    VwFreeProc(instance_);
}

int32_t Stream::Open() { return OpenAs(options_.fileType, dataPath_.c_str()); }

int32_t Stream::OpenAs(uint16_t fileType, const char *name) {
    const int32_t result = VwStreamOpen(reader_, fileType, name, &openInfo_, instance_);
    // Only a successful open is closed by the destructor.
    open_ = result == VW_OPEN_OK;
    return result;
}

int32_t Stream::Section() { return VwStreamSection(reader_, instance_); }

int32_t Stream::Read() { return VwStreamRead(reader_, instance_); }

int32_t Stream::ReadRecord(uint32_t recordPosition) {
    return VwStreamReadRecord(reader_, recordPosition, instance_);
}

int32_t Stream::Close() {
    EXPECT_TRUE(open_) << "VwStreamClose of a stream that is not open";
    // Cleared before the call so the destructor does not close a second time.
    open_ = false;
    return VwStreamClose(reader_, instance_);
}

// Gives null when there is no reader left to take down. The instance stays until the destructor
// frees it.
HostFile *Stream::LocalDown() {
    HostFile *file = nullptr;
    if (localUp_ && reader_ != nullptr) VwLocalDown(reader_, &file);
    localUp_ = false;
    reader_ = nullptr;
    return file;
}

// Break 3 sends the loop back to Section, break 2 ends it. The log also holds events from before
// this call, unless the host was cleared.
std::vector<std::string> Stream::ReadAll() {
    if (!open_) {
        ADD_FAILURE() << "ReadAll on a stream that is not open";
        return host_.Events();
    }
    // The caller's setting is saved here and put back at the end.
    const bool stopped = host_.StopsAtSectionEnd();
    host_.StopAtSectionEnd(true);
    bool inSection = false;
    bool finished = false;
    for (int reads = 0; reads < kMaxReads && !finished && !host_.Overflowed(); ++reads) {
        if (!inSection) {
            Section();
            inSection = true;
        }
        // A read that leaves the log no longer than before made no progress, and repeating it
        // could go on until kMaxReads.
        const size_t before = host_.Events().size();
        Read();
        if (host_.Events().size() == before) {
            ADD_FAILURE() << "VwStreamRead made no host call";
            break;
        }
        const uint32_t code = host_.LastBreakCode();
        finished = code == SO_BREAK_SECTION_LAST;
        if (code == SO_BREAK_SECTION_NEXT) inSection = false;
    }
    // Also fails when the loop ended through the read limit, an overflow or a read without
    // progress.
    EXPECT_TRUE(finished) << "the stream did not reach break 2";
    host_.StopAtSectionEnd(stopped);
    return host_.Events();
}

}  // namespace rbtest
