// Parquet output through the Parquet writer (rbparquet): one table per file, its batches
// handed to the writer as they come, typed exactly (rbparquet/writer.h has the types). The
// file is the document's temporary file, opened here by its path; the export puts it in
// place once the footer is written and the file closed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "format_writer.h"

namespace rbdump {

namespace {

class ParquetWriter final : public FormatWriter {
public:
    ParquetWriter(const Document &document, const ValueFormatter &values,
                  const WriterOptions &options)
        : shownName_(document.shownName),
          sourceFile_(options.sourceFile),
          options_(options.parquet),
          fd_(open(document.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)) {
        if (fd_ < 0) FailWrite(shownName_, errno);
        options_.currencyDecimals = values.options().currencyDecimals;
        options_.dates = values.options().dates == DateStyle::kRaw
                             ? rbparquet::DateForm::kJulianDay
                             : rbparquet::DateForm::kDate;
        output_.emplace(fd_, shownName_);
    }

    ~ParquetWriter() override {
        writer_.reset();
        if (fd_ >= 0) close(fd_);
    }

    // `table` is the export's, which stays until the table has ended.
    void BeginTable(const TableInfo &table) override {
        Write([&] { writer_.emplace(*output_, table, options_); });
    }

    void Rows(const rbhost::RowBatch &batch) override {
        Write([&] { writer_->Rows(batch); });
    }

    void EndTable(const rbhost::TableResult &result) override {
        Write([&] { writer_->Finish(result, sourceFile_); });
        writer_.reset();
    }

    void Finish() override {
        const int closed = close(fd_);
        fd_ = -1;
        if (closed != 0) FailWrite(shownName_, errno);
    }

private:
    // Runs a step of the writer, whose failures to write end the export as every output's do.
    template <typename Step>
    void Write(Step step) {
        try {
            step();
        } catch (const rbparquet::WriteError &error) {
            FailWrite(shownName_, error.systemError());
        }
    }

    std::string shownName_;
    std::string sourceFile_;
    rbparquet::WriterOptions options_;
    int fd_;
    std::optional<rbparquet::DescriptorOutput> output_;
    std::optional<rbparquet::TableWriter> writer_;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeParquetWriter(const Document &document, ValueFormatter &values,
                                                const WriterOptions &options, bool) {
    return std::make_unique<ParquetWriter>(document, values, options);
}

}  // namespace rbdump
