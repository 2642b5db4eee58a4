// JSON and JSON Lines output. Column names become object keys, escaped once per table;
// texts are valid UTF-8 already, so escaping only handles quotes, backslashes and control
// characters.
#include <vector>

#include "format_writer.h"

namespace rbdump {

namespace {

// Writes table records as JSON text while they stream, holding no rows back. Both writers pass
// cells to a shared RecordObjects, which writes keys, values and object braces; the writers add
// only what surrounds a record. The calls must run BeginTable, then for each record Cell from
// column 0 upwards and EndRecord, then EndTable, with Finish last. Whatever opens a record hangs
// on column 0, so a table without columns has it written in EndRecord instead.
constexpr char kHex[] = "0123456789abcdef";

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

// Collects bytes in a string, for keys escaped once per table.
struct StringSink {
    // Held by reference, so the string must outlive the sink, and bytes are added after what it
    // already holds.
    std::string &text;
    void Put(std::string_view bytes) { text.append(bytes); }
    void Put(char c) { text += c; }
};

template <typename Sink>
void PutEscapeOf(Sink &out, unsigned char c) {
    switch (c) {
        case '"': return out.Put("\\\"");
        case '\\': return out.Put("\\\\");
        case '\n': return out.Put("\\n");
        case '\r': return out.Put("\\r");
        case '\t': return out.Put("\\t");
        case '\b': return out.Put("\\b");
        case '\f': return out.Put("\\f");
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.Put(std::string_view(escape, sizeof escape));
        }
    }
}

// Copies unescaped runs whole instead of byte by byte. For a"b the run a goes out at i = 1, then
// the escape, start becomes 2, and the tail b follows the loop.
template <typename Sink>
void PutJsonString(Sink &out, std::string_view text) {
    out.Put('"');
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so the bytes of multi-byte UTF-8 characters count as 0x80 and above and pass
        // through unescaped.
        const auto c = static_cast<unsigned char>(text[i]);
        if (!NeedsEscape(c)) continue;
        out.Put(text.substr(start, i - start));
        PutEscapeOf(out, c);
        start = i + 1;
    }
    // This is the whole text when nothing was escaped, and empty when the last byte was.
    out.Put(text.substr(start));
    out.Put('"');
}

// Writes one record as an object; shared by both JSON forms.
class RecordObjects {
public:
    RecordObjects(OutputBuffer &out, ValueFormatter &values) : out_(out), values_(values) {}

    void BeginTable(const TableInfo &table) {
        keys_.clear();
        for (const Column &column : table.columns) {
            std::string key;
            StringSink sink{key};
            PutJsonString(sink, column.name);
            // The quotes and colon are stored with the key, so each cell needs just one Put for
            // it.
            keys_.push_back(key + ':');
        }
    }

    void Cell(size_t column, const CellValue &value) {
        out_.Put(column == 0 ? '{' : ',');
        out_.Put(keys_[column]);
        PutValue(column, value);
    }

    void EndRecord(size_t columns) {
        // Without columns Cell never ran, so the brace is opened here and the record becomes {}.
        if (columns == 0) out_.Put('{');
        out_.Put('}');
    }

private:
    void PutValue(size_t column, const CellValue &value) {
        switch (value.kind) {
            case CellKind::kNull: return out_.Put("null");
            case CellKind::kText: return PutJsonString(out_, value.text);
            case CellKind::kReal:
            case CellKind::kDouble:
                // JSON has no NaN or infinity, so such a value becomes null and is noted against
                // its column.
                if (IsNonFinite(value)) {
                    values_.NoteNonFinite(column);
                    return out_.Put("null");
                }
                break;
            default: break;
        }
        char text[kValueTextMax];
        const size_t length = values_.Format(column, value, text);
        // An empty result would leave a key with nothing after its colon, which is not valid JSON.
        if (length == 0) return out_.Put("null");
        const std::string_view shown(text, length);
        // Times, and dates in any style but raw, are not JSON numbers and need quotes. Other
        // formatted values go out bare.
        const bool quoted =
            value.kind == CellKind::kTime ||
            (value.kind == CellKind::kDate && values_.options().dates != DateStyle::kRaw);
        if (quoted) return PutJsonString(out_, shown);
        out_.Put(shown);
    }

