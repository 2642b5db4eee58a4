// CSV and TSV output of one table: one header row of column names, then one row per record.
#include <algorithm>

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
        if (value.kind == CellKind::kNull) return PutNull();
        if (value.kind == CellKind::kText) return PutField(value.text);
        char text[kValueTextMax];
        const size_t length = values_.Format(column, value, text);
        if (length == 0) return PutNull();
        PutField(std::string_view(text, length));
    }

    void EndRecord() override { out_.Put(options_.lineEnd); }
    void EndTable() override {}
    void Finish() override {}

private:
    // A record of one empty field would be an empty line, which CSV readers skip: the field
    // is written quoted, as an empty text is.
    void PutNull() {
        if (quoting_ == Quoting::kCsv && columns_ == 1 && options_.nullText.empty())
            return out_.Put("\"\"");
        out_.Put(options_.nullText);
    }

    bool NeedsQuotes(std::string_view field) const {
        if (field == options_.nullText) return true;
        return std::any_of(field.begin(), field.end(),
                           [this](char c) { return special_[static_cast<unsigned char>(c)]; });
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
