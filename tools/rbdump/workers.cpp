// Worker threads and the hand-out list.
#include "workers.h"

#include <algorithm>
#include <latch>
#include <thread>

namespace rbdump {

std::optional<size_t> SlotQueue::Take() {
    for (;;) {
        const size_t at = next_.fetch_add(1, std::memory_order_relaxed);
        if (at >= order_.size()) return std::nullopt;
        const size_t slot = order_[at];
        if (slot < failedSlot_.load(std::memory_order_relaxed)) return slot;
    }
}

void SlotQueue::Fail(size_t slot, std::exception_ptr failure) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (slot < failedSlot_.load(std::memory_order_relaxed)) {
            failedSlot_.store(slot, std::memory_order_relaxed);
            failure_ = std::move(failure);
        }
    }
    changed_.notify_all();
}

void SlotQueue::RethrowFirst() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
}

void RunWorkers(size_t count, const std::function<void(size_t worker)> &work,
                const std::function<void()> &alongside) {
    if (count == 1 && !alongside) return work(0);
    // The workers start together once all exist: creating a thread maps its stack, and
    // while the first workers fault in their buffers that waits on them for the address
    // space, which spread the start of fifteen workers over 5 ms of a 20 ms count.
    std::latch created(static_cast<std::ptrdiff_t>(count));
    std::vector<std::jthread> threads;
    threads.reserve(count);
    try {
        for (size_t worker = 0; worker < count; ++worker)
            threads.emplace_back([&work, &created, worker] {
                created.arrive_and_wait();
                work(worker);
            });
    } catch (...) {
        // A thread that could not be made: those made go on (and are joined) without it.
        created.count_down(static_cast<std::ptrdiff_t>(count - threads.size()));
        throw;
    }
    if (alongside) alongside();
}

size_t WorkerCount(unsigned requested, size_t tables) {
    const size_t wanted =
        requested > 0 ? requested : std::max<size_t>(1, std::thread::hardware_concurrency());
    return std::max<size_t>(1, std::min(wanted, tables));
}

}  // namespace rbdump
