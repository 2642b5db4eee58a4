// CSV and TSV output of one table: one header row of column names, then one row per record.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>

#include "column_plan.h"
#include "format_writer.h"
#include "special_bytes.h"

namespace rbdump {

namespace {

enum class Quoting { kCsv, kTsv };

// How a column's values are written: texts as fields, other values formatted.
enum class Field : uint8_t { kText, kFormatted };

// The bytes a field cannot hold as they are: CSV quotes a field holding one, TSV escapes it.
std::array<char, 4> SpecialBytesOf(Quoting quoting, char delimiter) {
    if (quoting == Quoting::kTsv) return {'\t', '\n', '\r', '\\'};
    return {delimiter, '"', '\n', '\r'};
}

// The text whose TSV escape is `nullText` (COPY compares a field with the null text before
// it undoes the escapes, so this text written as usual would read back as a null); none
// when the null text is no text's escape, as PostgreSQL's \N is not.
std::optional<std::string> TextEscapedAs(std::string_view nullText) {
    std::string text;
    for (size_t i = 0; i < nullText.size(); ++i) {
        if (nullText[i] != '\\') {
            text += nullText[i];
            continue;
        }
        if (++i == nullText.size()) return std::nullopt;
        switch (nullText[i]) {
            case 't': text += '\t'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case '\\': text += '\\'; break;
            default: return std::nullopt;
        }
    }
    return text;
}

// The field that reads back as a null when written as it is: in CSV the null text itself.
std::optional<std::string> FieldReadAsNull(Quoting quoting, const std::string &nullText) {
    return quoting == Quoting::kCsv ? std::optional<std::string>(nullText)
                                    : TextEscapedAs(nullText);
}

class DelimitedWriter final : public FormatWriter {
public:
    DelimitedWriter(OutputBuffer &out, ValueFormatter &values, const DelimitedOptions &options,
                    Quoting quoting)
        : out_(out),
          values_(values),
          options_(options),
          quoting_(quoting),
          special_(SpecialBytesOf(quoting, options.delimiter)),
          nullField_(FieldReadAsNull(quoting, options.nullText)) {
        formattedNeedScan_ =
            (quoting_ == Quoting::kCsv && CanOccurInFormatted(options_.delimiter)) ||
            (nullField_ && !nullField_->empty() &&
             std::all_of(nullField_->begin(), nullField_->end(), CanOccurInFormatted));
    }

    // Rows straight from the batch's arrays, each value formatted into the output buffer;
    // texts quoted only when they must be.
    void Rows(const rbhost::RowBatch &batch) override {
        const auto &columns = plan_.For(batch, [](ValueKind kind) {
            return kind == ValueKind::kText ? Field::kText : Field::kFormatted;
        });
        for (size_t row = 0; row < batch.rows; ++row) {
            for (const PlannedColumn<Field> &column : columns) {
                if (column.index > 0) out_.Put(options_.delimiter);
                PutCell(column, row);
            }
            PutLineEnd();
        }
    }

    void BeginTable(const TableInfo &table) override {
        columns_ = table.columns.size();
        if (!options_.header) return;
        for (size_t i = 0; i < table.columns.size(); ++i) {
            if (i > 0) out_.Put(options_.delimiter);
            // COPY skips a TSV header; it is read by names, never as nulls.
            if (quoting_ == Quoting::kTsv)
                PutEscaped(table.columns[i].name);
            else
                PutField(table.columns[i].name);
        }
        PutLineEnd();
    }

    void EndTable(const rbhost::TableResult &) override {}
    void Finish() override {}

private:
    // Formatted numbers, dates, times and amounts hold only ASCII letters and digits and
    // " +-./:"; never a quote, a tab, a backslash or a line break.
    static bool CanOccurInFormatted(char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && (std::isalnum(byte) != 0 || std::strchr(" +-./:", c) != nullptr);
    }

    void PutCell(const PlannedColumn<Field> &column, size_t row) {
        if (column.IsNull(row)) return PutNull();
        if (column.form == Field::kText) return PutField(column.Text(row));
        PutFormatted(column, row);
    }

    // A value formatted straight into the output buffer (a value with no text form is
    // written as a null). It needs the scan only when the delimiter or the null text could
    // be made of its characters (--delimiter . or --null 0): then it is quoted, or in TSV
    // escaped, as a text would be.
    void PutFormatted(const BatchColumn &column, size_t row) {
        char *room = out_.Reserve(kValueTextMax);
        const size_t length = FormatValue(values_, column, row, room);
        if (length == 0) return PutNull();
        if (!formattedNeedScan_ || !NeedsQuotes(std::string_view(room, length)))
            return out_.Commit(length);
        char text[kValueTextMax];
        std::memcpy(text, room, length);
        PutField(std::string_view(text, length));
    }

