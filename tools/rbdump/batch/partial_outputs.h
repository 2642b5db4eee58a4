// The outputs of one database appear whole or not at all: its child writes them into a
// folder beside their place, named with a suffix a rerun knows, and the folder is renamed
// into place once the child has ended with something to keep. A batch killed meanwhile
// leaves that folder; the next run removes every one it finds under OUTDIR.
#pragma once

#include <string>

namespace rbdump::batch {

inline constexpr const char *kPartialSuffix = ".rbdump-partial";

// Where the child of `output` (relative to `outdir`) writes; its parent folders are made.
std::string PartialFolderFor(const std::string &outdir, const std::string &output);

// Removes every folder under `outdir` whose name ends in the suffix.
void RemovePartialFolders(const std::string &outdir);

// Replaces the output folder of `output` with its partial folder; with `sync` (--sync),
// every file and folder of it is fsync'd first, and the folder above it after, so that the
// outputs are on disk before their record is. Fails with kOutput.
void PutInPlace(const std::string &outdir, const std::string &output, bool sync);

// Removes the output folder of `output` and its partial folder, when there.
void RemoveOutputs(const std::string &outdir, const std::string &output);

}  // namespace rbdump::batch
