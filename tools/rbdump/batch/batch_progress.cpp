// The batch's progress line and summary.
#include "batch_progress.h"

#include <unistd.h>

#include <cstdio>

namespace rbdump::batch {

// Keeps running totals for a batch and prints them on stderr. Each Ended adds one database to the
// totals and, when progress is wanted and stderr is a terminal, redraws the line through Show.
// Summarize prints the same totals whether or not the line was enabled, so it belongs after the
// last Ended.
BatchProgress::BatchProgress(bool enabled, size_t total, uint64_t totalBytes, size_t skipped)
    : enabled_(enabled && isatty(2) != 0),
      total_(total),
      totalBytes_(totalBytes),
      skipped_(skipped),
      start_(std::chrono::steady_clock::now()) {}

void BatchProgress::Ended(const StatusRecord &record, uint64_t dataBytes) {
    ++done_;
    doneBytes_ += dataBytes;
    for (const TableCount &table : record.tables) rows_ += table.recordsWritten;
    ++counts_[record.outcome];
    if (record.outcome != Outcome::kComplete)
        listed_.push_back(std::string(OutcomeName(record.outcome)) + ": " + record.database +
                          (record.message.empty() ? "" : ": " + record.message));
    if (enabled_) Show();
}

void BatchProgress::Show() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double perSecond = seconds > 0 ? static_cast<double>(rows_) / seconds : 0;
    // Assumes the bytes still to do go at the average pace so far: 200 of 800 bytes done in 10 s
    // gives 10 * 600 / 200 = 30 s. Until a byte is done there is no pace, and 0 is shown.
    const double left = doneBytes_ > 0 ? seconds * static_cast<double>(totalBytes_ - doneBytes_) /
                                             static_cast<double>(doneBytes_)
                                       : 0;
    std::fprintf(stderr, "\r\033[Krbdump: batch: %zu of %zu databases, %.0f rows/s, %.0f s left",
                 done_, total_, perSecond, left);
    shown_ = true;
}

void BatchProgress::Summarize(bool stopped) {
    if (shown_) std::fputs("\r\033[K", stderr);
    std::string line = std::to_string(done_) + (done_ == 1 ? " database" : " databases");
    std::string counts;
    // The map iterates in the order of Outcome's values, so the summary does not depend on which
    // child ended first.
    for (const auto &[outcome, count] : counts_)
        counts += (counts.empty() ? ": " : ", ") + std::to_string(count) + " " + OutcomeName(outcome);
    line += counts;
    if (skipped_ > 0) line += "; " + std::to_string(skipped_) + " complete before, skipped";
    if (stopped) line += "; stopped at the first failure (--fail-fast)";
    std::fprintf(stderr, "rbdump: batch: %s\n", line.c_str());
    for (const std::string &listed : listed_) std::fprintf(stderr, "rbdump: batch: %s\n", listed.c_str());
}

}  // namespace rbdump::batch
