// The stream is held to the DATE range (unless dates are raw Julian day numbers), each batch
// goes to the writer as it comes, and the file takes its name only once the footer is in.
#include "parquet_export.h"

#include <stdexcept>

#include "open_database.h"
#include "rbparquet/writer.h"
#include "table_summary.h"

namespace rbpy {

py::dict WriteParquet(const OpenDatabase &database, size_t table, const std::string &path,
                      const std::string &compression, const ReadOptions &options,
                      std::optional<std::vector<size_t>> columns) {
    rbparquet::WriterOptions writer;
    if (!rbparquet::ParseCompression(compression, writer.compression))
        throw std::invalid_argument("compression must be 'zstd', 'snappy' or 'none', not '" +
                                    compression + "'");
    writer.currencyDecimals = options.currencyDecimals;
    writer.dates = options.rawDates ? rbparquet::DateForm::kJulianDay : rbparquet::DateForm::kDate;
    rbhost::StreamOptions stream;
    if (columns) stream.columns = std::move(*columns);
    if (!options.rawDates) stream.dates = rbparquet::kParquetDates;

    rbhost::TableResult result;
    std::optional<rbhost::TableInfo> streamed;
    {
        py::gil_scoped_release unlocked;
        rbhost::TableStream reader(database.database());
        reader.Begin(table, stream);
        streamed = reader.table();
        rbparquet::FileOutput output(path);
        rbparquet::TableWriter file(output, *streamed, writer);
        while (const rbhost::RowBatch *batch = reader.Next()) file.Rows(*batch);
        result = reader.result();
        file.Finish(result, database.dataFile());
        output.Commit();
    }
    return TableSummary(database.dataFile(), *streamed, database.database().tables()[table],
                        result, "exported", "written as null");
}

}  // namespace rbpy
