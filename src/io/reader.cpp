// The reader's out-of-line half: creation with the buffer size from option 112, the refill
// from the host, the bulk fetch across a refill, and release.
#include "io/reader.h"

#include "host/heap.h"
#include "host/host_file.h"

namespace rbfilter {

// A null pointer or 0 gives 2 * 1024 = 2048 bytes, and 20000 is cut to 16384, giving 16777216
// bytes. The upper limit also keeps every byte count within the signed 32-bit range of the
// reader's remaining field.
uint32_t ReaderBufferBytes(const uint32_t *kilobytes) {
    uint32_t size = kilobytes != nullptr ? *kilobytes : kDefaultBufferKilobytes;
    // A zero-sized buffer would report the end at every fill; an absurd one would overflow
    // the byte count or exhaust the heap.
    if (size == 0) size = kDefaultBufferKilobytes;
    if (size > kMaxBufferKilobytes) size = kMaxBufferKilobytes;
    return size * 1024;
}

namespace {

uint32_t BufferBytesFromOption() {
    // Zeroed, so if the host succeeds without writing the first four bytes, the size reads as 0
    // and becomes the default.
    uint8_t answer[16] = {};
    uint32_t size = sizeof answer;
    if (UTGetGlobalOption(UT_OPTION_READER_BUFFER_KB, answer, &size) != 0)
        return ReaderBufferBytes(nullptr);
    uint32_t kilobytes = 0;
    std::memcpy(&kilobytes, answer, sizeof kilobytes);
    return ReaderBufferBytes(&kilobytes);
}

}  // namespace

VwReader *ReaderCreateWithCapacity(HostFile *file, uint32_t capacity) {
    if (capacity == 0) return nullptr;
    auto *reader = static_cast<VwReader *>(HeapAllocZeroed(sizeof(VwReader)));
    if (reader == nullptr) return nullptr;
    reader->buffer = static_cast<uint8_t *>(HeapAllocZeroed(capacity));
    if (reader->buffer == nullptr) {
        HeapRelease(reader);
        return nullptr;
    }
    reader->self = reader;
    reader->capacity = capacity;
    reader->file = file;
    // The other fields stay zero from the heap, so the first fetch takes remaining to -1 and fills
    // from file position 0.
    reader->cursor = reader->buffer;
    return reader;
}

VwReader *ReaderCreate(HostFile *file) {
    return ReaderCreateWithCapacity(file, BufferBytesFromOption());
}

HostFile *ReaderFree(VwReader *reader) {
    // Taken before the release, since the reader's memory is gone afterwards.
    HostFile *file = reader->file;
    if (reader->buffer != nullptr) HeapRelease(reader->buffer);
    HeapRelease(reader->self);
    return file;
}

namespace {

// Puts the host at bufferStart unless it already stands there. False when the seek failed.
bool PositionHost(VwReader *reader) {
    HostFile *file = reader->file;
    if (HostHasPositions64(file)) {
        int64_t position = 0;
        HostTell64(file, &position);
        return position == reader->bufferStart || HostSeek64(file, reader->bufferStart) == 0;
    }
    uint32_t position = 0;
    HostTell(file, &position);
    const auto start = static_cast<uint64_t>(reader->bufferStart);
    // A 32-bit tell cannot express a start at or above 4 GiB, so equal low halves count only when
    // the high half is zero.
    const bool there = (start >> 32) == 0 && position == static_cast<uint32_t>(start);
    return there || HostSeek(file, static_cast<uint32_t>(start)) == 0;
}

}  // namespace

uint16_t ReaderFill(VwReader *reader) {
    // Moves past the bytes held: start 0 with 2048 bytes becomes 2048. After a seek outside the
    // buffer the count is 0, so the start stays at the target.
    reader->bufferStart += reader->bytesInBuffer;
    reader->bytesInBuffer = 0;
    if (PositionHost(reader)) {
        uint32_t count = 0;
        if (HostRead(reader->file, reader->buffer, reader->capacity, &count) == 0)
            reader->bytesInBuffer = count < reader->capacity ? count : reader->capacity;
    }
    if (reader->bytesInBuffer == 0) {
        // Undoes the caller's decrement, so ReaderTell answers bufferStart and the next fetch
        // tries the host again.
        reader->remaining = 0;
        return kReaderEnd;
    }
    // The first byte is handed out by the return below, so 2048 bytes read leave 2047.
    reader->remaining = static_cast<int32_t>(reader->bytesInBuffer) - 1;
    reader->cursor = reader->buffer + 1;
    return reader->buffer[0];
}

#ifndef RBFILTER_BYTEWISE_READER
void ReaderGetBytesAcrossFill(VwReader *reader, uint8_t *out, uint32_t count) {
    while (count > 0) {
        const uint32_t available = reader->remaining > 0 ? uint32_t(reader->remaining) : 0;
        const uint32_t run = available < count ? available : count;
        std::memcpy(out, reader->cursor, run);
        reader->cursor += run;
        reader->remaining -= static_cast<int32_t>(run);
        out += run;
        count -= run;
        if (count == 0) return;
        // The buffer is empty here, so this fetch refills it. With 3 bytes buffered and 10 wanted,
        // 3 are copied, this gives the fourth, and the next pass copies 6 if the refill holds
        // them.
        const uint16_t fetched = ReaderGetByte(reader);
        if (fetched == kReaderEnd) return static_cast<void>(std::memset(out, 0xFF, count));
        *out++ = static_cast<uint8_t>(fetched);
        --count;
    }
}
#endif

}  // namespace rbfilter
