// Data pages on their way to being compressed: a column chunk makes each page a
// PendingPage when it is complete and either compresses it at once or hands it to the
// queue of the writers' CompressionHelpers, where a helping thread may take it; before the
// chunk is written, its owner compresses every page no helper took and waits for those
// taken. The same codec and level compress a page wherever it is done, so the file's bytes
// do not depend on which thread did it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "format_codes.h"
#include "rbparquet/writer.h"

namespace rbparquet {

struct PendingPage {
    PendingPage(Compression pageCompression, Encoding pageEncoding, int32_t pageValues)
        : compression(pageCompression), encoding(pageEncoding), values(pageValues) {}

    Compression compression;
    Encoding encoding;
    int32_t values;
    std::string plain;       // let go of once compressed
    size_t plainBytes = 0;   // its size, kept
    std::string compressed;  // once done
    // Guarded by the queue's mutex once the page is posted: taken by a helper, done by it.
    enum class State { kWaiting, kTaken, kDone } state = State::kWaiting;
    std::exception_ptr failure;  // met by a helper, rethrown to the owner
};

// Compresses `page` on the calling thread, with a compressor of the thread's own.
void CompressPage(PendingPage &page);

class PageQueue {
public:
    // Hands `page` over to the helpers.
    void Post(std::shared_ptr<PendingPage> page);
    // Makes `page` (posted) compressed: here when no helper has taken it, else waits for
    // the helper; rethrows a helper's failure.
    void Complete(PendingPage &page);
    // Compresses the pages posted, as they come, until Release.
    void Help();
    void Release();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<PendingPage>> waiting_;
    bool released_ = false;
};

}  // namespace rbparquet
