// Parallel streaming: worker threads that each take whole tables from one hand-out list,
// the bookkeeping of their failures so that a run ends as a run on one thread would, and
// the streaming of a session's chosen tables on them, in the order they are handed out.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "rbhost/database.h"
#include "session.h"

namespace rbdump {

// Thrown by a worker or the writer that sees the run stopped by a failure elsewhere; it is
// never the failure a run reports.
struct Stopped {};

// The slots (positions among the chosen tables) in the order the workers take them, the
// stop flag and the failures met.
class SlotQueue {
public:
    explicit SlotQueue(std::vector<size_t> order) : order_(std::move(order)) {}

    // The next slot to work on: none once every slot is taken, or the run is stopped; after
    // a failure, only the slots before the failed one, which a run on one thread would
    // have finished.
    std::optional<size_t> Take();
    // Records the failure met at `slot`: no slot after it is taken any more, stopped()
    // holds, and the first failure calls the wakes given to OnStop.
    void Fail(size_t slot, std::exception_ptr failure);
    // Whether every slot has been taken: Take gives none any more.
    bool AllTaken() const { return next_.load(std::memory_order_relaxed) >= order_.size(); }
    // Whether any slot has failed.
    bool stopped() const { return failedSlot_.load(std::memory_order_relaxed) != SIZE_MAX; }
    // Has `wake` called once the run stops, on the thread whose failure stops it, after
    // stopped() holds and with no lock of the queue held: how threads that wait on each
    // other's progress under a lock of their own learn of the stop (`wake` takes that lock
    // and signals them). Given before the workers start, and callable until they end.
    void OnStop(std::function<void()> wake);
    // Whether a slot before `slot` has failed.
    bool FailedBefore(size_t slot) const {
        return failedSlot_.load(std::memory_order_relaxed) < slot;
    }
    // The lowest slot that failed; the number of slots when none did.
    size_t failedSlot() const {
        return std::min(failedSlot_.load(std::memory_order_relaxed), order_.size());
    }
    // Rethrows the failure of the lowest slot, the one a run on one thread would have met
    // first; does nothing when there was none.
    void RethrowFirst() const;

private:
    std::vector<size_t> order_;
    std::atomic<size_t> next_{0};
    mutable std::mutex mutex_;  // guards failure_ and wakes_
    std::atomic<size_t> failedSlot_{SIZE_MAX};
    std::exception_ptr failure_;
    std::vector<std::function<void()>> wakes_;  // until the stop calls them
};

// Runs `work(worker)` on `count` threads (worker 0 to count - 1) while `alongside` runs on
// the calling thread, and waits for all of them. With one worker and nothing alongside,
// the work runs on the calling thread. `work` and `alongside` report their failures to the
// queue; anything they let escape ends the process.
void RunWorkers(size_t count, const std::function<void(size_t worker)> &work,
                const std::function<void()> &alongside = {});

// The number of workers for `tables` tables: `requested`, or one per CPU when it is 0, and
// never more than the tables.
size_t WorkerCount(unsigned requested, size_t tables);

// The order the workers take the chosen tables in: the largest first, so that the last
// table to finish is a small one; or catalog order, for outputs written in that order.
enum class HandOut { kLargestFirst, kCatalogOrder };

// The consumer of chosen table `slot` on worker `worker`, asked for on that worker's thread.
using ConsumerFor = std::function<rbhost::BatchConsumer &(size_t slot, size_t worker)>;

// The slots of the `chosen` tables in the order the workers are to take them.
std::vector<size_t> HandOutOrder(const Session &session, const std::vector<size_t> &chosen,
                                 HandOut order);

// What a worker does once no table is left for it while other workers still stream
// theirs: `help` runs until the last of them calls `release`.
struct IdleHelp {
    std::function<void()> help;
    std::function<void()> release;
};

// Streams the `chosen` tables (catalog positions, ascending) on `workers` threads, each with
// a stream of its own that starts at the table it takes from `queue`, with the progress
// line, under `options`. `alongside` (when given) runs on the calling thread meanwhile and
// reports its failures to the queue. `columns` (when given) holds per chosen table the
// columns its stream delivers, in place of options.columns. `idle` (when given) is what the
// workers that have no table left do meanwhile. Rethrows the failure of the lowest chosen
// table that failed, after every worker has ended.
StreamReport StreamTables(const Session &session, const std::vector<size_t> &chosen,
                          const rbhost::StreamOptions &options, size_t workers, SlotQueue &queue,
                          const ConsumerFor &consumerFor,
                          const std::function<void()> &alongside = {},
                          const std::vector<std::vector<size_t>> &columns = {},
                          const IdleHelp *idle = nullptr);

// Told of the report of every StreamTables that ends without a failure, with the catalog
// positions of its tables: how a child of `rbdump batch` hands its counts to the batch.
// Null (the default): nobody is told.
using StreamsEnded = void (*)(const Session &session, const std::vector<size_t> &chosen,
                              const StreamReport &report);
void TellStreamsEnded(StreamsEnded listener);

}  // namespace rbdump
