/*
 * Runs started batches on a fixed pool of worker threads. start() queues a batch under mutex_;
 * each worker loops in work(), taking the next item of the front batch through takeWork, running
 * it through ItemTask with the lock released, then reporting it finished and waking the others.
 * running_ counts items in flight and, together with the queue, decides idleness; a process-wide
 * counter of waiting items drives TQKitConversionCapacityCritical. Destruction sets shuttingDown_,
 * stops every queued batch and joins the workers, each of which first finishes the item it is
 * running.
 */
#include "engine/TQKitConverter.h"

#include <algorithm>

#include "engine/Batch.h"
#include "engine/ItemTask.h"
#include "engine/OnlineTagLookup.h"
#include "engine/ServiceItemRunner.h"
#include "engine/TQKitConversionList.h"
#include "engine/TagListNames.h"
#include "engine/WorkFolders.h"
#include "engine/WorkerFolder.h"
#include "platform/tqkit/TQKitPatternRenderer.h"

namespace {

using sonvale::engine::Batch;
using sonvale::engine::ItemTask;

// Items waiting in started batches across every converter of the process.
std::atomic<long> waitingItemsInProcess{0};
constexpr long kCriticalWaitingItems = 100000;

} // namespace

TQKitConverter::TQKitConverter(TQKitConverterOptions options) : options_(std::move(options))
{
    if (!options_.runner)
        options_.runner = std::make_shared<sonvale::engine::ServiceItemRunner>(
            sonvale::engine::ServiceItemRunner::defaultServicePath());
    if (!options_.tagLookup)
        options_.tagLookup = std::make_shared<sonvale::engine::OnlineTagLookup>();
    if (!options_.renderer)
        options_.renderer = [](const std::string& pattern, const sonvale::engine::TagSet& tags, bool folders) {
            TQKitPatternRenderOptions render;
            render.folders = folders;
            render.fallbackName = folders ? "" : "Untitled";
            render.emptyWithoutValues = !folders; // the result keeps its source's name
            return TQKitPatternRenderPath(pattern, sonvale::engine::TagListNames::valuesFor(tags), render);
        };
    sonvale::engine::WorkFolders::sweepDead();
    // 0 workers means one per hardware thread; hardware_concurrency may return 0, so max keeps at
    // least one worker.
    const unsigned count = options_.workers ? options_.workers : std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i)
        workers_.emplace_back([this] { work(); });
}

TQKitConverter::~TQKitConverter()
{
    // The queue is copied under the lock and the batches are stopped outside it, so stop() never
    // runs while mutex_ is held.
    std::deque<std::shared_ptr<Batch>> batches;
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
        batches = batches_;
    }
    for (const auto& batch : batches)
        batch->stop();
    wake_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void TQKitConverter::start(std::shared_ptr<Batch> batch)
{
    // A batch that refuses to begin is not queued and not counted.
    if (!batch->beginConversion(workers_.size()))
        return;
    // Added before queueing; takeWork subtracts one per item taken, or the untaken rest when it
    // drops a batch.
    waitingItemsInProcess += long(batch->untakenCount());
    bool busy;
    {
        std::lock_guard lock(mutex_);
        batches_.push_back(batch);
        // With every worker busy (e.g. 4 of 4 running) the batch reports that it waits for a
        // worker.
        busy = size_t(running_.load()) >= workers_.size();
    }
    if (busy)
        batch->events().waitingForWorker();
    wake_.notify_all();
}

void TQKitConverter::releaseBatch(Batch& batch)
{
    // The batch stays queued; the wake lets idle workers call takeWork, which drops it once it
    // yields no item.
    batch.stop();
    wake_.notify_all();
}

bool TQKitConverter::isIdle() const
{
    std::lock_guard lock(mutex_);
    return running_.load() == 0
           && std::none_of(batches_.begin(), batches_.end(), [](const auto& batch) { return batch->hasWorkLeft(); });
}

