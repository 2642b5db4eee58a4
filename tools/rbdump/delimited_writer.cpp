// CSV and TSV output of one table: one header row of column names, then one row per record.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "format_writer.h"
#include "special_bytes.h"

namespace rbdump {

namespace {

enum class Quoting { kCsv, kTsv };

// The bytes a field cannot hold as they are: CSV quotes a field holding one, TSV escapes it.
std::array<char, 4> SpecialBytesOf(Quoting quoting, char delimiter) {
    if (quoting == Quoting::kTsv) return {'\t', '\n', '\r', '\\'};
    return {delimiter, '"', '\n', '\r'};
}

class DelimitedWriter final : public FormatWriter {
public:
    DelimitedWriter(OutputBuffer &out, ValueFormatter &values, const DelimitedOptions &options,
                    Quoting quoting)
        : out_(out),
          values_(values),
          options_(options),
          quoting_(quoting),
          special_(SpecialBytesOf(quoting, options.delimiter)) {
        formattedNeedScan_ = quoting_ == Quoting::kCsv &&
                             (CanOccurInFormatted(options_.delimiter) ||
                              (!options_.nullText.empty() &&
                               std::all_of(options_.nullText.begin(), options_.nullText.end(),
                                           CanOccurInFormatted)));
    }

    // Rows straight from the batch's arrays, each value formatted into the output buffer;
    // texts quoted only when they must be.
    void Rows(const rbhost::RowBatch &batch) override {
        const size_t columns = batch.columns.size();
        for (size_t row = 0; row < batch.rows; ++row) {
            for (size_t column = 0; column < columns; ++column) {
                if (column > 0) out_.Put(options_.delimiter);
                PutCell(batch.columns[column], column, row);
            }
            PutLineEnd();
        }
    }

    void BeginTable(const TableInfo &table) override {
        columns_ = table.columns.size();
        if (!options_.header) return;
        for (size_t i = 0; i < table.columns.size(); ++i) {
            if (i > 0) out_.Put(options_.delimiter);
            PutField(table.columns[i].name);
        }
        PutLineEnd();
    }

    void Cell(size_t column, const CellValue &value) override {
        if (column > 0) out_.Put(options_.delimiter);
        PutValue(column, value);
    }

    void EndRecord() override { PutLineEnd(); }
    void EndTable() override {}
    void Finish() override {}

private:
    // Formatted numbers, dates, times and amounts hold only ASCII letters and digits and
    // " +-./:"; never a quote, a tab, a backslash or a line break.
    static bool CanOccurInFormatted(char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && (std::isalnum(byte) != 0 || std::strchr(" +-./:", c) != nullptr);
    }

    void PutCell(const rbhost::ColumnValues &values, size_t column, size_t row) {
        if (values.IsNull(row)) return PutNull();
        switch (values.type) {
            case rbhost::ColumnType::Integer:
                return PutFormatted([&](char *text) {
                    return ValueFormatter::FormatInteger(values.integers[row], text);
                });
            case rbhost::ColumnType::Real:
                return PutFormatted(
                    [&](char *text) { return values_.FormatReal(values.reals[row], text); });
            case rbhost::ColumnType::Double:
                return PutFormatted(
                    [&](char *text) { return values_.FormatDouble(values.doubles[row], text); });
            case rbhost::ColumnType::Date:
                return PutFormatted([&](char *text) {
                    return values_.FormatDate(column, values.integers[row], text);
                });
            case rbhost::ColumnType::Time:
                return PutFormatted(
                    [&](char *text) { return rbhost::FormatTime(values.seconds[row], text); });
            case rbhost::ColumnType::Currency:
                return PutFormatted([&](char *text) {
                    return values_.FormatCurrency(column, values.currency[row].data(), text);
                });
            case rbhost::ColumnType::Text:
            case rbhost::ColumnType::Note:
            case rbhost::ColumnType::Other: return PutField(values.Text(row));
        }
    }

    void PutValue(size_t column, const CellValue &value) {
        if (value.kind == CellKind::kNull) return PutNull();
        if (value.kind == CellKind::kText) return PutField(value.text);
        PutFormatted([&](char *text) { return values_.Format(column, value, text); });
    }

    // A value formatted straight into the output buffer by `format` (kValueTextMax bytes of
    // room; it returns the length, 0 for a value with no text form, written as a null). It
    // needs the quote scan only when the delimiter or the null text could be made of its
    // characters (--delimiter . or --null 0); TSV never escapes one.
    template <typename Format>
    void PutFormatted(const Format &format) {
        char *room = out_.Reserve(kValueTextMax);
        const size_t length = format(room);
        if (length == 0) return PutNull();
        if (!formattedNeedScan_ || !NeedsQuotes(std::string_view(room, length)))
            return out_.Commit(length);
        char text[kValueTextMax];
        std::memcpy(text, room, length);
        PutQuoted(std::string_view(text, length));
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

    // An empty null text can only be equal to an empty field.
    bool IsNullText(std::string_view field) const {
        return field.size() == options_.nullText.size() &&
               (field.empty() || field == options_.nullText);
    }

    bool NeedsQuotes(std::string_view field) const {
        return IsNullText(field) || special_.PlainPrefix(field.data(), field.size()) < field.size();
    }

    // A field that fits the output buffer is copied into it while it is scanned; one that
    // turns out to need quotes is then written again, quoted.
    void PutField(std::string_view field) {
        if (quoting_ == Quoting::kTsv) return PutEscaped(field);
        if (field.size() <= OutputBuffer::kSize) {
            char *room = out_.Reserve(field.size());
            if (special_.CopyPlainPrefix(field.data(), field.size(), room) == field.size() &&
                !IsNullText(field))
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
    DelimitedOptions options_;
    Quoting quoting_;
    SpecialBytes special_;
    size_t columns_ = 0;
    bool formattedNeedScan_ = true;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeCsvWriter(OutputBuffer &out, ValueFormatter &values,
                                            const DelimitedOptions &options) {
    return std::make_unique<DelimitedWriter>(out, values, options, Quoting::kCsv);
}

std::unique_ptr<FormatWriter> MakeTsvWriter(OutputBuffer &out, ValueFormatter &values,
                                            const DelimitedOptions &options) {
    DelimitedOptions tsv = options;
    tsv.delimiter = '\t';
    return std::make_unique<DelimitedWriter>(out, values, tsv, Quoting::kTsv);
}

}  // namespace rbdump
