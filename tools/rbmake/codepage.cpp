// iconv-backed TextCodec. Each conversion starts from the initial shift state, so one codec
// serves every value of a database.
#include "codepage.h"

#include <iconv.h>

#include "rbmake.h"

namespace rbmake {

namespace {

iconv_t AsIconv(void *handle) { return static_cast<iconv_t>(handle); }

const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);  // what iconv_open fails with

}  // namespace

TextCodec::TextCodec(const std::string &encoding, const std::string &path)
    : encoding_(encoding), handle_(iconv_open(encoding.c_str(), "UTF-8")) {
    if (AsIconv(handle_) == kInvalid) throw Error(path, "unknown encoding \"" + encoding + "\"");
}

TextCodec::~TextCodec() { iconv_close(AsIconv(handle_)); }

bool TextCodec::Convert(std::string_view utf8, std::string &out) {
    iconv(AsIconv(handle_), nullptr, nullptr, nullptr, nullptr);
    // An 8-bit code page never needs more bytes than UTF-8 used; the slack covers a final
    // shift sequence of stateful encodings.
    out.resize(utf8.size() + 8);
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *dest = out.data();
    size_t destLeft = out.size();
    if (iconv(AsIconv(handle_), &in, &inLeft, &dest, &destLeft) == static_cast<size_t>(-1))
        return false;
    if (iconv(AsIconv(handle_), nullptr, nullptr, &dest, &destLeft) == static_cast<size_t>(-1))
        return false;
    out.resize(out.size() - destLeft);
    return true;
}

void TextCodec::ConvertOrThrow(std::string_view utf8, std::string &out, const std::string &path) {
    if (!Convert(utf8, out))
        throw Error(path, "\"" + std::string(utf8) + "\" cannot be written in " + encoding_);
}

}  // namespace rbmake
