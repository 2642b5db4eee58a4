// Writes every table of a database to OUTDIR/TABLE.parquet through the Parquet writer, the
// way a front end does: a kit stream held to the writer's date range, its batches into a
// TableWriter, the stream's result into the footer. Each table's notes go to stdout as one
// JSON line, for the readers' tests to check:
//
//   write_tables DATABASE OUTDIR [--compression NAME] [--row-group-rows N]
//                [--row-group-bytes N] [--dictionary-bytes N] [--currency-decimals N] [--julian-days]
//                [--columns I,J,...]
//
//   {"table": NAME, "file": PATH, "records": N, "notes": [...]}
//   {"table": NAME, "skipped": "no columns"}
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rbhost/database.h"
#include "rbhost/error.h"
#include "rbhost/open.h"
#include "rbparquet/writer.h"

namespace {

struct Arguments {
    std::string database;
    std::string folder;
    rbparquet::WriterOptions writer;
    std::vector<size_t> columns;
};

std::vector<size_t> Indexes(const std::string &list) {
    std::vector<size_t> indexes;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) indexes.push_back(std::stoul(item));
    return indexes;
}

Arguments Parse(int argc, char **argv) {
    if (argc < 3) throw std::invalid_argument("usage: write_tables DATABASE OUTDIR [options]");
    Arguments arguments{argv[1], argv[2], {}, {}};
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--julian-days") {
            arguments.writer.dates = rbparquet::DateForm::kJulianDay;
            continue;
        }
        if (i + 1 == argc) throw std::invalid_argument(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--compression") {
            if (!rbparquet::ParseCompression(value, arguments.writer.compression))
                throw std::invalid_argument("no compression " + value);
        } else if (option == "--row-group-rows") {
            arguments.writer.rowGroupRows = std::stoul(value);
        } else if (option == "--row-group-bytes") {
            arguments.writer.rowGroupBytes = std::stoul(value);
        } else if (option == "--dictionary-bytes") {
            arguments.writer.dictionaryBytes = std::stoul(value);
        } else if (option == "--currency-decimals") {
            arguments.writer.currencyDecimals = std::stoi(value);
        } else if (option == "--columns") {
            arguments.columns = Indexes(value);
        } else {
            throw std::invalid_argument("unknown option " + option);
        }
    }
    return arguments;
}

nlohmann::json WriteTable(const rbhost::Database &database, size_t index,
                          const Arguments &arguments) {
    const rbhost::TableInfo &listed = database.tables()[index];
    if (!rbparquet::CanWrite(listed)) return {{"table", listed.name}, {"skipped", "no columns"}};
    rbhost::StreamOptions options;
    options.columns = arguments.columns;
    if (arguments.writer.dates == rbparquet::DateForm::kDate)
        options.dates = rbparquet::kParquetDates;
    rbhost::TableStream stream(database);
    stream.Begin(index, options);
    const std::string path = arguments.folder + "/" + listed.name + ".parquet";
    rbparquet::FileOutput output(path);
    rbparquet::TableWriter writer(output, stream.table(), arguments.writer);
    while (const rbhost::RowBatch *batch = stream.Next()) writer.Rows(*batch);
    const rbhost::TableResult result = stream.result();
    const std::string &dataFile = database.paths().dataFile;
    writer.Finish(result, dataFile);
    output.Commit();
    nlohmann::json notes = rbhost::DescribeValueChanges(dataFile, stream.table(), result,
                                                        "written as null");
    return {{"table", listed.name}, {"file", path}, {"records", result.records},
            {"notes", notes}};
}

}  // namespace

int main(int argc, char **argv) {
    try {
        const Arguments arguments = Parse(argc, argv);
        const rbhost::Database database = rbhost::Open(arguments.database);
        for (size_t index = 0; index < database.tables().size(); ++index)
            std::cout << WriteTable(database, index, arguments).dump() << "\n";
        return 0;
    } catch (const std::exception &error) {
        std::cerr << "write_tables: " << error.what() << "\n";
        return 1;
    }
}