bool TQKitConverter::takeWork(std::shared_ptr<Batch>& batch, TQKitConversionListItem*& item, bool& first)
{
    // Called with mutex_ held, from work's wait loop.
    while (!batches_.empty()) {
        batch = batches_.front();
        item = batch->takeNextItem(first);
        if (item) {
            --waitingItemsInProcess;
            if (!batch->hasWorkLeft())
                batches_.pop_front(); // the worker's share is the last the converter holds
            return true;
        }
        // A batch that yields no item leaves the queue, and its untaken items leave the count.
        batches_.pop_front();
        waitingItemsInProcess -= long(batch->untakenCount());
    }
    batch.reset();
    return false;
}

// A web page item adds the page's other media to its batch while it runs; the batch may have left
// the queue with its last item, so it joins it again.
void TQKitConverter::requeueGrownBatch(const std::shared_ptr<Batch>& batch, size_t added)
{
    if (added == 0)
        return;
    std::lock_guard lock(mutex_);
    waitingItemsInProcess += long(added);
    // Rejoins only if not already queued and it still has work.
    if (std::find(batches_.begin(), batches_.end(), batch) == batches_.end() && batch->hasWorkLeft())
        batches_.push_back(batch);
}

void TQKitConverter::work()
{
    sonvale::engine::WorkerFolder folder;
    while (true) {
        std::shared_ptr<Batch> batch;
        TQKitConversionListItem* item = nullptr;
        bool first = false;
        {
            std::unique_lock lock(mutex_);
            bool folderReleased = false;
            while (!shuttingDown_ && !takeWork(batch, item, first)) {
                if (!folderReleased) {
                    // Out of work: the folder goes until the next item, without holding up the others.
                    folderReleased = true;
                    lock.unlock();
                    folder.release();
                    lock.lock();
                    // Continue rather than wait: work may have been queued while the lock was
                    // dropped, so the queue is checked again first.
                    continue;
                }
                wake_.wait(lock);
            }
            // With shuttingDown_ set, takeWork is not called, so item stays null and the worker
            // exits, leaving queued items untaken.
            if (!item)
                return;
            // Counted under the lock so that isIdle and start see the queue and running_ together.
            ++running_;
        }
        batch->announceItemStarted(first);
        // Counted before the run to measure growth, e.g. 3 items before and 7 after requeues 4.
        const size_t itemsBefore = batch->itemCount();
        ItemTask(*batch, *item, *options_.runner, *options_.tagLookup, options_.renderer, options_.downloadLimits,
                 options_.pageFinder, folder)
            .run();
        requeueGrownBatch(batch, batch->itemCount() - itemsBefore);
        --running_;
        batch->itemFinished(item);
        batch.reset();
        wake_.notify_all();
        if (isIdle())
            options_.runner->releaseIdleServices();
    }
}

void TQKitConverterCreate(TQKitConverter** slot)
{
    TQKitConverterCreateWithOptions(slot, {});
}

void TQKitConverterCreateWithOptions(TQKitConverter** slot, TQKitConverterOptions options)
{
    // An existing converter in the slot is kept; no second one is made.
    if (slot && !*slot)
        *slot = new TQKitConverter(std::move(options));
}

void TQKitConverterDestroy(TQKitConverter** slot)
{
    if (slot) {
        // The destructor joins the workers, so this blocks until items in flight finish.
        delete *slot;
        *slot = nullptr;
    }
}

bool TQKitConverterIsIdle(const TQKitConverter* converter)
{
    // A null converter counts as idle.
    return !converter || converter->isIdle();
}

int TQKitConverterProcessCount(const TQKitConverter* converter)
{
    return converter ? converter->processCount() : 0;
}

void TQKitConverterReleaseList(TQKitConverter* converter, TQKitConversionList* list)
{
    if (converter && list)
        converter->releaseBatch(list->batch());
}

void TQKitConversionStart(TQKitConverter* converter, TQKitConversionList* list)
{
    if (converter && list)
        converter->start(list->sharedBatch());
}

bool TQKitConversionCapacityCritical(const TQKitConversionList*)
{
    // The list argument is not used; the count covers every converter in the process.
    return waitingItemsInProcess.load() >= kCriticalWaitingItems;
}
