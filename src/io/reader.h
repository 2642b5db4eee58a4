// VwReader: the read-ahead buffer through which every byte of the data file passes.
//
// ReaderGetByte, ReaderSkipByte, ReaderTell and ReaderSeek are inline: the usual fetch is one
// decrement, one sign test, one load and one step. Only ReaderFill, the refill from the host,
// and the bulk fetch of a run that crosses a refill are calls. Positions are unsigned 32-bit
// file offsets; bufferStart is kept in 64 bits and is never negative.
#pragma once

#include <cstdint>
#include <cstring>

#include "host.h"
#include "host/host_file.h"

struct VwReader {
    int32_t remaining;       // bytes not yet handed out; below 0 after a decrement: refill
    uint32_t bytesInBuffer;  // what the last host read delivered; 0 = empty
    int64_t bufferStart;     // file position of buffer[0]
    const uint8_t *cursor;   // next byte to hand out
    HostFile *file;          // the file read; never closed by the reader
    VwReader *self;          // the reader's own allocation
    uint8_t *buffer;         // owned read-ahead buffer
    uint32_t capacity;       // buffer size in bytes
};

namespace rbfilter {

// What ReaderGetByte answers when no byte can be had. As a signed 16-bit value it is -1.
inline constexpr uint16_t kReaderEnd = 0xFFFF;

inline constexpr uint32_t kDefaultBufferKilobytes = 2;
// Option 112 above this is taken as this: a reader never asks the heap for more than 16 MiB.
inline constexpr uint32_t kMaxBufferKilobytes = 16 * 1024;

// The buffer size in bytes for an option 112 answer (nullptr when the host did not answer).
uint32_t ReaderBufferBytes(const uint32_t *kilobytes);

// A reader over `file` with the buffer size option 112 gives; nullptr when memory runs out.
VwReader *ReaderCreate(HostFile *file);
// A reader with an exact buffer size in bytes (at least 1), for hosts and tests that need one.
VwReader *ReaderCreateWithCapacity(HostFile *file, uint32_t capacity);
// Releases the buffer and the reader; returns the file, still open.
HostFile *ReaderFree(VwReader *reader);
// The slow path of a fetch: refills the buffer from the host and answers its first byte.
uint16_t ReaderFill(VwReader *reader);

inline uint16_t ReaderGetByte(VwReader *reader) {
    if (--reader->remaining >= 0) return *reader->cursor++;
    return ReaderFill(reader);
}

inline void ReaderSkipByte(VwReader *reader) {
    if (--reader->remaining >= 0) {
        ++reader->cursor;
        return;
    }
    ReaderFill(reader);
}

inline uint32_t ReaderTell(const VwReader *reader) {
    return static_cast<uint32_t>(reader->bufferStart) + reader->bytesInBuffer -
           static_cast<uint32_t>(reader->remaining);
}

// Inside the buffered bytes the seek costs no host call; elsewhere it empties the buffer
// and makes one host seek, whose result is not tested (the next fill checks the position).
inline void ReaderSeek(VwReader *reader, uint32_t target) {
    const int64_t position = target;
    if (reader->bufferStart <= position &&
        position < reader->bufferStart + int64_t{reader->bytesInBuffer}) {
        const int64_t offset = position - reader->bufferStart;
        reader->remaining = static_cast<int32_t>(reader->bytesInBuffer - offset);
        reader->cursor = reader->buffer + offset;
        return;
    }
    reader->bytesInBuffer = 0;
    reader->remaining = 0;
    HostSeek(reader->file, target);
    reader->bufferStart = position;
}

// Bulk forms of the fetches, for the decoders. They take whole runs from the buffer and fall
// back to ReaderFill at exactly the byte where byte-at-a-time fetching would refill, so the
// host sees the same calls in the same order. Past the end each byte is 0xFF, the low byte of
// kReaderEnd. Once a fetch of a run meets the end, the rest of the run is end too, without
// asking the host again for every byte: a cell claimed to be 32767 bytes wide at the end of a
// small file costs one refill, not 32767.
#ifndef RBFILTER_BYTEWISE_READER
// Copies `count` bytes, `size` to 2 * `size` of them, as two fixed-size moves of `size` that
// overlap in the middle.
template <uint32_t size>
inline void CopyOverlapping(uint8_t *out, const uint8_t *from, uint32_t count) {
    std::memcpy(out, from, size);
    std::memcpy(out + count - size, from + count - size, size);
}

// Copies `count` bytes, at most 128, with fixed-size moves the compiler inlines.
inline void CopyShort(uint8_t *out, const uint8_t *from, uint32_t count) {
    if (count > 64) return CopyOverlapping<64>(out, from, count);
    if (count >= 32) return CopyOverlapping<32>(out, from, count);
    if (count > 16) return CopyOverlapping<16>(out, from, count);
    if (count >= 8) return CopyOverlapping<8>(out, from, count);
    if (count >= 4) return CopyOverlapping<4>(out, from, count);
    for (uint32_t i = 0; i < count; ++i) out[i] = from[i];
}

inline constexpr uint32_t kShortCopyLimit = 128;

// The bulk fetch past the buffered bytes: runs up to each refill, byte by byte across it.
// Out of line, so that the decoders' buffered path stays small.
void ReaderGetBytesAcrossFill(VwReader *reader, uint8_t *out, uint32_t count);

// When the whole run is buffered no refill can fall inside it: one copy, no host call.
inline void ReaderGetBytes(VwReader *reader, uint8_t *out, uint32_t count) {
    if (count <= kShortCopyLimit && reader->remaining >= static_cast<int32_t>(count)) {
        CopyShort(out, reader->cursor, count);
        reader->cursor += count;
        reader->remaining -= static_cast<int32_t>(count);
        return;
    }
    ReaderGetBytesAcrossFill(reader, out, count);
}

inline void ReaderSkipBytes(VwReader *reader, uint32_t count) {
    while (count > 0) {
        const uint32_t available = reader->remaining > 0 ? uint32_t(reader->remaining) : 0;
        const uint32_t run = available < count ? available : count;
        reader->cursor += run;
        reader->remaining -= static_cast<int32_t>(run);
        count -= run;
        if (count == 0 || ReaderGetByte(reader) == kReaderEnd) return;
        --count;
    }
}
#else
// The plain byte-at-a-time forms, built for the test that proves the bulk forms change nothing.
inline void ReaderGetBytes(VwReader *reader, uint8_t *out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t fetched = ReaderGetByte(reader);
        if (fetched == kReaderEnd) return static_cast<void>(std::memset(out + i, 0xFF, count - i));
        out[i] = static_cast<uint8_t>(fetched);
    }
}

