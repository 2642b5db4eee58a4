// The hand-over of formatted bytes from the workers to the writer of a single output.
#include "ordered_hand_over.h"

#include <string_view>
#include <utility>

namespace rbdump {

OrderedHandOver::OrderedHandOver(size_t tables, size_t workers, SlotQueue &queue)
    : queue_(queue), tables_(tables) {
    for (size_t worker = 0; worker < workers; ++worker)
        workers_.push_back(std::make_unique<Worker>(*this, worker));
    // A failure elsewhere stops the run while the writer or a worker may be waiting here.
    queue_.OnStop([this] {
        const std::lock_guard<std::mutex> lock(mutex_);
        queued_.notify_all();
        for (const std::unique_ptr<Worker> &worker : workers_) worker->returned.notify_all();
    });
}

OrderedHandOver::Worker::Worker(OrderedHandOver &owner, size_t index)
    : owner_(owner), index_(index) {
    for (size_t i = 0; i < kChunksPerWorker; ++i)
        free.emplace_back(new char[OutputBuffer::kSize]);  // untouched until filled
}

template <typename Ready>
void OrderedHandOver::WaitFor(std::condition_variable &signal, std::unique_lock<std::mutex> &lock,
                              Ready ready) {
    signal.wait(lock, [&] { return queue_.stopped() || ready(); });
    if (queue_.stopped()) throw Stopped{};
}

OutputBuffer &OrderedHandOver::BufferFor(size_t slot, size_t worker) {
    workers_[worker]->slot = slot;
    tables_[slot].worker = worker;  // read by this worker's thread only
    return workers_[worker]->buffer;
}

void OrderedHandOver::Worker::Take(std::unique_ptr<char[]> &chunk, size_t used) {
    std::unique_lock<std::mutex> lock(owner_.mutex_);
    owner_.WaitFor(returned, lock, [&] { return !free.empty(); });
    owner_.tables_[slot].full.push_back({std::move(chunk), used, index_});
    chunk = std::move(free.back());
    free.pop_back();
    owner_.queued_.notify_one();
}

void OrderedHandOver::EndTable(size_t slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    tables_[slot].ended = true;
    queued_.notify_one();
    if (queue_.AllTaken()) Retire(*workers_[tables_[slot].worker], lock);
}

// The chunks are freed outside the lock, so that the writer, which takes it for every chunk,
// never waits while their pages are unmapped.
void OrderedHandOver::Retire(Worker &worker, std::unique_lock<std::mutex> &lock) {
    while (worker.freed < kChunksPerWorker) {
        WaitFor(worker.returned, lock, [&] { return !worker.free.empty(); });
        std::vector<std::unique_ptr<char[]>> back;
        back.swap(worker.free);
        worker.freed += back.size();
        lock.unlock();
        back.clear();
        lock.lock();
    }
}

void OrderedHandOver::Drain(OutputBuffer &out, size_t &slot) {
    for (slot = 0; slot < tables_.size(); ++slot) {
        Table &table = tables_[slot];
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            WaitFor(queued_, lock, [&] { return !table.full.empty() || table.ended; });
            if (table.full.empty()) break;
            Chunk chunk = std::move(table.full.front());
            table.full.pop_front();
            lock.unlock();
            out.WriteThrough(std::string_view(chunk.bytes.get(), chunk.used));
            lock.lock();
            Worker &owner = *workers_[chunk.worker];
            owner.free.push_back(std::move(chunk.bytes));
            owner.returned.notify_one();
        }
    }
}

}  // namespace rbdump
