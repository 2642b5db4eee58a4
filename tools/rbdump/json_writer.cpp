// JSON and JSON Lines output. Column names become object keys, escaped once per table;
// texts are valid UTF-8 already, so escaping only handles quotes, backslashes and control
// characters.
#include <algorithm>
#include <cmath>
#include <vector>

#include "column_plan.h"
#include "format_writer.h"
#include "special_bytes.h"

namespace rbdump {

namespace {

// Writes table records as JSON text while they stream, holding no rows back. Both writers pass
// cells to a shared RecordObjects, which writes keys, values and object braces; the writers add
// only what surrounds a record. The calls must run BeginTable, then for each record Cell from
// column 0 upwards and EndRecord, then EndTable, with Finish last. Whatever opens a record hangs
// on column 0, so a table without columns has it written in EndRecord instead.
constexpr char kHex[] = "0123456789abcdef";

// The bytes a JSON string holds only escaped: the quote, the backslash, the control characters.
const SpecialBytes kEscaped({'"', '\\', '"', '\\'}, SpecialBytes::Controls::kSpecial);

// Collects bytes in a string, for keys escaped once per table.
struct StringSink {
    std::string &text;
    size_t reserved = 0;  // where the room of the last Reserve starts

    void Put(std::string_view bytes) { text.append(bytes); }
    void Put(char c) { text += c; }
    char *Reserve(size_t count) {
        reserved = text.size();
        text.resize(reserved + count);
        return text.data() + reserved;
    }
    void Commit(size_t count) { text.resize(reserved + count); }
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

// Runs of bytes that need no escape are copied into the sink as they are scanned, a piece of
// at most the output buffer's size at a time.
template <typename Sink>
void PutJsonString(Sink &out, std::string_view text) {
    out.Put('"');
    while (!text.empty()) {
        const size_t piece = std::min(text.size(), OutputBuffer::kSize);
        const size_t plain = kEscaped.CopyPlainPrefix(text.data(), piece, out.Reserve(piece));
        out.Commit(plain);
        text.remove_prefix(plain);
        if (plain < piece) {
            PutEscapeOf(out, static_cast<unsigned char>(text.front()));
            text.remove_prefix(1);
        }
    }
    out.Put('"');
}

// How JSON writes a column's values: texts as strings; numbers and raw dates bare; reals
// and doubles bare, or null for NaN and infinities, which JSON has no number for; other
// formatted values (ISO and picture dates, times) as strings.
enum class JsonForm : uint8_t { kText, kNumber, kFloat, kQuoted };

// Writes records as objects; shared by both JSON forms.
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

    // The columns of `batch` as this writer writes them.
    const std::vector<PlannedColumn<JsonForm>> &Plan(const rbhost::RowBatch &batch) {
        const bool rawDates = values_.options().dates == DateStyle::kRaw;
        return plan_.For(batch, [rawDates](ValueKind kind) {
            switch (kind) {
                case ValueKind::kText: return JsonForm::kText;
                case ValueKind::kReal:
                case ValueKind::kDouble: return JsonForm::kFloat;
                case ValueKind::kDate: return rawDates ? JsonForm::kNumber : JsonForm::kQuoted;
                case ValueKind::kTime: return JsonForm::kQuoted;
                case ValueKind::kInteger:
                case ValueKind::kCurrency: break;
            }
            return JsonForm::kNumber;
        });
    }

    // Row `row` of the planned batch as one object.
    void PutRecord(const std::vector<PlannedColumn<JsonForm>> &columns, size_t row) {
        out_.Put('{');
        for (const PlannedColumn<JsonForm> &column : columns) {
            if (column.index > 0) out_.Put(',');
            out_.Put(keys_[column.index]);
            PutValue(column, row);
        }
        out_.Put('}');
    }

private:
    void PutValue(const PlannedColumn<JsonForm> &column, size_t row) {
        if (column.IsNull(row)) return out_.Put("null");
        switch (column.form) {
            case JsonForm::kText: return PutJsonString(out_, column.Text(row));
            case JsonForm::kFloat:
                if (!std::isfinite(column.Float(row))) {
                    values_.NoteNonFinite(column.index);
                    return out_.Put("null");
                }
                [[fallthrough]];
            case JsonForm::kNumber: return PutNumber(column, row);
            case JsonForm::kQuoted: return PutQuoted(column, row);
        }
    }