inline void ReaderSkipBytes(VwReader *reader, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (ReaderGetByte(reader) == kReaderEnd) return;
}
#endif

// True when the next `count` bytes lie in the buffer, so they can be read as one load.
inline bool ReaderHasBytes(const VwReader *reader, uint32_t count) {
#ifndef RBFILTER_BYTEWISE_READER
    return reader->remaining >= static_cast<int32_t>(count);
#else
    (void)reader;
    (void)count;
    return false;
#endif
}

// Hands out `count` buffered bytes at once; the caller has checked ReaderHasBytes.
inline const uint8_t *ReaderTakeBuffered(VwReader *reader, uint32_t count) {
    const uint8_t *bytes = reader->cursor;
    reader->cursor += count;
    reader->remaining -= static_cast<int32_t>(count);
    return bytes;
}

// Fetches `N` results as signed 16-bit values, as the decoders that add bytes up take them:
// 0 to 255 for a byte of the file, -1 past its end (from the first end on, as the runs above).
template <int N>
inline void ReaderGetSigned(VwReader *reader, int16_t (&out)[N]) {
    if (ReaderHasBytes(reader, N)) {
        const uint8_t *bytes = ReaderTakeBuffered(reader, N);
        for (int i = 0; i < N; ++i) out[i] = bytes[i];
        return;
    }
    for (int i = 0; i < N; ++i) {
        out[i] = static_cast<int16_t>(ReaderGetByte(reader));
        if (out[i] == -1) {
            for (int rest = i + 1; rest < N; ++rest) out[rest] = -1;
            return;
        }
    }
}

// Four fetches added up, each taken as a signed 16-bit value and shifted to its byte's place:
// the little-endian value of four bytes of the file; a fetch past the end adds -1 shifted.
// Buffered, every fetch is a real byte and the sum is a plain little-endian load.
inline uint32_t ReaderGetAddedUp32(VwReader *reader) {
    if (ReaderHasBytes(reader, 4)) {
        const uint8_t *bytes = ReaderTakeBuffered(reader, 4);
        return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
               uint32_t{bytes[3]} << 24;
    }
    int16_t fetched[4];
    ReaderGetSigned(reader, fetched);
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value += static_cast<uint32_t>(static_cast<int32_t>(fetched[k])) << (8 * k);
    return value;
}

}  // namespace rbfilter