    OutputBuffer &out_;
    ValueFormatter &values_;
    std::vector<std::string> keys_;
};

class JsonWriter final : public FormatWriter {
public:
    JsonWriter(OutputBuffer &out, ValueFormatter &values, bool keyed)
        : out_(out), records_(out, values), keyed_(keyed) {}

    void BeginTable(const TableInfo &table) override {
        records_.BeginTable(table);
        columns_ = table.columns.size();
        if (keyed_) {
            // tables_ still counts the tables before this one, so the first opens the outer object
            // and later ones write a comma.
            out_.Put(tables_ == 0 ? "{\n" : ",\n");
            PutJsonString(out_, table.name);
            out_.Put(": ");
        }
        out_.Put("[\n");
        rows_ = 0;
        ++tables_;
    }

    void Cell(size_t column, const CellValue &value) override {
        // The comma goes before a record, not after it, because a streaming writer cannot tell
        // which record is the last.
        if (column == 0 && rows_ > 0) out_.Put(",\n");
        records_.Cell(column, value);
    }

    void EndRecord() override {
        if (columns_ == 0 && rows_ > 0) out_.Put(",\n");
        records_.EndRecord(columns_);
        ++rows_;
    }

    void EndTable() override {
        // No line break follows the bracket in the keyed form, since the next BeginTable or Finish
        // starts with its own.
        out_.Put(rows_ > 0 ? "\n]" : "]");
        if (!keyed_) out_.Put('\n');
    }

    void Finish() override {
        // Without keys there is no outer object to close, and several tables are simply arrays one
        // after another.
        if (keyed_) out_.Put(tables_ == 0 ? "{}\n" : "\n}\n");
    }

private:
    OutputBuffer &out_;
    RecordObjects records_;
    bool keyed_;
    size_t columns_ = 0;
    uint64_t rows_ = 0;
    uint64_t tables_ = 0;
};

class JsonLinesWriter final : public FormatWriter {
public:
    JsonLinesWriter(OutputBuffer &out, ValueFormatter &values, bool severalTables)
        : out_(out), records_(out, values), severalTables_(severalTables) {}

    void BeginTable(const TableInfo &table) override {
        records_.BeginTable(table);
        columns_ = table.columns.size();
        // The prefix stays empty here, so putting it before a record adds nothing.
        if (!severalTables_) return;
        linePrefix_ = "{\"table\":";
        StringSink sink{linePrefix_};
        PutJsonString(sink, table.name);
        linePrefix_ += ",\"row\":";
    }
    void Cell(size_t column, const CellValue &value) override {
        if (column == 0) out_.Put(linePrefix_);
        records_.Cell(column, value);
    }
    void EndRecord() override {
        if (columns_ == 0) out_.Put(linePrefix_);
        records_.EndRecord(columns_);
        // Closes the outer object that linePrefix_ opened.
        if (severalTables_) out_.Put('}');
        out_.Put('\n');
    }
    void EndTable() override {}
    void Finish() override {}

private:
    OutputBuffer &out_;
    RecordObjects records_;
    bool severalTables_;
    std::string linePrefix_;  // before each record's object: empty for one table
    size_t columns_ = 0;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeJsonWriter(OutputBuffer &out, ValueFormatter &values,
                                             bool keyedByTable) {
    return std::make_unique<JsonWriter>(out, values, keyedByTable);
}

std::unique_ptr<FormatWriter> MakeJsonLinesWriter(OutputBuffer &out, ValueFormatter &values,
                                                  bool severalTables) {
    return std::make_unique<JsonLinesWriter>(out, values, severalTables);
}

}  // namespace rbdump
