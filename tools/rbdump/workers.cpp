// Worker threads, the hand-out list and the streaming of the chosen tables on them.
#include "workers.h"

#include <algorithm>
#include <latch>
#include <thread>

#include "progress.h"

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
    std::vector<std::function<void()>> wakes;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!stopped()) wakes.swap(wakes_);
        if (slot < failedSlot_.load(std::memory_order_relaxed)) {
            failedSlot_.store(slot, std::memory_order_relaxed);
            failure_ = std::move(failure);
        }
    }
    for (const std::function<void()> &wake : wakes) wake();
}

void SlotQueue::OnStop(std::function<void()> wake) {
    const std::lock_guard<std::mutex> lock(mutex_);
    wakes_.push_back(std::move(wake));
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

namespace {

// The progress line, shared by the workers.
class SharedProgress {
public:
    SharedProgress(bool enabled, uint64_t dataFileSize) : progress_(enabled, dataFileSize) {}

    void BeginTable(const std::string &name) {
        const std::lock_guard<std::mutex> lock(mutex_);
        progress_.BeginTable(name);
    }
    void Records(uint64_t count, uint32_t position) {
        const std::lock_guard<std::mutex> lock(mutex_);
        progress_.Records(count, position);
    }

private:
    std::mutex mutex_;
    Progress progress_;
};

// Shows the progress line while a table streams.
class WithProgress final : public rbhost::BatchConsumer {
public:
    WithProgress(rbhost::BatchConsumer &consumer, SharedProgress &progress)
        : consumer_(consumer), progress_(progress) {}

    void BeginTable(const TableInfo &table) override {
        progress_.BeginTable(Escaped(table.name));
        consumer_.BeginTable(table);
    }
    void Rows(rbhost::RowBatch &batch) override {
        consumer_.Rows(batch);
        progress_.Records(batch.rows, batch.lastRecordPosition);
    }
    void EndTable(const rbhost::TableResult &result) override { consumer_.EndTable(result); }

private:
    rbhost::BatchConsumer &consumer_;
    SharedProgress &progress_;
};

// The bytes of a table's records as the catalog sizes them, for handing out the largest
// tables first.
uint64_t CatalogSize(const TableInfo &table) {
    uint64_t width = 1;
    for (const Column &column : table.columns) width += column.width;
    return width * table.recordCount;
}

StreamsEnded streamsEnded = nullptr;

}  // namespace

void TellStreamsEnded(StreamsEnded listener) {
    streamsEnded = listener;
}

std::vector<size_t> HandOutOrder(const Session &session, const std::vector<size_t> &chosen,
                                 HandOut order) {
    std::vector<size_t> slots(chosen.size());
    for (size_t slot = 0; slot < slots.size(); ++slot) slots[slot] = slot;
    if (order == HandOut::kLargestFirst)
        std::stable_sort(slots.begin(), slots.end(), [&](size_t a, size_t b) {
            return CatalogSize(session.catalog()[chosen[a]]) >
                   CatalogSize(session.catalog()[chosen[b]]);
        });
    return slots;
}

StreamReport StreamTables(const Session &session, const std::vector<size_t> &chosen,
                          const rbhost::StreamOptions &options, size_t workers, SlotQueue &queue,
                          const ConsumerFor &consumerFor, const std::function<void()> &alongside,
                          const std::vector<std::vector<size_t>> &columns, const IdleHelp *idle) {
    SharedProgress progress(!session.quiet, session.database.dataFileSize());
    std::vector<rbhost::TableResult> results(chosen.size());
    // The workers that have begun and not yet ended their tables, counted as they begin
    // rather than from `workers`, as fewer may start when a thread cannot be made: a help
    // released early only leaves the work to the others.
    std::atomic<size_t> streaming{0};
    // A worker goes on after a failure with the slots before it; its stream starts anew, as
    // the failure may have left it inside a table.
    const auto work = [&](size_t worker) {
        streaming.fetch_add(1);
        std::optional<rbhost::TableStream> stream;
        while (const std::optional<size_t> slot = queue.Take()) {
            try {
                if (!stream) stream.emplace(session.database);
                WithProgress shown(consumerFor(*slot, worker), progress);
                rbhost::StreamOptions tableOptions = options;
                if (!columns.empty()) tableOptions.columns = columns[*slot];
                results[*slot] = stream->Read(chosen[*slot], shown, tableOptions);
            } catch (const Stopped &) {
                stream.reset();
            } catch (...) {
                stream.reset();
                queue.Fail(*slot, std::current_exception());
            }
        }
        if (idle == nullptr) return;
        if (streaming.fetch_sub(1) == 1) {
            idle->release();
        } else {
            idle->help();
        }
    };
    RunWorkers(workers, work, alongside);
    queue.RethrowFirst();

    StreamReport report;
    for (size_t slot = 0; slot < chosen.size(); ++slot) {
        const TableInfo &table = session.catalog()[chosen[slot]];
        report.records.push_back(results[slot].records);
        if (results[slot].damaged) report.damaged.push_back({&table, results[slot].records});
        if (options.cells == rbhost::CellDelivery::kDecoded && rbhost::ColumnsLeftOut(table) > 0)
            report.columnsLeftOut.push_back(&table);
    }
    if (streamsEnded != nullptr) streamsEnded(session, chosen, report);
    return report;
}

}  // namespace rbdump
