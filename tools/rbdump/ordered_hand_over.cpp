// The hand-over of batches from the workers to the writer of a single output.
#include "ordered_hand_over.h"

#include <cstring>

namespace rbdump {

void CopyBatch(const rbhost::RowBatch &from, rbhost::RowBatch &to) {
    to.rows = from.rows;
    to.lastRecordPosition = from.lastRecordPosition;
    to.columns.resize(from.columns.size());
    for (size_t column = 0; column < from.columns.size(); ++column) {
        const rbhost::ColumnValues &source = from.columns[column];
        rbhost::ColumnValues &copy = to.columns[column];
        copy.type = source.type;
        copy.nulls.assign(source.nulls.begin(), source.nulls.end());
        copy.integers.assign(source.integers.begin(), source.integers.end());
        copy.seconds.assign(source.seconds.begin(), source.seconds.end());
        copy.reals.assign(source.reals.begin(), source.reals.end());
        copy.doubles.assign(source.doubles.begin(), source.doubles.end());
        copy.currency.assign(source.currency.begin(), source.currency.end());
        copy.currencyFlags.assign(source.currencyFlags.begin(), source.currencyFlags.end());
        copy.offsets.assign(source.offsets.begin(), source.offsets.end());
        const std::string_view text = source.text.view();
        copy.text.clear();
        // An empty view may hold no storage at all: memcpy takes no null pointer.
        if (text.empty()) continue;
        std::memcpy(copy.text.Room(text.size()), text.data(), text.size());
        copy.text.Commit(text.size());
    }
}

OrderedHandOver::OrderedHandOver(size_t tables, size_t workers, SlotQueue &queue)
    : queue_(queue), tables_(tables) {
    for (size_t worker = 0; worker < workers; ++worker) {
        workers_.push_back(std::make_unique<Worker>(*this));
        workers_.back()->index = worker;
    }
}

OrderedHandOver::Worker::Worker(OrderedHandOver &owner) : owner_(owner) {
    for (size_t i = 0; i < kBatchesPerWorker; ++i) {
        batches_.push_back(std::make_unique<rbhost::RowBatch>());
        free.push_back(batches_.back().get());
    }
}

template <typename Ready>
void OrderedHandOver::WaitFor(std::unique_lock<std::mutex> &lock, Ready ready) {
    queue_.changed().wait(lock, [&] { return queue_.stopped() || ready(); });
    if (queue_.stopped()) throw Stopped{};
}

rbhost::BatchConsumer &OrderedHandOver::ConsumerFor(size_t slot, size_t worker) {
    workers_[worker]->slot = slot;
    return *workers_[worker];
}

void OrderedHandOver::Worker::BeginTable(const rbhost::TableInfo &table) {
    std::unique_lock<std::mutex> lock(owner_.queue_.mutex());
    owner_.WaitFor(lock, [&] { return free.size() == kBatchesPerWorker; });
    Table &entry = owner_.tables_[slot];
    entry.info = table;
    entry.worker = index;
    entry.begun = true;
    owner_.queue_.changed().notify_all();
}

void OrderedHandOver::Worker::Rows(const rbhost::RowBatch &batch) {
    std::unique_lock<std::mutex> lock(owner_.queue_.mutex());
    owner_.WaitFor(lock, [&] { return !free.empty(); });
    rbhost::RowBatch *copy = free.back();
    free.pop_back();
    lock.unlock();
    CopyBatch(batch, *copy);
    lock.lock();
    owner_.tables_[slot].full.push_back(copy);
    owner_.queue_.changed().notify_all();
}

void OrderedHandOver::Worker::EndTable(const rbhost::TableResult &result) {
    const std::lock_guard<std::mutex> lock(owner_.queue_.mutex());
    Table &entry = owner_.tables_[slot];
    entry.result = result;
    entry.ended = true;
    owner_.queue_.changed().notify_all();
}

void OrderedHandOver::Drain(rbhost::BatchConsumer &sink, size_t &slot) {
    for (slot = 0; slot < tables_.size(); ++slot) {
        Table &table = tables_[slot];
        std::unique_lock<std::mutex> lock(queue_.mutex());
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
            queue_.changed().notify_all();
            lock.unlock();
        }
        lock.unlock();
        sink.EndTable(table.result);
    }
}

}  // namespace rbdump
