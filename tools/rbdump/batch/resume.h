// What a rerun of a batch may skip: a database whose last record says complete, for the
// same files (sizes and modification times of both unchanged), the same output and the
// same options. Everything else is done again.
#pragma once

#include <optional>
#include <string>

#include "status_record.h"

namespace rbdump::batch {

// The file's stamp; nothing when it cannot be stat'ed.
std::optional<FileStamp> StampOf(const std::string &path);

// Whether `last` (the database's last record, if any) lets the batch skip the database it
// is about to run, whose record read back (ReadBack) is `next`: the fields known before the
// run (files, stamps, output, options).
bool MaySkip(const StatusRecord *last, const StatusRecord &next);

}  // namespace rbdump::batch
