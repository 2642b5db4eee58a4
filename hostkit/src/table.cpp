// Column types, printable names and name uniqueness.
#include "rbhost/table.h"

#include <algorithm>

namespace rbhost {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

}  // namespace

ColumnType ColumnTypeFromCode(int16_t typeCode) {
    const ColumnType type = rbfilter::ColumnTypeOf(typeCode);
    return type == ColumnType::Other ? ColumnType::Text : type;
}

std::string Printable(const std::string &text) {
    std::string shown = text;
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

std::string Escaped(const std::string &text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') shown += "\\\\";
        else if (c == '\t') shown += "\\t";
        else if (c == '\n') shown += "\\n";
        else if (c == '\r') shown += "\\r";
        else if (byte < 0x20 || byte == 0x7F)
            shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        else shown += c;
    }
    return shown;
}

std::string UniqueNames::Claim(std::string name, const std::string &fallback) {
    if (name.empty()) name = fallback;
    const std::string key = Lower(name);
    if (taken_.insert(key).second) return name;
    // A name asked for again resumes its suffixes where they stopped: no quadratic search
    // when a damaged catalog repeats one name thousands of times.
    for (int &suffix = nextSuffix_.try_emplace(key, 2).first->second;; ++suffix) {
        std::string candidate = name + "_" + std::to_string(suffix);
        if (taken_.insert(Lower(candidate)).second) return candidate;
    }
}

}  // namespace rbhost