    // Formatted straight into the output buffer: numbers hold nothing to escape.
    void PutNumber(const BatchColumn &column, size_t row) {
        char *room = out_.Reserve(kValueTextMax);
        const size_t length = FormatValue(values_, column, row, room);
        if (length == 0) return out_.Put("null");
        out_.Commit(length);
    }

    void PutQuoted(const BatchColumn &column, size_t row) {
        char text[kValueTextMax];
        const size_t length = FormatValue(values_, column, row, text);
        if (length == 0) return out_.Put("null");
        PutJsonString(out_, std::string_view(text, length));
    }

    OutputBuffer &out_;
    ValueFormatter &values_;
    ColumnPlan<JsonForm> plan_;
    std::vector<std::string> keys_;
};

class JsonWriter final : public FormatWriter {
public:
    JsonWriter(OutputBuffer &out, ValueFormatter &values, bool keyed)
        : out_(out), records_(out, values), keyed_(keyed) {}

    void BeginTable(const TableInfo &table) override {
        records_.BeginTable(table);
        if (keyed_) {
            out_.Put(tables_ == 0 ? "{\n" : ",\n");
            PutJsonString(out_, table.name);
            out_.Put(": ");
        }
        out_.Put("[\n");
        rows_ = 0;
        ++tables_;
    }

    void Rows(const rbhost::RowBatch &batch) override {
        const auto &columns = records_.Plan(batch);
        for (size_t row = 0; row < batch.rows; ++row) {
            if (rows_++ > 0) out_.Put(",\n");
            records_.PutRecord(columns, row);
        }
    }

    void EndTable(const rbhost::TableResult &) override {
        out_.Put(rows_ > 0 ? "\n]" : "]");
        if (!keyed_) out_.Put('\n');
    }

    void Finish() override {
        // Without keys there is no outer object to close, and several tables are simply arrays one
        // after another.
        if (keyed_) out_.Put(tables_ == 0 ? "{}\n" : "\n}\n");
    }

    void FollowTables(size_t count) override { tables_ = count; }

private:
    OutputBuffer &out_;
    RecordObjects records_;
    bool keyed_;
    uint64_t rows_ = 0;
    uint64_t tables_ = 0;
};

class JsonLinesWriter final : public FormatWriter {
public:
    JsonLinesWriter(OutputBuffer &out, ValueFormatter &values, bool severalTables)
        : out_(out), records_(out, values), severalTables_(severalTables) {}

    void BeginTable(const TableInfo &table) override {
        records_.BeginTable(table);
        if (!severalTables_) return;
        linePrefix_ = "{\"table\":";
        StringSink sink{linePrefix_};
        PutJsonString(sink, table.name);
        linePrefix_ += ",\"row\":";
    }

    void Rows(const rbhost::RowBatch &batch) override {
        const auto &columns = records_.Plan(batch);
        for (size_t row = 0; row < batch.rows; ++row) {
            out_.Put(linePrefix_);
            records_.PutRecord(columns, row);
            if (severalTables_) out_.Put('}');
            out_.Put('\n');
        }
    }

    void EndTable(const rbhost::TableResult &) override {}
    void Finish() override {}

private:
    OutputBuffer &out_;
    RecordObjects records_;
    bool severalTables_;
    std::string linePrefix_;  // before each record's object: empty for one table
};

}  // namespace

std::unique_ptr<FormatWriter> MakeJsonWriter(const Document &document, ValueFormatter &values,
                                             const WriterOptions &, bool severalTables) {
    return std::make_unique<JsonWriter>(*document.buffer, values, severalTables);
}

std::unique_ptr<FormatWriter> MakeJsonLinesWriter(const Document &document,
                                                  ValueFormatter &values,
                                                  const WriterOptions &, bool severalTables) {
    return std::make_unique<JsonLinesWriter>(*document.buffer, values, severalTables);
}

}  // namespace rbdump
