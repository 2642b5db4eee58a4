// The JSON a batch's status file holds: strings quoted for it, and a small reader of one
// line back into values, for the rerun that reads the records an earlier run wrote.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rbdump::batch {

// `text` as a JSON string literal. Bytes that are not UTF-8 (a path on a system that does
// not use it) are written as the character of the same number, as Latin-1 reads them.
std::string JsonQuoted(const std::string &text);

// One JSON value. Numbers keep their text, so that 64-bit counts come back exactly.
struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    bool boolean = false;
    std::string text;  // a string's characters, a number's digits
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // The member `name` of an object; null when there is none or this is no object.
    const JsonValue *Member(const std::string &name) const;
    // A number's value; 0 for anything else.
    int64_t Integer() const;
    double Real() const;
};

// The value `line` holds, all of it; nothing when it is not one whole JSON value (a line
// torn by a crash of the writer).
std::optional<JsonValue> ParseJson(const std::string &line);

}  // namespace rbdump::batch
