// A page's bytes compressed with the file's codec: zstd (libzstd, one context reused for
// every page), snappy (libsnappy) or none.
#pragma once

#include <string>
#include <string_view>

#include "format_codes.h"
#include "rbparquet/writer.h"

namespace rbparquet {

class Compressor {
public:
    explicit Compressor(Compression compression);
    ~Compressor();
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    Codec codec() const;
    // Appends the compressed form of `bytes` to `out`.
    void Compress(std::string_view bytes, std::string &out);

private:
    Compression compression_;
    void *zstd_ = nullptr;  // ZSTD_CCtx
};

}  // namespace rbparquet
