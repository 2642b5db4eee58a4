// The hand-over of batches from the workers to the writer of a single output.
#include "ordered_hand_over.h"

#include <utility>

namespace rbdump {

OrderedHandOver::OrderedHandOver(size_t tables, size_t workers, SlotQueue &queue)
    : queue_(queue), tables_(tables) {
    for (size_t worker = 0; worker < workers; ++worker) {
        workers_.push_back(std::make_unique<Worker>(*this));
        workers_.back()->index = worker;
    }
    // A failure elsewhere stops the run while the writer or a worker may be waiting here.
    queue_.OnStop([this] {
        const std::lock_guard<std::mutex> lock(mutex_);
        changed_.notify_all();
    });
}

OrderedHandOver::Worker::Worker(OrderedHandOver &owner) : owner_(owner) {
    for (size_t i = 0; i < kBatchesPerWorker; ++i) {
        batches_.push_back(std::make_unique<rbhost::RowBatch>());
        free.push_back(batches_.back().get());
    }
}

template <typename Ready>
void OrderedHandOver::WaitFor(std::unique_lock<std::mutex> &lock, Ready ready) {
    changed_.wait(lock, [&] { return queue_.stopped() || ready(); });
    if (queue_.stopped()) throw Stopped{};
}

rbhost::BatchConsumer &OrderedHandOver::ConsumerFor(size_t slot, size_t worker) {
    workers_[worker]->slot = slot;
    return *workers_[worker];
}

void OrderedHandOver::Worker::BeginTable(const rbhost::TableInfo &table) {
    std::unique_lock<std::mutex> lock(owner_.mutex_);
    owner_.WaitFor(lock, [&] { return free.size() == kBatchesPerWorker; });
    Table &entry = owner_.tables_[slot];
    entry.info = table;
    entry.worker = index;
    entry.begun = true;
    owner_.changed_.notify_all();
}

void OrderedHandOver::Worker::Rows(rbhost::RowBatch &batch) {
    std::unique_lock<std::mutex> lock(owner_.mutex_);
    owner_.WaitFor(lock, [&] { return !free.empty(); });
    rbhost::RowBatch *taken = free.back();
    free.pop_back();
    // The stream fills the batch given back next, in the capacity it has grown.
    std::swap(batch, *taken);
    owner_.tables_[slot].full.push_back(taken);
    owner_.changed_.notify_all();
}

void OrderedHandOver::Worker::EndTable(const rbhost::TableResult &result) {
    const std::lock_guard<std::mutex> lock(owner_.mutex_);
    Table &entry = owner_.tables_[slot];
    entry.result = result;
    entry.ended = true;
    owner_.changed_.notify_all();
}

void OrderedHandOver::Drain(rbhost::BatchConsumer &sink, size_t &slot) {
    for (slot = 0; slot < tables_.size(); ++slot) {
        Table &table = tables_[slot];
        std::unique_lock<std::mutex> lock(mutex_);
        WaitFor(lock, [&] { return table.begun; });
        lock.unlock();
        sink.BeginTable(table.info);
        for (;;) {
            lock.lock();
            WaitFor(lock, [&] { return !table.full.empty() || table.ended; });
            if (table.full.empty()) break;
            rbhost::RowBatch *batch = table.full.front();
            table.full.pop_front();
            lock.unlock();
            sink.Rows(*batch);
            lock.lock();
            workers_[table.worker]->free.push_back(batch);
            changed_.notify_all();
            lock.unlock();
        }
        lock.unlock();
        sink.EndTable(table.result);
    }
}

}  // namespace rbdump
