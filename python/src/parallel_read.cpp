// The workers of a parallel read and their hand-over to the consumer: tables are taken in
// the order requested, each streamed whole by one worker, which keeps a few batches in
// flight to the consumer and fills the next one meanwhile.
#include "parallel_read.h"

#include <algorithm>

namespace rbpy {

ParallelRead::ParallelRead(const rbhost::Database &database, std::vector<TableRequest> requests,
                           bool rawDates, size_t workers)
    : database_(database),
      requests_(std::move(requests)),
      rawDates_(rawDates),
      reads_(requests_.size()),
      failed_(requests_.size()) {
    const size_t wanted =
        workers > 0 ? workers : std::max<size_t>(1, std::thread::hardware_concurrency());
    const size_t count = std::max<size_t>(1, std::min(wanted, requests_.size()));
    workers_ = count;
    free_ = std::make_unique<FreeItems[]>(count);
    for (size_t worker = 0; worker < count; ++worker) {
        for (size_t i = 0; i < kItemsPerWorker; ++i) {
            items_.push_back(std::make_unique<Handed>());
            items_.back()->worker = worker;
            free_[worker].items.push_back(items_.back().get());
        }
    }
    threads_.reserve(count);
    running_ = count;
    try {
        for (size_t worker = 0; worker < count; ++worker)
            threads_.emplace_back([this, worker] { Work(worker); });
    } catch (...) {
        // A thread that could not be made: the ones made stop, and are waited for.
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            running_ -= count - threads_.size();
        }
        StopAll();
        while (Handed *item = Wait()) GiveBack(item);
        for (std::thread &thread : threads_) thread.join();
        throw;
    }
}

ParallelRead::~ParallelRead() {
    // A consumer that left early leaves items handed on: given back, they let each worker
    // hand on the end of its table and finish.
    StopAll();
    while (Handed *item = Wait()) GiveBack(item);
    for (std::thread &thread : threads_) thread.join();
}

std::optional<size_t> ParallelRead::TakeSlot() {
    const size_t slot = next_.fetch_add(1, std::memory_order_relaxed);
    if (slot >= requests_.size() || Stopped(slot)) return std::nullopt;
    return slot;
}

void ParallelRead::Work(size_t worker) {
    // Everything a table's read throws is kept as its failure (ReadTable); what is left to
    // fail here is a stream that cannot be made, kept as the failure of the table taken.
    std::optional<rbhost::TableStream> stream;
    while (const std::optional<size_t> slot = TakeSlot()) {
        try {
            if (!stream) stream.emplace(database_);
            ReadTable(worker, *stream, *slot);
        } catch (...) {
            reads_[*slot].failure = std::current_exception();
            RecordFailure(*slot);
        }
        // The end of the table, which the consumer needs even when it was stopped: the
        // item waited for here comes back, as the consumer gives back every item.
        Handed *end = FreeItem(worker, std::nullopt);
        end->slot = *slot;
        end->end = true;
        HandOn(end);
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        --running_;
    }
    handedOn_.notify_all();
}

void ParallelRead::ReadTable(size_t worker, rbhost::TableStream &stream, size_t slot) {
    const TableRequest &request = requests_[slot];
    TableRead &read = reads_[slot];
    rbhost::StreamOptions options;
    const bool noColumns = request.columns && request.columns->empty();
    if (noColumns) options.cells = rbhost::CellDelivery::kPassedOver;
    if (request.columns) options.columns = *request.columns;
    stream.Begin(request.table, options);
    read.table = stream.table();
    read.columns.resize(noColumns ? 0 : read.table.columns.size());
    for (size_t i = 0; i < read.columns.size(); ++i) {
        read.columns[i].kind = KindOf(read.table.columns[i].type, rawDates_);
        read.columns[i].Reserve(RowsToReserve(read.table));
    }
    uint64_t rows = 0;
    while (Handed *item = FreeItem(worker, slot)) {
        bool more = false;
        try {
            more = stream.Next(item->batch);
            if (more) {
                for (size_t column = 0; column < read.columns.size(); ++column)
                    read.columns[column].Append(item->batch.columns[column], item->batch.rows);
            }
        } catch (...) {
            GiveBack(item);  // for the end of the table, which follows the failure
            throw;
        }
        if (!more) {
            GiveBack(item);
            read.result = stream.result();
            return;
        }
        item->slot = slot;
        item->end = false;
        item->rowsBefore = rows;
        rows += item->batch.rows;
        HandOn(item);
    }
}

Handed *ParallelRead::FreeItem(size_t worker, std::optional<size_t> slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto stopped = [&] { return slot && Stopped(*slot); };
    FreeItems &free = free_[worker];
    free.givenBack.wait(lock, [&] { return !free.items.empty() || stopped(); });
    if (stopped()) return nullptr;
    Handed *item = free.items.back();
    free.items.pop_back();
    return item;
}

void ParallelRead::HandOn(Handed *item) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ready_.push_back(item);
    }
    handedOn_.notify_one();
}

Handed *ParallelRead::Poll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (ready_.empty()) return nullptr;
    Handed *item = ready_.front();
    ready_.pop_front();
    return item;
}

Handed *ParallelRead::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    handedOn_.wait(lock, [&] { return !ready_.empty() || running_ == 0; });
    if (ready_.empty()) return nullptr;
    Handed *item = ready_.front();
    ready_.pop_front();
    return item;
}

void ParallelRead::GiveBack(Handed *item) {
    FreeItems &free = free_[item->worker];
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        free.items.push_back(item);
    }
    free.givenBack.notify_one();
}

void ParallelRead::RecordFailure(size_t slot) {
    {
        // Under the lock, so that a worker waiting for an item sees the stop; read without
        // it where a worker takes its next table or batch.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (slot < failed_.load(std::memory_order_relaxed))
            failed_.store(slot, std::memory_order_release);
    }
    for (size_t worker = 0; worker < workers_; ++worker) free_[worker].givenBack.notify_all();
}

void ParallelRead::Fail(size_t slot) { RecordFailure(slot); }

void ParallelRead::StopAll() { RecordFailure(0); }

}  // namespace rbpy
