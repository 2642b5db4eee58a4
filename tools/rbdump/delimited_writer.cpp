// CSV and TSV output of one table: one header row of column names, then one row per record.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "format_writer.h"

namespace rbdump {

namespace {

enum class Quoting { kCsv, kTsv };

class DelimitedWriter final : public FormatWriter {
public:
    DelimitedWriter(OutputBuffer &out, ValueFormatter &values, const DelimitedOptions &options,
                    Quoting quoting)
        : out_(out), values_(values), options_(options), quoting_(quoting) {
        for (unsigned char c :
             {static_cast<unsigned char>(options_.delimiter), static_cast<unsigned char>('"'),
              static_cast<unsigned char>('\n'), static_cast<unsigned char>('\r')})
            special_[c] = true;
        formattedNeedScan_ = CanOccurInFormatted(options_.delimiter) ||
                             (!options_.nullText.empty() &&
                              std::all_of(options_.nullText.begin(), options_.nullText.end(),
                                          CanOccurInFormatted));
    }

    // Rows straight from the batch's arrays: integers formatted here, texts quoted only
    // when they must be, other values through the value formatter.
    void Rows(const rbhost::RowBatch &batch) override {
        const size_t columns = batch.columns.size();
        for (size_t row = 0; row < batch.rows; ++row) {
            for (size_t column = 0; column < columns; ++column) {
                if (column > 0) out_.Put(options_.delimiter);
                PutCell(batch, column, row);
            }
            out_.Put(options_.lineEnd);
        }
    }

    void BeginTable(const TableInfo &table) override {
        columns_ = table.columns.size();
        if (!options_.header) return;
        for (size_t i = 0; i < table.columns.size(); ++i) {
            if (i > 0) out_.Put(options_.delimiter);
            PutField(table.columns[i].name);
        }
        out_.Put(options_.lineEnd);
    }

    void Cell(size_t column, const CellValue &value) override {
        if (column > 0) out_.Put(options_.delimiter);
        PutValue(column, value);
    }

    void EndRecord() override { out_.Put(options_.lineEnd); }
    void EndTable() override {}
    void Finish() override {}

private:
    // Formatted numbers, dates, times and amounts hold only ASCII letters and digits and
    // " +-./:"; never a quote or a line break.
    static bool CanOccurInFormatted(char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && (std::isalnum(byte) != 0 || std::strchr(" +-./:", c) != nullptr);
    }

    void PutCell(const rbhost::RowBatch &batch, size_t column, size_t row) {
        const rbhost::ColumnValues &values = batch.columns[column];
        if (values.IsNull(row)) return PutNull();
        switch (values.type) {
            case rbhost::ColumnType::Integer: {
                char text[kValueTextMax];
                const auto end = std::to_chars(text, text + kValueTextMax, values.integers[row]).ptr;
                return PutFormatted(std::string_view(text, static_cast<size_t>(end - text)));
            }
            case rbhost::ColumnType::Text:
            case rbhost::ColumnType::Note:
            case rbhost::ColumnType::Other: return PutField(values.Text(row));
            default: return PutValue(column, batch.Cell(column, row));
        }
    }

    void PutValue(size_t column, const CellValue &value) {
        if (value.kind == CellKind::kNull) return PutNull();
        if (value.kind == CellKind::kText) return PutField(value.text);
        char text[kValueTextMax];
        const size_t length = values_.Format(column, value, text);
        if (length == 0) return PutNull();
        PutFormatted(std::string_view(text, length));
    }

    // A formatted value needs the quote scan only when the delimiter or the null text could
    // be made of its characters (--delimiter . or --null 0).
    void PutFormatted(std::string_view field) {
        if (quoting_ == Quoting::kCsv && !formattedNeedScan_) return out_.Put(field);
        PutField(field);
    }

    // A record of one empty field would be an empty line, which CSV readers skip: the field
    // is written quoted, as an empty text is.
    void PutNull() {
        if (quoting_ == Quoting::kCsv && columns_ == 1 && options_.nullText.empty())
            return out_.Put("\"\"");
        out_.Put(options_.nullText);
    }

    bool NeedsQuotes(std::string_view field) const {
        if (field == options_.nullText) return true;
        size_t i = 0;
        for (uint64_t word; i + 8 <= field.size(); i += 8) {
            std::memcpy(&word, field.data() + i, 8);
            if (HasSpecialByte(word)) break;
        }
        return std::any_of(field.begin() + static_cast<ptrdiff_t>(i), field.end(),
                           [this](char c) { return special_[static_cast<unsigned char>(c)]; });
    }

    // Whether one of the eight bytes of `word` is the delimiter, a quote or a line break
    // (may say so for a word that holds none; the byte scan then decides).
    bool HasSpecialByte(uint64_t word) const {
        for (uint64_t pattern : specialWords_) {
            const uint64_t x = word ^ pattern;
            if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0) return true;
        }
        return false;
    }

    void PutField(std::string_view field) {
        if (quoting_ == Quoting::kTsv) return PutEscaped(field);
        if (!NeedsQuotes(field)) return out_.Put(field);
        out_.Put('"');
        for (size_t quote; (quote = field.find('"')) != std::string_view::npos;) {
            out_.Put(field.substr(0, quote + 1));
            out_.Put('"');
            field.remove_prefix(quote + 1);
        }
        out_.Put(field);
        out_.Put('"');
    }

    void PutEscaped(std::string_view field) {
        for (char c : field) {
            switch (c) {
                case '\t': out_.Put("\\t"); break;
                case '\n': out_.Put("\\n"); break;
                case '\r': out_.Put("\\r"); break;
                case '\\': out_.Put("\\\\"); break;
                default: out_.Put(c);
            }
        }
    }

    OutputBuffer &out_;
    ValueFormatter &values_;
    DelimitedOptions options_;
    Quoting quoting_;
    size_t columns_ = 0;
    bool special_[256] = {};  // bytes that make a CSV field need quotes
    // The four special bytes, each repeated in a word.
    const uint64_t specialWords_[4] = {
        0x0101010101010101ull * static_cast<unsigned char>(options_.delimiter),
        0x0101010101010101ull * '"', 0x0101010101010101ull * '\n',
        0x0101010101010101ull * '\r'};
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
