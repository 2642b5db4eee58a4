// How one database of a batch ended, as its status record names it, and which endings
// count as failures of the batch.
#pragma once

#include <optional>
#include <string>

namespace rbdump::batch {

enum class Outcome {
    kComplete,     // every table written whole
    kPartial,      // written, with damage, lost tables, lost digits or dates written as null
    kRefused,      // not a database, or no user table: nothing to write
    kIoError,      // a file could not be read or written, or the server failed
    kTimeout,      // ran past --timeout and was killed
    kStalled,      // read and wrote nothing for --stall seconds and was killed
    kOutOfMemory,  // its resident memory passed --memory and it was killed
    kCrashed,      // ended by a signal nobody sent it
};

// The name in the status record: "complete", "out-of-memory", ...
const char *OutcomeName(Outcome outcome);
std::optional<Outcome> OutcomeNamed(const std::string &name);

// What the exit code of a child that ended by itself says.
Outcome OutcomeOfExit(int exitCode);

// Whether the outcome makes the batch end with exit code 1 (and stops a --fail-fast batch).
inline bool IsFailure(Outcome outcome) {
    return outcome != Outcome::kComplete && outcome != Outcome::kRefused;
}

}  // namespace rbdump::batch
