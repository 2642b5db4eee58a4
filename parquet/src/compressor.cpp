// zstd at its default level, 3, which keeps a file's pages small at little cost in time;
// snappy as libsnappy's C interface has it.
#include "compressor.h"

#include <snappy-c.h>
#include <zstd.h>

#include <new>
#include <stdexcept>

namespace rbparquet {

namespace {

constexpr int kZstdLevel = ZSTD_CLEVEL_DEFAULT;

}  // namespace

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
    return "none";
}

Compressor::Compressor(Compression compression) : compression_(compression) {
    if (compression_ == Compression::kZstd) {
        zstd_ = ZSTD_createCCtx();
        if (zstd_ == nullptr) throw std::bad_alloc();
    }
}

Compressor::~Compressor() { ZSTD_freeCCtx(static_cast<ZSTD_CCtx *>(zstd_)); }

Codec Compressor::codec() const {
    switch (compression_) {
        case Compression::kNone: return Codec::kUncompressed;
        case Compression::kSnappy: return Codec::kSnappy;
        case Compression::kZstd: return Codec::kZstd;
    }
    return Codec::kUncompressed;
}

void Compressor::Compress(std::string_view bytes, std::string &out) {
    const size_t start = out.size();
    switch (compression_) {
        case Compression::kNone: out.append(bytes); return;
        case Compression::kSnappy: {
            size_t length = snappy_max_compressed_length(bytes.size());
            out.resize(start + length);
            if (snappy_compress(bytes.data(), bytes.size(), out.data() + start, &length) !=
                SNAPPY_OK)
                throw std::runtime_error("snappy could not compress a page");
            out.resize(start + length);
            return;
        }
        case Compression::kZstd: {
            out.resize(start + ZSTD_compressBound(bytes.size()));
            const size_t length =
                ZSTD_compressCCtx(static_cast<ZSTD_CCtx *>(zstd_), out.data() + start,
                                  out.size() - start, bytes.data(), bytes.size(), kZstdLevel);
            if (ZSTD_isError(length))
                throw std::runtime_error(std::string("zstd could not compress a page: ") +
                                         ZSTD_getErrorName(length));
            out.resize(start + length);
            return;
        }
    }
}

}  // namespace rbparquet
