// A program on the installed Parquet writer: writes the first table of a database to a
// Parquet file and prints the number of rows written.
//
//   parquet_consumer DATABASE FILE.parquet
#include <rbhost/database.h>
#include <rbhost/open.h>
#include <rbparquet/writer.h>

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    try {
        const rbhost::Database database = rbhost::Open(argv[1]);
        rbhost::StreamOptions options;
        options.dates = rbparquet::kParquetDates;
        rbhost::TableStream stream(database);
        stream.Begin(0, options);
        rbparquet::FileOutput output(argv[2]);
        rbparquet::TableWriter writer(output, stream.table(), {});
        while (const rbhost::RowBatch *batch = stream.Next()) writer.Rows(*batch);
        writer.Finish(stream.result(), database.paths().dataFile);
        output.Commit();
        std::printf("%llu\n", static_cast<unsigned long long>(stream.result().records));
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "parquet_consumer: %s\n", error.what());
        return 1;
    }
}
