// Where each database of a batch writes: its output folder under OUTDIR, named from where
// it was found, and the PostgreSQL schema --load gives it; two databases that would write
// one folder (or one inside the other's) are refused before anything runs.
#pragma once

#include <string>
#include <vector>

#include "sources.h"

namespace rbdump::batch {

// A database found in folder SOURCE: <SOURCE's name>/<its folder relative to SOURCE>/<name>.
std::string OutputInFolder(const std::string &source, const std::string &dataFile);
// A database named itself: its folder relative to the current folder (an absolute path
// outside it without its leading /), then its name.
std::string OutputOfFile(const std::string &dataFile);

// The database's name in its output path: the data file's name without the digit and what
// follows it ("SHOP2.RBF" is SHOP).
std::string DatabaseName(const std::string &dataFile);

// Fails with kUsage naming both databases when two would share an output folder, or one
// would write inside the other's.
void RefuseClashes(const std::vector<FoundDatabase> &databases);

// The schema --load writes a database's tables to: its output path under load's name
// rules (A-Z folded to lower case); a name longer than PostgreSQL's 63 bytes is cut and
// ends in _ and eight hex digits of a hash of the whole name, so that names cut alike differ.
std::string SchemaNameFor(const std::string &output);

}  // namespace rbdump::batch
