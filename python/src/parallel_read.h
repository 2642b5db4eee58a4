// Tables read on worker threads for one consumer thread, the part of reading into pandas
// that needs no Python: each worker streams whole tables on a kit stream of its own, writes
// the numbers, times and null masks of each batch into its table's columns, and hands the
// batch on to the consumer for the values only the consumer can make (texts, dates,
// amounts). Nothing here touches Python, so that it runs, and is tested, without it.
//
// A failure ends a read as it would end one thread reading the tables one after the other:
// once the table at some position has failed (in a worker, or in the consumer, which says
// so with Fail), no table after it is begun and those being read stop, while the tables
// before it are read to their end. The consumer then reports the failure of the lowest
// position, having finished every table before it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "column_arrays.h"
#include "rbhost/batch.h"
#include "rbhost/database.h"

namespace rbpy {

// One table to read: its position in the database's tables, and the columns wanted
// (positions in the table, each once, in the order wanted; none at all when the list is
// empty; every column without it).
struct TableRequest {
    size_t table = 0;
    std::optional<std::vector<size_t>> columns;
};

// What the read of one requested table gave, once its end has been handed on.
struct TableRead {
    rbhost::TableInfo table;  // the stream's table (projected to the columns asked for)
    std::vector<ColumnArrays> columns;
    rbhost::TableResult result;
    std::exception_ptr failure;  // the kit's failure that ended the table, if any
};

// One item handed to the consumer: a batch of a table's rows, or the end of that table.
struct Handed {
    size_t slot = 0;          // the table's position among the requests
    bool end = false;         // the table is read (or failed, or was stopped): no batch
    uint64_t rowsBefore = 0;  // rows of the table handed on before this batch
    rbhost::RowBatch batch;   // the consumer's until it gives the item back
    size_t worker = 0;        // whose item it is
};

class ParallelRead {
public:
    // Starts `workers` workers (0: one per CPU), never more than the tables requested nor
    // fewer than one, on the requested tables of `database`, which must outlive this
    // object; `rawDates` makes dates int32 columns. Workers never call the consumer: it
    // may hold a lock of its own (Python's GIL) while it waits on them or stops them.
    ParallelRead(const rbhost::Database &database, std::vector<TableRequest> requests,
                 bool rawDates, size_t workers);
    // Stops the workers and waits for them.
    ~ParallelRead();
    ParallelRead(const ParallelRead &) = delete;
    ParallelRead &operator=(const ParallelRead &) = delete;

    // For the one consumer thread. Poll gives the next item handed on, or null when none
    // is waiting; Wait waits for one and gives null once every worker has finished and
    // nothing is left. The items of one table come in the order of its rows, its end last.
    Handed *Poll();
    Handed *Wait();
    // Gives an item back to its worker, which fills its batch again. Every item taken is
    // given back before the read is destroyed.
    void GiveBack(Handed *item);
    // The consumer failed at the table in `slot`: as for a worker's failure, no table after
    // it is begun and those being read stop.
    void Fail(size_t slot);
    // Stops every table: the workers hand on the ends of those they are reading and finish.
    void StopAll();
    // A table's read, complete once its end item has been handed on.
    TableRead &read(size_t slot) { return reads_[slot]; }
    size_t size() const { return requests_.size(); }
    size_t workers() const { return workers_; }

private:
    // Items each worker owns: enough to stream the next batches while the consumer makes
    // the objects of the earlier ones, and a bound on the rows held.
    static constexpr size_t kItemsPerWorker = 2;

    void Work(size_t worker);
    void ReadTable(size_t worker, rbhost::TableStream &stream, size_t slot);
    std::optional<size_t> TakeSlot();
    bool Stopped(size_t slot) const { return slot >= failed_.load(std::memory_order_acquire); }
    // A free item of the worker's, waiting for one; null once the table in `slot` is
    // stopped. Without a slot, it waits for the item however the read stands.
    Handed *FreeItem(size_t worker, std::optional<size_t> slot);
    void HandOn(Handed *item);
    void RecordFailure(size_t slot);

    const rbhost::Database &database_;
    const std::vector<TableRequest> requests_;
    const bool rawDates_;
    std::vector<TableRead> reads_;
    std::atomic<size_t> next_{0};
    std::atomic<size_t> failed_;  // the lowest slot failed or stopped; size() when none

    std::mutex mutex_;
    std::condition_variable handedOn_;  // the consumer waits on it
    std::deque<Handed *> ready_;
    // Per worker: its free items, and the signal it waits on for one (a signal of its own,
    // so that an item given back wakes its worker only).
    struct FreeItems {
        std::vector<Handed *> items;
        std::condition_variable givenBack;
    };
    std::unique_ptr<FreeItems[]> free_;
    size_t workers_ = 0;
    std::vector<std::unique_ptr<Handed>> items_;
    size_t running_ = 0;  // workers not finished

    std::vector<std::thread> threads_;
};

}  // namespace rbpy
