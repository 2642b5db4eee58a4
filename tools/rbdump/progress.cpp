// Progress line drawing.
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace rbdump {

namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

// `last_` starts equal to `start_`, so the quiet start alone decides when the first line may
// appear.
Progress::Progress(bool enabled, uint64_t dataFileSize)
    : enabled_(enabled && isatty(STDERR_FILENO) == 1),
      size_(dataFileSize),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() {
    Clear();
}

void Progress::BeginTable(const std::string &name) {
    table_ = name;
    records_ = 0;
}

// Called for each batch, so the time checks come before any formatting. The percentage is computed
// in 64 bits, as position * 100 would overflow 32 bits beyond about 42.9 million; position 512 of
// 2048 gives 25.
void Progress::Show(uint32_t position) {
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < kQuietStart || now - last_ < kRedrawEvery) return;
    last_ = now;
    const unsigned percent =
        size_ == 0
            ? 0
            : static_cast<unsigned>(position >= size_ ? 100 : uint64_t{position} * 100 / size_);
    std::fprintf(stderr, "\rrbdump: %s: %llu records, %u%% of the data file\033[K", table_.c_str(),
                 static_cast<unsigned long long>(records_), percent);
    std::fflush(stderr);
    shown_ = true;
}

// Writes nothing unless a line is showing, so redirected output gets no escape codes and repeated
// calls do no harm.
void Progress::Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace rbdump
