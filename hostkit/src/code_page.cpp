// Building the code page table: one iconv conversion per byte value, at start-up only.
#include "rbhost/code_page.h"

#include <iconv.h>

#include <cerrno>

#include "rbhost/error.h"

namespace rbhost {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The UTF-8 form of one byte, or empty when it does not convert to a single BMP character.
// `partial` is set when the byte is only the start of a longer character: the encoding is
// not a single-byte code page (UTF-8, UTF-16, UTF-32, the multi-byte Asian code pages).
std::string ConvertByte(iconv_t converter, uint8_t byte, bool &partial) {
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char *inPtr = in;
    char *outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const size_t converted = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    if (converted == static_cast<size_t>(-1) && errno == EINVAL) partial = true;
    if (converted == static_cast<size_t>(-1) || inLeft != 0) return {};
    const size_t produced = sizeof out - outLeft;
    if (produced == 0 || produced > CodePage::kMaxBytesPerChar) return {};
    return std::string(out, produced);
}

}  // namespace

CodePage::CodePage(const std::string &encoding) {
    iconv_t converter = iconv_open("UTF-8", encoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        Fail(ErrorKind::kEncoding, "unknown encoding '" + encoding +
                                   "' (iconv -l lists them; e.g. CP437, CP850, CP1252)");
    bool multiByte = false;
    for (int byte = 0; byte < 256; ++byte) {
        std::string utf8 = ConvertByte(converter, static_cast<uint8_t>(byte), multiByte);
        if (utf8.empty()) utf8 = kReplacement;
        Entry &entry = table_[byte];
        entry = Entry{};
        utf8.copy(entry.bytes, utf8.size());
        entry.length = static_cast<uint8_t>(utf8.size());
        if (byte < 0x80 && (utf8.size() != 1 || utf8[0] != static_cast<char>(byte)))
            asciiIdentity_ = false;
    }
    iconv_close(converter);
    if (multiByte)
        Fail(ErrorKind::kEncoding, "'" + encoding +
                                   "' is not a single-byte code page; the database's texts are "
                                   "in one, such as CP437, CP850 or CP1252");
}

std::string CodePage::ToUtf8(const char *text, size_t length) const {
    std::string result(length * kMaxBytesPerChar, '\0');
    result.resize(Convert(text, length, result.data()));
    return result;
}

}  // namespace rbhost
