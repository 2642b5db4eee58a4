// A page's bytes compressed with the file's codec: zstd (libzstd, one context reused for
// every page), snappy (libsnappy) or none.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "format_codes.h"
#include "rbparquet/writer.h"

namespace rbparquet {

// The footer's code of a compression.
Codec CodecOf(Compression compression);

class Compressor {
public:
    explicit Compressor(Compression compression);
    ~Compressor();
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    // The compressed form of `bytes`, valid until the next call: `bytes` themselves for
    // none, else the compressor's own buffer, which grows to the largest page and stays.
    std::string_view Compress(std::string_view bytes);

private:
    char *Room(size_t size);

    Compression compression_;
    void *zstd_ = nullptr;  // ZSTD_CCtx
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
};

}  // namespace rbparquet
