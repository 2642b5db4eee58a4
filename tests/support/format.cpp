// Text helpers for the kit's logs.
#include "format.h"

#include <cstdint>
#include <cstdio>

namespace rbtest {

std::string Hex(const void *bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    const auto *p = static_cast<const uint8_t *>(bytes);
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // The high half of the byte comes first: 0x3b gives '3' and then 'b'. A size of 0 gives an
        // empty string.
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 0xF];
    }
    return out;
}

std::string Quote(const char *bytes, size_t size) {
    std::string out = "\"";
    for (size_t i = 0; i < size; ++i) {
        // Plain char may be signed; without the cast a byte such as 0xff would become negative and
        // be widened to ffffffff when formatted.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            // Exactly enough for a backslash, an x, two digits and the terminator, since c is at
            // most 0xff.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string Join(const std::vector<std::string> &items, const char *separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        // The separator goes before every item but the first, so one item stands alone and no
        // items give an empty string.
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

}  // namespace rbtest
