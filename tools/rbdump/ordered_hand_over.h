// Batches of the chosen tables on their way from the workers to the one writer of a single
// output, which takes the tables in catalog order. Each worker owns kBatchesPerWorker
// batches: it takes its stream's batches by swapping them with those the writer has given
// back (so the stream refills a batch that has grown already) and waits while all of them
// are on their way, and it begins a table only once the writer has given back every batch
// of its table before. So at most workers x kBatchesPerWorker batches wait, whatever the
// tables' sizes, and the writer's table is always being read by some worker.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "rbhost/batch.h"
#include "rbhost/table.h"
#include "workers.h"

namespace rbdump {

class OrderedHandOver {
public:
    static constexpr size_t kBatchesPerWorker = 4;

    // The workers must take the tables in catalog order (HandOut::kCatalogOrder).
    OrderedHandOver(size_t tables, size_t workers, SlotQueue &queue);

    // The consumer of chosen table `slot` on worker `worker`.
    rbhost::BatchConsumer &ConsumerFor(size_t slot, size_t worker);

    // Passes every table to `sink` in slot order; `slot` follows the table it is at. Throws
    // Stopped when the run is stopped.
    void Drain(rbhost::BatchConsumer &sink, size_t &slot);

private:
    struct Table {
        rbhost::TableInfo info;
        bool begun = false;
        bool ended = false;
        rbhost::TableResult result;
        size_t worker = 0;
        std::deque<rbhost::RowBatch *> full;  // batches the writer has still to take
    };

    class Worker final : public rbhost::BatchConsumer {
    public:
        explicit Worker(OrderedHandOver &owner);
        void BeginTable(const rbhost::TableInfo &table) override;
        void Rows(rbhost::RowBatch &batch) override;
        void EndTable(const rbhost::TableResult &result) override;

        size_t index = 0;
        size_t slot = 0;
        std::vector<rbhost::RowBatch *> free;  // batches the writer has given back

    private:
        OrderedHandOver &owner_;
        std::vector<std::unique_ptr<rbhost::RowBatch>> batches_;
    };

    // Waits under `lock` until `ready` holds; throws Stopped when the run stops first.
    template <typename Ready>
    void WaitFor(std::unique_lock<std::mutex> &lock, Ready ready);

    SlotQueue &queue_;
    // Guards the tables and the workers' free batches; signalled at every change and when
    // the queue stops.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Table> tables_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace rbdump
