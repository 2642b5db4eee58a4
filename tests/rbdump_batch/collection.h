// The test kit of rbdump batch: collections of databases written into a folder, a run of
// the built rbdump, the status records it appends, and the files of an output folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"

namespace batch_test {

namespace fs = std::filesystem;

// The test hook of the batch's child (tools/rbdump/batch/child_report.h).
inline constexpr const char *kFaultVariable = "RBDUMP_BATCH_TEST_FAULT";

// One database of a collection: its data file, and the outcome the batch must record.
struct Expected {
    fs::path dataFile;
    std::string outcome;
};

// `count` random databases (seeds 1..count) under `folder`/random, each in a folder of its own.
std::vector<Expected> WriteRandomDatabases(const fs::path &folder, int count);
// Every hostile database under `folder`/hostile, with the outcome rbdump export's exit
// code for it calls for (found by exporting it into `probe`).
std::vector<Expected> WriteHostileDatabases(const fs::path &folder, const fs::path &probe);
// Pairs of files named like a database that are none: text, and empty files.
std::vector<Expected> WriteNonDatabases(const fs::path &folder);
// A database whose data file is a FIFO nobody writes to.
Expected WriteFifoDatabase(const fs::path &folder);
// One random database in `folder`/NAME, for the test hook to pick by NAME.
Expected WriteNamedDatabase(const fs::path &folder, const std::string &name,
                            const std::string &outcome);

rbtest::ChildResult Rbdump(const std::vector<std::string> &arguments,
                           const std::vector<std::string> &environment = {});

// The records of OUTDIR/status.jsonl (or another status file), in order.
std::vector<nlohmann::json> StatusRecords(const fs::path &file);
// The last record of each database.
std::map<std::string, nlohmann::json> LastRecords(const std::vector<nlohmann::json> &records);

// Every file under `folder`, by its path relative to it, with its bytes.
std::map<std::string, std::string> FilesUnder(const fs::path &folder);

// The formats batch -f takes, as its help lists them.
std::vector<std::string> Formats();

// rbdump export DB -o DIR/ with `options`, into a fresh folder; its files.
std::map<std::string, std::string> ExportAlone(const fs::path &dataFile, const fs::path &scratch,
                                               const std::vector<std::string> &options);

}  // namespace batch_test
