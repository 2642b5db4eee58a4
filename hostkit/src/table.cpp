// Column types, printable names and name uniqueness.
#include "rbhost/table.h"

#include <algorithm>
#include <cstdlib>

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
    const int type = std::abs(static_cast<int>(typeCode));
    if (type < RB_TYPE_INTEGER || type > RB_TYPE_NOTE) return ColumnType::kText;
    return static_cast<ColumnType>(type);
}

const char *ColumnTypeName(ColumnType type) {
    switch (type) {
        case ColumnType::kInteger: return "integer";
        case ColumnType::kReal: return "real";
        case ColumnType::kText: return "text";
        case ColumnType::kDate: return "date";
        case ColumnType::kTime: return "time";
        case ColumnType::kCurrency: return "currency";
        case ColumnType::kDouble: return "double";
        case ColumnType::kNote: return "note";
    }
    return "text";
}

std::string Printable(const std::string &text) {
    std::string shown = text;
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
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
