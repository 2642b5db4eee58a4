// The status record of one database of a batch: one JSON object on one line of
// OUTDIR/status.jsonl (and --status FILE), appended when the database ends. Scripts parse
// it: docs/rbdump.md lists every field with its stability, and a field is never renamed or
// given another meaning; new fields may appear. The rerun reads the records back to decide
// what it may skip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outcome.h"

namespace rbdump::batch {

// A file's size and modification time, as stat gives them when the database starts.
struct FileStamp {
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // nanoseconds since 1970
    bool operator==(const FileStamp &) const = default;
};

struct TableCount {
    std::string name;          // as rbdump shows it
    uint64_t catalogRecords;   // the record count the catalog holds
    uint64_t recordsWritten;   // the records the child wrote (or loaded)
};

struct StatusRecord {
    std::string database;    // the data file, as the batch found it
    std::string schemaFile;
    FileStamp data;
    FileStamp schema;
    std::string output;      // the output folder, relative to OUTDIR; empty with --load
    std::string pgSchema;    // --load: the PostgreSQL schema; empty otherwise
    std::vector<std::string> options;  // the options that shape the outputs, as given
    Outcome outcome = Outcome::kComplete;
    std::string signal;      // crashed: the signal's name ("SIGSEGV"); empty otherwise
    std::optional<int> exitCode;  // the child's exit code, when it exited by itself
    std::vector<TableCount> tables;
    double seconds = 0;
    std::string message;     // the last line the child printed on stderr, without "rbdump: "
};

// The record as one line of JSON, with its newline.
std::string StatusLine(const StatusRecord &record);

// The record a line holds; nothing for a line that is not a whole record.
std::optional<StatusRecord> ParseStatusLine(const std::string &line);

// `record` as a rerun reads it back: the same, but for bytes of its texts that are not
// UTF-8, which come back as characters (json_text.h). What a rerun compares with the
// records it read.
StatusRecord ReadBack(const StatusRecord &record);

}  // namespace rbdump::batch