    // The line end's one or two bytes stored one by one, which costs less than a copy call.
    void PutLineEnd() {
        const std::string &lineEnd = options_.lineEnd;
        char *room = out_.Reserve(lineEnd.size());
        for (char c : lineEnd) *room++ = c;
        out_.Commit(lineEnd.size());
    }

    // A record of one empty field would be an empty line, which CSV readers skip: the field
    // is written quoted, as an empty text is.
    void PutNull() {
        if (quoting_ == Quoting::kCsv && columns_ == 1 && options_.nullText.empty())
            return out_.Put("\"\"");
        out_.Put(options_.nullText);
    }

    // True for a field that, written as it is, would not read back as itself: as the null
    // text, or in CSV, empty and its record's only field, as no record at all.
    bool ReadsAsSomethingElse(std::string_view field) const {
        if (field.empty() && quoting_ == Quoting::kCsv && columns_ == 1) return true;
        return nullField_ && field.size() == nullField_->size() &&
               (field.empty() || field == *nullField_);
    }

    bool NeedsQuotes(std::string_view field) const {
        return ReadsAsSomethingElse(field) ||
               special_.PlainPrefix(field.data(), field.size()) < field.size();
    }

    // TSV escapes a field as it goes. In CSV a field that fits the output buffer is copied
    // into it while it is scanned; one that turns out to need quotes is then written again,
    // quoted.
    void PutField(std::string_view field) {
        if (quoting_ == Quoting::kTsv) {
            if (!field.empty() && ReadsAsSomethingElse(field)) return PutFirstByteInHex(field);
            return PutEscaped(field);
        }
        if (field.size() <= OutputBuffer::kSize) {
            char *room = out_.Reserve(field.size());
            if (special_.CopyPlainPrefix(field.data(), field.size(), room) == field.size() &&
                !ReadsAsSomethingElse(field))
                return out_.Commit(field.size());
        } else if (!NeedsQuotes(field)) {
            return out_.Put(field);
        }
        PutQuoted(field);
    }

    void PutQuoted(std::string_view field) {
        out_.Put('"');
        for (size_t quote; (quote = field.find('"')) != std::string_view::npos;) {
            out_.Put(field.substr(0, quote + 1));
            out_.Put('"');
            field.remove_prefix(quote + 1);
        }
        out_.Put(field);
        out_.Put('"');
    }

    // Runs of plain bytes are copied into the output buffer as they are scanned, a piece of
    // at most the buffer's size at a time.
    void PutEscaped(std::string_view field) {
        while (!field.empty()) {
            const size_t piece = std::min(field.size(), OutputBuffer::kSize);
            const size_t plain =
                special_.CopyPlainPrefix(field.data(), piece, out_.Reserve(piece));
            out_.Commit(plain);
            field.remove_prefix(plain);
            if (plain < piece) {
                out_.Put(EscapeOf(field.front()));
                field.remove_prefix(1);
            }
        }
    }

    // A TSV text whose escape is the null text: its first byte as COPY's \xHH escape, so
    // that the field differs from the null text and still reads back as the same text.
    void PutFirstByteInHex(std::string_view field) {
        constexpr char kHex[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(field.front());
        out_.Put("\\x");
        out_.Put(kHex[byte >> 4]);
        out_.Put(kHex[byte & 15]);
        PutEscaped(field.substr(1));
    }

    static std::string_view EscapeOf(char c) {
        switch (c) {
            case '\t': return "\\t";
            case '\n': return "\\n";
            case '\r': return "\\r";
            default: return "\\\\";
        }
    }

    OutputBuffer &out_;
    ValueFormatter &values_;
    ColumnPlan<Field> plan_;
    DelimitedOptions options_;
    Quoting quoting_;
    SpecialBytes special_;
    std::optional<std::string> nullField_;
    size_t columns_ = 0;
    bool formattedNeedScan_ = true;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeCsvWriter(const Document &document, ValueFormatter &values,
                                            const WriterOptions &options, bool) {
    DelimitedOptions csv = options.delimited;
    if (!options.lineEndGiven) csv.lineEnd = "\r\n";
    return std::make_unique<DelimitedWriter>(*document.buffer, values, csv, Quoting::kCsv);
}

std::unique_ptr<FormatWriter> MakeTsvWriter(const Document &document, ValueFormatter &values,
                                            const WriterOptions &options, bool) {
    DelimitedOptions tsv = options.delimited;
    tsv.delimiter = '\t';
    if (!options.lineEndGiven) tsv.lineEnd = "\n";
    if (!options.nullGiven) tsv.nullText = "\\N";
    return std::make_unique<DelimitedWriter>(*document.buffer, values, tsv, Quoting::kTsv);
}

}  // namespace rbdump
