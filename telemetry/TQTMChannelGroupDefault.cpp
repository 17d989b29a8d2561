/*
 * Builds the log pipeline's hub: a Telemetry ingestion, one serial queue named
 * "com.telquor.telemetry.logs" and one log store whose opening is queued on it. Each unit added
 * shares that store, queue and clock, takes the group's ingestion unless given its own, and has
 * the group as its delegate, so unit events come back here and are relayed to the group's own
 * delegates. Enabling, pausing and resuming reach the ingestion first, then every unit. The group
 * must be owned by a shared_ptr, which create() ensures, because adding a unit calls
 * shared_from_this().
 */
#include "telemetry/TQTMChannelGroupDefault.h"

#include "telemetry/TQTMChannelUnitDefault.h"
#include "telemetry/TQTMLogDBStorage.h"
#include "telemetry/TQTMLogsDispatchQueue.h"
#include "telemetry/TQTMTelemetryIngestion.h"

#include <atomic>

namespace {

// The store in "Logs.sqlite", opened on the group's queue as its first task: the thread that
// makes the group (the main thread, at launch) never waits for the file. A file another program
// holds is tried again on that queue, timed by the group's clock; tries due after the group has
// gone find its queue closed.
std::shared_ptr<TQTMLogDBStorage> makeLogStore(sonvale::Clock& clock,
                                               const std::shared_ptr<TQTMLogsDispatchQueue>& queue)
{
    // Built unopened and returned at once, so the caller never touches the file; open() runs later
    // as the queue's first task.
    auto store = std::make_shared<TQTMLogDBStorage>(TQTMLogDBStorage::Opening::Later);
    // The task keeps only a weak pointer to the queue, because the queue holds the task and a
    // strong pointer would keep the queue alive through itself.
    queue->post([&clock, queue = std::weak_ptr(queue), store] {
        store->open();
        // The store keeps this scheduler, so it holds the store weakly; a strong pointer would let
        // the store keep itself alive.
        store->setFileRetryScheduler([&clock, queue, store = std::weak_ptr(store)](
                                         std::chrono::milliseconds delay) {
            // The retry is posted back onto the queue, so retryHeldFile runs in order with all
            // other log work and not on the clock's thread.
            clock.callAfter(delay, [queue, store] {
                // When nothing holds the queue any more, the retry is dropped.
                if (const auto open = queue.lock())
                    open->post([store] {
                        // The store may have been released between scheduling and running; then
                        // there is nothing to retry.
                        if (const auto retried = store.lock())
                            retried->retryHeldFile();
                    });
            });
        });
    });
    return store;
}

} // namespace

// The ingestion takes logUrl before installId, unlike this function's parameters.
std::shared_ptr<TQTMChannelGroupDefault> TQTMChannelGroupDefault::create(
    std::shared_ptr<TQTMHttpClientProtocol> httpClient, const std::string& installId,
    const std::string& logUrl, TQTMHttpIngestion::NetworkRequestsAllowed networkRequestsAllowed,
    sonvale::Clock& clock)
{
    return createWithIngestion(TQTMTelemetryIngestion::create(std::move(httpClient), logUrl,
                                                              installId,
                                                              std::move(networkRequestsAllowed)),
                               clock);
}

std::shared_ptr<TQTMChannelGroupDefault>
TQTMChannelGroupDefault::createWithIngestion(std::shared_ptr<TQTMTelemetryIngestion> ingestion,
                                             sonvale::Clock& clock)
{
    // Plain new because the constructor is private, which make_shared cannot reach.
    return std::shared_ptr<TQTMChannelGroupDefault>(
        new TQTMChannelGroupDefault(std::move(ingestion), clock));
}

// storage_ is declared after logsDispatchQueue_, so the queue already exists when makeLogStore
// uses it; reordering those members would pass it an empty pointer.
TQTMChannelGroupDefault::TQTMChannelGroupDefault(std::shared_ptr<TQTMTelemetryIngestion> ingestion,
                                                 sonvale::Clock& clock)
    : clock_(clock), ingestion_(std::move(ingestion)),
      logsDispatchQueue_(std::make_shared<TQTMLogsDispatchQueue>("com.telquor.telemetry.logs")),
      storage_(makeLogStore(clock, logsDispatchQueue_))
{
}

