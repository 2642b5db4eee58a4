// One mutex for the queue and the pages' states: a page is a few hundred kilobytes of
// compression, so the lock is taken rarely.
#include "page_queue.h"

#include <algorithm>
#include <array>

#include "compressor.h"

namespace rbparquet {

namespace {

// A thread's compressor per codec, made when it first compresses with that codec.
Compressor &ThreadCompressor(Compression compression) {
    // Being thread_local, the compressors need no lock. The codec's enum value is the index, and
    // at() throws for a value of 3 or more.
    thread_local std::array<std::unique_ptr<Compressor>, 3> compressors;
    std::unique_ptr<Compressor> &compressor = compressors.at(static_cast<size_t>(compression));
    if (!compressor) compressor = std::make_unique<Compressor>(compression);
    return *compressor;
}

}  // namespace

void CompressPage(PendingPage &page) {
    const std::string_view compressed = ThreadCompressor(page.compression).Compress(page.plain);
    // Compress gives back only a view, so the page takes a copy that it owns.
    page.compressed.assign(compressed);
    // Swapping with a temporary gives up the storage of plain, which clear() would keep.
    std::string().swap(page.plain);
}

void PageQueue::Post(std::shared_ptr<PendingPage> page) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(page));
    }
    changed_.notify_one();
}

void PageQueue::Complete(PendingPage &page) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Help pops a page and sets kTaken under one hold of the lock, so kWaiting here means the page
    // is still in waiting_ and find_if finds it. The state stays kWaiting after the owner
    // compresses the page, so Complete must not be called on it a second time.
    if (page.state == PendingPage::State::kWaiting) {
        waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(),
                                    [&](const auto &posted) { return posted.get() == &page; }));
        // Once erased, the page is out of the helpers' reach and can be compressed without the
        // lock.
        lock.unlock();
        CompressPage(page);
        return;
    }
    changed_.wait(lock, [&] { return page.state == PendingPage::State::kDone; });
    if (page.failure) std::rethrow_exception(page.failure);
}

void PageQueue::Help() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return released_ || !waiting_.empty(); });
        // Pages still waiting at the release are left to their owners, who compress them in
        // Complete.
        if (released_) return;
        const std::shared_ptr<PendingPage> page = std::move(waiting_.front());
        waiting_.pop_front();
        page->state = PendingPage::State::kTaken;
        lock.unlock();
        try {
            CompressPage(*page);
        } catch (...) {
            // Stored instead of thrown, so that kDone is still set below; otherwise the owner
            // would wait forever.
            page->failure = std::current_exception();
        }
        lock.lock();
        page->state = PendingPage::State::kDone;
        changed_.notify_all();
    }
}

void PageQueue::Release() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

CompressionHelpers::CompressionHelpers() : queue_(std::make_unique<PageQueue>()) {}
CompressionHelpers::~CompressionHelpers() = default;
void CompressionHelpers::Help() { queue_->Help(); }
void CompressionHelpers::Release() { queue_->Release(); }

}  // namespace rbparquet
