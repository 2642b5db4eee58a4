// Outcome names and the exit codes of the child.
#include "outcome.h"

#include <iterator>

#include "failure.h"

namespace rbdump::batch {

namespace {

struct OutcomeRow {
    Outcome outcome;
    const char *name;
};

constexpr OutcomeRow kOutcomes[] = {
    {Outcome::kComplete, "complete"},   {Outcome::kPartial, "partial"},
    {Outcome::kRefused, "refused"},     {Outcome::kIoError, "io-error"},
    {Outcome::kTimeout, "timeout"},     {Outcome::kStalled, "stalled"},
    {Outcome::kOutOfMemory, "out-of-memory"}, {Outcome::kCrashed, "crashed"},
};

}  // namespace

const char *OutcomeName(Outcome outcome) {
    for (const OutcomeRow &row : kOutcomes)
        if (row.outcome == outcome) return row.name;
    return "crashed";
}

std::optional<Outcome> OutcomeNamed(const std::string &name) {
    for (const OutcomeRow &row : kOutcomes)
        if (name == row.name) return row.outcome;
    return std::nullopt;
}

// rbdump's own exit codes (failure.h); anything else is a child gone wrong.
Outcome OutcomeOfExit(int exitCode) {
    switch (static_cast<ExitCode>(exitCode)) {
        case ExitCode::kSuccess: return Outcome::kComplete;
        case ExitCode::kIncomplete: return Outcome::kPartial;
        case ExitCode::kUsage:
        case ExitCode::kNotFound:
        case ExitCode::kSchema:
        case ExitCode::kNoTables: return Outcome::kRefused;
        case ExitCode::kOutput:
        case ExitCode::kLibrary:
        case ExitCode::kConnection:
        case ExitCode::kRead: return Outcome::kIoError;
    }
    return Outcome::kCrashed;
}

}  // namespace rbdump::batch
