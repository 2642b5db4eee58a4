// JSON quoting and reading for the status file.
#include "json_text.h"

#include <cstdlib>

namespace rbdump::batch {

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when the bytes there are not one.
size_t Utf8Length(const std::string &text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and from
    // 0xF5 on the code would pass U+10FFFF, so none of them can lead.
    size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2
                                  : lead >= 0xE0 && lead < 0xF0   ? 3
                                  : lead >= 0xF0 && lead < 0xF5   ? 4
                                                                  : 0;
    // Tested before the loop, so a sequence cut off by the end of the text is refused without
    // reading past it.
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

// Leading bits go in the first byte, then six bits per byte: U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80
// | 0x29 = 0xA9.
void AppendUtf8(std::string &out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A recursive-descent reader over one line; every Parse* leaves `at` after what it read,
// or returns false.
class Reader {
public:
    explicit Reader(const std::string &text) : text_(text) {}

    bool ParseWhole(JsonValue &value) {
        if (!ParseValue(value, 0)) return false;
        SkipSpace();
        return at_ == text_.size();
    }

private:
    // Bounds the recursion, and so the stack, on hostile or damaged lines. The outermost value has
    // depth 0, so a value inside 32 containers is read and one inside 33 is refused.
    static constexpr int kDeepest = 32;

    void SkipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }
    bool Take(char c) {
        SkipSpace();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Moves at_ only on a match, so callers can try one word after another from the same place.
    bool Word(const char *word) {
        const std::string w(word);
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }

    bool ParseValue(JsonValue &value, int depth) {
        SkipSpace();
        if (at_ >= text_.size() || depth > kDeepest) return false;
        const char c = text_[at_];
        if (c == '{') return ParseObject(value, depth);
        if (c == '[') return ParseArray(value, depth);
        if (c == '"') {
            value.kind = JsonValue::Kind::kString;
            return ParseString(value.text);
        }
        if (Word("null")) return true;
        if (Word("true") || Word("false")) {
            value.kind = JsonValue::Kind::kBool;
            // at_ is already past the word, so the two bytes before it are "ue" for true and "se"
            // for false.
            value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
            return true;
        }
        return ParseNumber(value);
    }

    bool ParseNumber(JsonValue &value) {
        const size_t start = at_;
        while (at_ < text_.size() && std::string("+-.eE0123456789").find(text_[at_]) !=
                                         std::string::npos)
            ++at_;
        if (at_ == start) return false;
        value.kind = JsonValue::Kind::kNumber;
        // Kept as text and converted by Integer or Real, so a large count is not rounded by
        // passing through a double.
        value.text = text_.substr(start, at_ - start);
        return true;
    }

    bool ParseHex4(uint32_t &code) {
        if (at_ + 4 > text_.size()) return false;
        char *end = nullptr;
        const std::string digits = text_.substr(at_, 4);
        code = static_cast<uint32_t>(std::strtoul(digits.c_str(), &end, 16));
        if (end != digits.c_str() + 4) return false;
        at_ += 4;
        return true;
    }

    bool ParseEscape(std::string &out) {
        const char c = text_[at_++];
        // The two strings run in parallel: 'n' is at index 5 of plain, and index 5 of meant is the
        // line feed.
        const std::string plain = "\"\\/bfnrt";
        const std::string meant = "\"\\/\b\f\n\r\t";
        if (const size_t i = plain.find(c); i != std::string::npos) {
            out += meant[i];
            return true;
        }
        uint32_t code = 0;
        if (c != 'u' || !ParseHex4(code)) return false;
        if (code >= 0xD800 && code < 0xDC00 && Word("\\u")) {
            uint32_t low = 0;
            if (!ParseHex4(low) || low < 0xDC00 || low >= 0xE000) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }

    // Expects at_ on the opening quote, which both callers have checked. Text is appended to out,
    // and a string without its closing quote fails.
    bool ParseString(std::string &out) {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
            } else if (at_ >= text_.size() || !ParseEscape(out)) {
                return false;
            }
        }
        return false;
    }

    bool ParseArray(JsonValue &value, int depth) {
        ++at_;
        value.kind = JsonValue::Kind::kArray;
        // The empty array is settled here, because the loop demands a value first; that also
        // refuses a comma right before the bracket.
        if (Take(']')) return true;
        do {
            value.items.emplace_back();
            if (!ParseValue(value.items.back(), depth + 1)) return false;
        } while (Take(','));
        return Take(']');
    }

    bool ParseObject(JsonValue &value, int depth) {
        ++at_;
        value.kind = JsonValue::Kind::kObject;
        if (Take('}')) return true;
        do {
            std::string name;
            SkipSpace();
            if (at_ >= text_.size() || text_[at_] != '"' || !ParseString(name) || !Take(':'))
                return false;
            if (!ParseValue(value.members[name], depth + 1)) return false;
        } while (Take(','));
        return Take('}');
    }

    // Only a reference: the line must outlive the reader, as it does in ParseJson.
    const std::string &text_;
    size_t at_ = 0;
};

}  // namespace

std::string JsonQuoted(const std::string &text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        const size_t length = Utf8Length(text, at);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else if (length == 0) {
            // A byte that starts no UTF-8 sequence is written as the code point of the same value:
            // a lone 0xE9 comes out as 0xC3 0xA9. The output stays UTF-8, but reading it back
            // yields those two bytes, not the original one.
            AppendUtf8(out, c);
        } else {
            out.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
    }
    return out + "\"";
}

// The pointer leads into this value's own map, so it is good only while the value lives.
const JsonValue *JsonValue::Member(const std::string &name) const {
    const auto found = members.find(name);
    return found == members.end() ? nullptr : &found->second;
}

// Anything but a number gives 0, which the caller cannot tell from a stored 0. Reading stops at
// the first character that is no digit, so 1.9 gives 1.
int64_t JsonValue::Integer() const {
    return kind == Kind::kNumber ? std::strtoll(text.c_str(), nullptr, 10) : 0;
}

double JsonValue::Real() const {
    return kind == Kind::kNumber ? std::strtod(text.c_str(), nullptr) : 0;
}

std::optional<JsonValue> ParseJson(const std::string &line) {
    JsonValue value;
    Reader reader(line);
    // A line that fails partway yields nothing at all; the half-filled value is dropped.
    if (!reader.ParseWhole(value)) return std::nullopt;
    return value;
}

}  // namespace rbdump::batch
