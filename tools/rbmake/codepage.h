// Conversion of UTF-8 text to the database's 8-bit code page (glibc iconv), refusing
// characters the code page lacks instead of replacing them.
#pragma once

#include <string>
#include <string_view>

namespace rbmake {

class TextCodec {
public:
    // Throws Error (at `path`) when iconv does not know `encoding`.
    TextCodec(const std::string &encoding, const std::string &path);
    ~TextCodec();
    TextCodec(const TextCodec &) = delete;
    TextCodec &operator=(const TextCodec &) = delete;

    // Converts `utf8` into `out` (replacing its content); false when a character cannot be
    // represented or the input is not valid UTF-8.
    bool Convert(std::string_view utf8, std::string &out);
    // Like Convert, but throws Error at `path` naming the value.
    void ConvertOrThrow(std::string_view utf8, std::string &out, const std::string &path);

    const std::string &encoding() const { return encoding_; }

private:
    std::string encoding_;
    void *handle_;  // iconv_t
};

}  // namespace rbmake
