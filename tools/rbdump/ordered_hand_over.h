// The formatted bytes of the chosen tables on their way from the workers, each formatting
// the tables it reads, to the thread that writes a single output in catalog order. Each
// worker formats into an output buffer of its own; when it fills, its chunk goes to its
// table's queue in exchange for one of the worker's kChunksPerWorker free chunks, and the
// worker waits while none is free. So a worker holds at most (kChunksPerWorker + 1) x
// OutputBuffer::kSize formatted bytes, whatever the tables' sizes. The workers take the
// tables in catalog order, so every chunk of the worker of the writer's table is queued on
// that table or free: that worker always goes on. A worker that ends a table once every
// table is taken has no more to format: it frees its chunks on its own thread as the writer
// gives them back, so that releasing the memory of all workers does not wait for the writer
// at the end of the run.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "output_file.h"
#include "workers.h"

namespace rbdump {

class OrderedHandOver {
public:
    static constexpr size_t kChunksPerWorker = 16;

    // The workers must take the tables in catalog order (HandOut::kCatalogOrder).
    OrderedHandOver(size_t tables, size_t workers, SlotQueue &queue);

    // The buffer worker `worker` formats chosen table `slot` into; its chunks wait for the
    // writer on that table. Throws Stopped when the run stops while the worker waits.
    OutputBuffer &BufferFor(size_t slot, size_t worker);
    // Table `slot` is complete: its worker has flushed the buffer. When every table is
    // taken, the worker then waits for its chunks and frees them. Throws Stopped when the
    // run stops meanwhile.
    void EndTable(size_t slot);

    // Writes every table's bytes through `out` in slot order; `slot` follows the table it is
    // at. Throws Stopped when the run is stopped.
    void Drain(OutputBuffer &out, size_t &slot);

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        size_t used = 0;
        size_t worker = 0;  // whose chunk it is
    };

    struct Table {
        bool ended = false;
        size_t worker = 0;       // who formats it
        std::deque<Chunk> full;  // chunks the writer has still to write
    };

    class Worker final : public ChunkTaker {
    public:
        Worker(OrderedHandOver &owner, size_t index);
        void Take(std::unique_ptr<char[]> &chunk, size_t used) override;

        size_t slot = 0;
        std::vector<std::unique_ptr<char[]>> free;  // chunks the writer has given back
        size_t freed = 0;                           // chunks let go once retired
        // Signalled when the writer gives a chunk back, and when the queue stops.
        std::condition_variable returned;
        OutputBuffer buffer{*this};

    private:
        OrderedHandOver &owner_;
        size_t index_;
    };

    // Waits on `signal` under `lock` until `ready` holds; throws Stopped when the run stops
    // first.
    template <typename Ready>
    void WaitFor(std::condition_variable &signal, std::unique_lock<std::mutex> &lock,
                 Ready ready);
    // Frees the chunks of `worker` as they come back, until all have.
    void Retire(Worker &worker, std::unique_lock<std::mutex> &lock);

    SlotQueue &queue_;
    // Guards the tables and the workers' free chunks. Each waiter has a condition variable
    // of its own, so that a chunk written wakes only its worker.
    std::mutex mutex_;
    std::condition_variable queued_;  // signalled when a chunk or a table's end is queued
    std::vector<Table> tables_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace rbdump