// Runs the queued work first (units that outlive the group find their queue closed), then lets
// the units go.
TQTMChannelGroupDefault::~TQTMChannelGroupDefault() { logsDispatchQueue_->close(); }

std::shared_ptr<TQTMChannelUnitProtocol> TQTMChannelGroupDefault::addChannelUnitWithConfiguration(
    const TQTMChannelUnitConfiguration& configuration)
{
    // A null ingestion makes the unit use the group's.
    return addChannelUnitWithConfigurationWithIngestion(configuration, nullptr);
}

std::shared_ptr<TQTMChannelUnitProtocol>
TQTMChannelGroupDefault::addChannelUnitWithConfigurationWithIngestion(
    const TQTMChannelUnitConfiguration& configuration,
    std::shared_ptr<TQTMIngestionProtocol> ingestion)
{
    auto unit = TQTMChannelUnitDefault::create(ingestion ? std::move(ingestion) : ingestion_,
                                               storage_, configuration, logsDispatchQueue_, clock_);
    // Makes the group the unit's delegate, so every event of the unit passes through the hooks
    // below.
    unit->addDelegate(shared_from_this());
    // Logs left from an earlier run start their timer, or go at once.
    logsDispatchQueue_->post([unit] { unit->checkPendingLogs(); });
    {
        // The lock covers only the list; delegates are told after it is released, so a delegate
        // that calls channels() or channelUnitForGroupId() does not wait on a mutex this thread
        // already holds.
        std::lock_guard lock(channelsMutex_);
        channels_.push_back(unit);
    }
    // Loops over the table's snapshot rather than the live table.
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelGroupDidAddChannelUnit(*this, unit);
    return unit;
}

std::shared_ptr<TQTMChannelUnitProtocol>
TQTMChannelGroupDefault::channelUnitForGroupId(const std::string& groupId) const
{
    // Linear search; with two units of one group id the one added first is returned, and nullptr
    // when none matches.
    std::lock_guard lock(channelsMutex_);
    for (const auto& unit : channels_)
        if (unit->configuration().groupId() == groupId)
            return unit;
    return nullptr;
}

std::vector<std::shared_ptr<TQTMChannelUnitProtocol>> TQTMChannelGroupDefault::channels() const
{
    std::lock_guard lock(channelsMutex_);
    // Returns a copy, so callers loop over the units without holding the mutex.
    return channels_;
}

void TQTMChannelGroupDefault::addDelegate(const std::shared_ptr<TQTMChannelDelegate>& delegate)
{
    delegates_.add(delegate);
}

void TQTMChannelGroupDefault::removeDelegate(const std::shared_ptr<TQTMChannelDelegate>& delegate)
{
    delegates_.remove(delegate);
}

void TQTMChannelGroupDefault::setEnabledAndDeleteDataOnDisabled(bool enabled, bool deleteData)
{
    ingestion_->setEnabledAndDeleteDataOnDisabled(enabled, deleteData);
    // Works on a copy of the list: a unit added while this runs is not changed here. The ingestion
    // changes first, then each unit, then the delegates hear of it.
    for (const auto& unit : channels())
        unit->setEnabledAndDeleteDataOnDisabled(enabled, deleteData);
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelDidSetEnabledAndDeleteDataOnDisabled(*this, enabled, deleteData);
}

void TQTMChannelGroupDefault::pauseWithIdentifyingObject(const void* object)
{
    // Sending stops, but nothing stored is deleted.
    ingestion_->setEnabledAndDeleteDataOnDisabled(false, false);
    for (const auto& unit : channels())
        unit->pauseWithIdentifyingObject(object);
}

void TQTMChannelGroupDefault::resumeWithIdentifyingObject(const void* object)
{
    // Sending starts again, with the data kept.
    ingestion_->setEnabledAndDeleteDataOnDisabled(true, false);
    for (const auto& unit : channels())
        unit->resumeWithIdentifyingObject(object);
}

// The URL, like the app secret below, is held only by the ingestion; the group keeps no copy.
std::optional<std::string> TQTMChannelGroupDefault::logUrl() const { return ingestion_->baseURL(); }

void TQTMChannelGroupDefault::setLogUrl(const std::string& logUrl)
{
    ingestion_->setBaseURL(logUrl);
}

std::optional<std::string> TQTMChannelGroupDefault::appSecret() const
{
    return ingestion_->appSecret();
}

