// zstd at level 1, the fastest of its standard levels: dictionary and PLAIN pages of typed
// values leave it little that a higher level would find; snappy as libsnappy's C
// interface has it.
#include "compressor.h"

#include <snappy-c.h>
#include <zstd.h>

#include <new>
#include <stdexcept>

namespace rbparquet {

namespace {

constexpr int kZstdLevel = 1;

}  // namespace

// Goes by the spellings of CompressionName, so the two cannot disagree, but a new compression has
// to join this list to be accepted. The match is exact, case included: "zstd" gives kZstd, while
// "ZSTD" returns false and leaves `compression` as it was.
bool ParseCompression(std::string_view name, Compression &compression) {
    for (Compression each : {Compression::kNone, Compression::kSnappy, Compression::kZstd}) {
        if (name == CompressionName(each)) {
            compression = each;
            return true;
        }
    }
    return false;
}

const char *CompressionName(Compression compression) {
    switch (compression) {
        case Compression::kNone: return "none";
        case Compression::kSnappy: return "snappy";
        case Compression::kZstd: return "zstd";
    }
    // Reached only by a value outside the enum; the cases above return for each enumerator they
    // name.
    return "none";
}

Compressor::Compressor(Compression compression) : compression_(compression) {
    if (compression_ == Compression::kZstd) {
        // Only zstd needs a context. For the others zstd_ stays null, which ZSTD_freeCCtx accepts,
        // so the destructor needs no test.
        zstd_ = ZSTD_createCCtx();
        if (zstd_ == nullptr) throw std::bad_alloc();
    }
}

Compressor::~Compressor() { ZSTD_freeCCtx(static_cast<ZSTD_CCtx *>(zstd_)); }

Codec CodecOf(Compression compression) {
    switch (compression) {
        case Compression::kNone: return Codec::kUncompressed;
        case Compression::kSnappy: return Codec::kSnappy;
        case Compression::kZstd: return Codec::kZstd;
    }
    return Codec::kUncompressed;
}

// Grown without clearing: the compressors write every byte they report.
char *Compressor::Room(size_t size) {
    if (size > capacity_) {
        // The old contents are dropped, not copied, so a view from an earlier Compress dangles
        // from here on. The capacity is set after the allocation, so a throw leaves both members
        // matching.
        buffer_ = std::make_unique_for_overwrite<char[]>(size);
        capacity_ = size;
    }
    return buffer_.get();
}

std::string_view Compressor::Compress(std::string_view bytes) {
    switch (compression_) {
        case Compression::kNone: return bytes;
        case Compression::kSnappy: {
            // Goes in as the room available and comes back from snappy_compress as the bytes
            // written.
            size_t length = snappy_max_compressed_length(bytes.size());
            char *out = Room(length);
            if (snappy_compress(bytes.data(), bytes.size(), out, &length) != SNAPPY_OK)
                throw std::runtime_error("snappy could not compress a page");
            return {out, length};
        }
        case Compression::kZstd: {
            const size_t bound = ZSTD_compressBound(bytes.size());
            char *out = Room(bound);
            const size_t length = ZSTD_compressCCtx(static_cast<ZSTD_CCtx *>(zstd_), out, bound,
                                                    bytes.data(), bytes.size(), kZstdLevel);
            // The size_t carries either a length or an error code, so it must be tested before it
            // serves as a length.
            if (ZSTD_isError(length))
                throw std::runtime_error(std::string("zstd could not compress a page: ") +
                                         ZSTD_getErrorName(length));
            return {out, length};
        }
    }
    return bytes;
}

}  // namespace rbparquet