void TQTMChannelGroupDefault::setAppSecret(std::optional<std::string> appSecret)
{
    ingestion_->setAppSecret(std::move(appSecret));
}

void TQTMChannelGroupDefault::setMaxStorageSizeCompletionHandler(
    int64_t sizeInBytes, std::function<void(bool)> completion)
{
    // Queued behind earlier log work; the task holds its own copy of the store pointer, and the
    // store receives the completion.
    logsDispatchQueue_->post([storage = storage_, sizeInBytes, completion = std::move(completion)] {
        storage->setMaxStorageSizeCompletionHandler(sizeInBytes, completion);
    });
}

bool TQTMChannelGroupDefault::moveKeptLogsIntoFile(std::chrono::milliseconds lockWait)
{
    // Shared with the task, which may finish after this wait has given up.
    const auto moved = std::make_shared<std::atomic<bool>>(false);
    // Example: lockWait of 500 ms lets the store wait 500 ms for the lock and the caller wait at
    // most 1000 ms. The result is true only when the task finished within that time and the store
    // moved every kept log; after a timeout it is false even if the task later succeeds.
    return logsDispatchQueue_->syncWithTimeout(2 * lockWait,
                                               [storage = storage_, lockWait, moved] {
                                                   *moved = storage->moveKeptLogsIntoFile(lockWait);
                                               }) &&
           *moved;
}

void TQTMChannelGroupDefault::channelPrepareLog(TQTMChannelProtocol& channel,
                                                const std::shared_ptr<TQTMAbstractLog>& log)
{
    // Each hook here hands the event unchanged to every delegate in the snapshot, in its order.
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelPrepareLog(channel, log);
}

void TQTMChannelGroupDefault::channelDidPrepareLogInternalIdFlags(
    TQTMChannelProtocol& channel, const std::shared_ptr<TQTMAbstractLog>& log,
    const std::string& internalId, uint32_t flags)
{
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelDidPrepareLogInternalIdFlags(channel, log, internalId, flags);
}

void TQTMChannelGroupDefault::channelDidCompleteEnqueueingLogInternalId(
    TQTMChannelProtocol& channel, const std::shared_ptr<TQTMAbstractLog>& log,
    const std::string& internalId)
{
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelDidCompleteEnqueueingLogInternalId(channel, log, internalId);
}

void TQTMChannelGroupDefault::channelWillSendLog(TQTMChannelProtocol& channel,
                                                 const std::shared_ptr<TQTMAbstractLog>& log)
{
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelWillSendLog(channel, log);
}

void TQTMChannelGroupDefault::channelDidSucceedSendingLog(
    TQTMChannelProtocol& channel, const std::shared_ptr<TQTMAbstractLog>& log)
{
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelDidSucceedSendingLog(channel, log);
}

void TQTMChannelGroupDefault::channelDidFailSendingLogWithError(
    TQTMChannelProtocol& channel, const std::shared_ptr<TQTMAbstractLog>& log,
    const std::optional<TQTMError>& error)
{
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelDidFailSendingLogWithError(channel, log, error);
}

void TQTMChannelGroupDefault::channelDidSetEnabledAndDeleteDataOnDisabled(
    TQTMChannelProtocol& channel, bool enabled, bool deleteData)
{
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelDidSetEnabledAndDeleteDataOnDisabled(channel, enabled, deleteData);
}

void TQTMChannelGroupDefault::channelDidPauseWithIdentifyingObject(TQTMChannelProtocol& channel,
                                                                   const void* object)
{
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelDidPauseWithIdentifyingObject(channel, object);
}

void TQTMChannelGroupDefault::channelDidResumeWithIdentifyingObject(TQTMChannelProtocol& channel,
                                                                    const void* object)
{
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelDidResumeWithIdentifyingObject(channel, object);
}

bool TQTMChannelGroupDefault::channelUnitShouldFilterLog(TQTMChannelUnitProtocol& unit,
                                                         const std::shared_ptr<TQTMAbstractLog>& log)
{
    // Stops at the first delegate that filters the log, so the rest are not asked; with no
    // delegates the log is kept.
    for (const auto& delegate : delegates_.snapshot())
        if (delegate->channelUnitShouldFilterLog(unit, log))
            return true;
    return false;
}
