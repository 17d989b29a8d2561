/*
 * Moves the logs of one group from callers to the ingestion. enqueueItemFlags() completes a log
 * and runs the delegates on the caller's thread, then posts the rest to the dispatch queue, where
 * enqueueOnQueue() filters the log, stores it and counts it. checkPendingLogs() then flushes at
 * once or starts a timer, and flushQueue() loads batches that sendLogContainer() sends.
 * handleSendResult() settles each answer against pendingBatchIds_. All other state is read and
 * written only by work posted to that queue, and the unit must come from create(), because posting
 * needs shared_from_this().
 */
#include "telemetry/TQTMChannelUnitDefault.h"

#include "platform/system/Uuid.h"
#include "telemetry/TQTMAbstractLog.h"
#include "telemetry/TQTMChannelDelegate.h"
#include "telemetry/TQTMDeviceTracker.h"
#include "telemetry/TQTMHttpUtil.h"
#include "telemetry/TQTMIngestionProtocol.h"
#include "telemetry/TQTMLogContainer.h"
#include "telemetry/TQTMLogger.h"
#include "telemetry/TQTMLogsDispatchQueue.h"
#include "telemetry/TQTMStorage.h"
#include "telemetry/TQTMTelemetry.h"
#include "telemetry/TQTMTelemetryUserDefaults.h"
#include "telemetry/TQTMUtility.h"

#include <algorithm>
#include <cstdio>

namespace
{

// Joined with the group id to form the user-defaults key, e.g. "ChannelStartTimer:groupA".
constexpr const char* kStartTimerPrefix = "ChannelStartTimer";

std::string objectText(const void* object)
{
    char text[32];
    // "%p" output fits in 32 bytes on common platforms, and snprintf truncates rather than
    // overflowing if it does not.
    std::snprintf(text, sizeof text, "%p", object);
    return text;
}

std::string statusCodeText(const std::optional<sonvale::HttpResponse>& response)
{
    // A missing response prints as "0".
    return std::to_string(response ? response->statusCode : 0);
}

} // namespace

std::shared_ptr<TQTMChannelUnitDefault> TQTMChannelUnitDefault::create(
    std::shared_ptr<TQTMIngestionProtocol> ingestion, std::shared_ptr<TQTMStorage> storage,
    TQTMChannelUnitConfiguration configuration,
    std::shared_ptr<TQTMLogsDispatchQueue> logsDispatchQueue, sonvale::Clock& clock)
{
    // Built with new because the constructor is private, which std::make_shared cannot reach.
    std::shared_ptr<TQTMChannelUnitDefault> unit(
        new TQTMChannelUnitDefault(std::move(ingestion), std::move(storage),
                                   std::move(configuration), std::move(logsDispatchQueue), clock));
    // The store belongs to the queue, so the unit counts its logs there, before any other work.
    unit->postToQueue([](TQTMChannelUnitDefault& self) {
        // A null store counts as zero logs; countLogs() is called without a group id.
        self.itemsCount_ = self.storage_ ? self.storage_->countLogs() : 0;
    });
    return unit;
}

TQTMChannelUnitDefault::TQTMChannelUnitDefault(
    std::shared_ptr<TQTMIngestionProtocol> ingestion, std::shared_ptr<TQTMStorage> storage,
    TQTMChannelUnitConfiguration configuration,
    std::shared_ptr<TQTMLogsDispatchQueue> logsDispatchQueue, sonvale::Clock& clock)
    : ingestion_(std::move(ingestion)), storage_(std::move(storage)),
      configuration_(std::move(configuration)), logsDispatchQueue_(std::move(logsDispatchQueue)),
      clock_(clock), defaults_(TQTMTelemetryUserDefaults::shared())
{
}

TQTMChannelUnitDefault::~TQTMChannelUnitDefault()
{
    // Only cancels the timer; a firing already posted holds a weak pointer and finds no unit.
    if (timerId_)
        clock_.cancelTimer(*timerId_);
}

void TQTMChannelUnitDefault::postToQueue(std::function<void(TQTMChannelUnitDefault&)> work)
{
    // The posted work holds a strong reference, so the unit lives until its queued work has run;
    // shared_from_this() needs an owning shared_ptr, which is why create() posts only after
    // construction.
    logsDispatchQueue_->post([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

void TQTMChannelUnitDefault::addDelegate(const std::shared_ptr<TQTMChannelDelegate>& delegate)
{
    delegates_.add(delegate);
}

void TQTMChannelUnitDefault::removeDelegate(const std::shared_ptr<TQTMChannelDelegate>& delegate)
{
    delegates_.remove(delegate);
}

// Completes the log and lets the delegates prepare it on the caller's thread; the queue stores it.
void TQTMChannelUnitDefault::enqueueItemFlags(const std::shared_ptr<TQTMAbstractLog>& item,
                                              uint32_t flags)
{
    if (!item) {
        TQTMLogWarning(kTQTMCoreLogTag, "Log is not valid.");
        return;
    }
    // Missing fields are filled before isValid(), so a log without a timestamp, device or region
    // is not rejected for that.
    if (!item->timestamp())
        item->setTimestamp(clock_.now());
    if (!item->device())
        item->setDevice(TQTMDeviceTracker::sharedInstance()->device());
    if (!item->dataResidencyRegion())
        item->setDataResidencyRegion(TQTMTelemetry::dataResidencyRegion());
    if (!item->isValid()) {
        TQTMLogWarning(kTQTMCoreLogTag, "Log is not valid.");
        return;
    }
    // One id per enqueue, handed to the delegates here and again at completion, so they can pair
    // the two calls.
    const std::string internalId = sonvale::Uuid::random().toString();
    // Taken once so both loops notify the same delegates; every delegate prepares the log before
    // any is told it was prepared.
    const auto delegates = delegates_.snapshot();
    for (const auto& delegate : delegates)
        delegate->channelPrepareLog(*this, item);
    for (const auto& delegate : delegates)
        delegate->channelDidPrepareLogInternalIdFlags(*this, item, internalId, flags);
    // The lambda copies the shared_ptr, keeping the log alive until the queue runs it.
    postToQueue([item, internalId, flags](TQTMChannelUnitDefault& unit) {
        unit.enqueueOnQueue(item, internalId, flags);
    });
}

// Stores the log unless a delegate filters it out, the ingestion isn't ready or logs are discarded.
void TQTMChannelUnitDefault::enqueueOnQueue(const std::shared_ptr<TQTMAbstractLog>& item,
                                            const std::string& internalId, uint32_t flags)
{
    const auto delegates = delegates_.snapshot();
    // Called on every path below, including a failed save, so delegates always see enqueueing
    // finish.
    const auto completeEnqueueing = [&] {
        for (const auto& delegate : delegates)
            delegate->channelDidCompleteEnqueueingLogInternalId(*this, item, internalId);
    };
    // A log without a type shows as '' in the messages.
    const std::string type = item->type().value_or("");
    // any_of stops at the first delegate that filters, so later delegates are not asked.
    const bool filtered =
        std::any_of(delegates.begin(), delegates.end(), [&](const auto& delegate) {
            return delegate->channelUnitShouldFilterLog(*this, item);
        });
    if (filtered) {
        TQTMLogDebug(kTQTMCoreLogTag,
                     (std::string("Log of type '") + type + "' was filtered out by delegate(s)"));
        completeEnqueueing();
        return;
    }
    // Unlike discard mode, this drops the log without failure callbacks.
    if (!ingestion_ || !ingestion_->isReadyToSend()) {
        TQTMLogDebug(
            kTQTMCoreLogTag,
            (std::string("Log of type '") + type +
             "' was not filtered out by delegate(s) but ingestion is not ready to send it."));
        completeEnqueueing();
        return;
    }
    // Set by setEnabledSync() when disabling with deleteData.
    if (discardLogs_) {
        TQTMLogWarning(kTQTMCoreLogTag, (std::string("Channel ") + configuration_.groupId() +
                                         " disabled in log discarding mode, discard this log."));
        notifyFailureBeforeSendingForItemWithError(item,
                                                   TQTMError::ofCode(TQTMError::kConnectionPaused));
        completeEnqueueing();
        return;
    }
    TQTMLogDebug(kTQTMCoreLogTag, (std::string("Saving log, type: ") + type +
                                   ", flags: " + std::to_string(flags) + "."));
    const bool saved = storage_->saveLogWithGroupIdFlags(item, configuration_.groupId(), flags);
    completeEnqueueing();
    // Only a saved log raises the count that drives flushing.
    if (saved) {
        ++itemsCount_;
        checkPendingLogs();
    }
}

// Sends when a full batch waits under the default interval; otherwise once the interval has passed.
void TQTMChannelUnitDefault::checkPendingLogs()
{
    // An early flush happens only at the default interval; e.g. with batch limit 50 the 50th saved
    // log flushes at once, while a longer interval always waits for its timer.
    if (!paused_ &&
        configuration_.flushInterval() == TQTMChannelUnitConfiguration::kDefaultFlushInterval &&
        itemsCount_ >= configuration_.batchSizeLimit()) {
        flushQueue();
        return;
    }
    if (itemsCount_ == 0)
        return;
    // Runs even when paused, so the oldest pending log's start time is still recorded.
    const uint64_t interval = resolveFlushInterval();
    if (paused_)
        return;
    // 0 means the persisted wait has already run out.
    if (interval > 0)
        startTimer(interval);
    else
        flushQueue();
}

std::string TQTMChannelUnitDefault::oldestPendingLogTimestampKey() const
{
    return (std::string(kStartTimerPrefix) + ":" + configuration_.groupId());
}

uint64_t TQTMChannelUnitDefault::resolveFlushInterval()
{
    const uint64_t interval = configuration_.flushInterval();
    // Short intervals keep no persisted start time and always wait in full.
    if (interval <= TQTMChannelUnitConfiguration::kDefaultFlushInterval)
        return interval;
    const std::string key = oldestPendingLogTimestampKey();
    const auto now = clock_.now();
    std::optional<sonvale::TimePoint> start;
    if (const auto stored = defaults_->objectForKey(key); stored && stored->is_string())
        start = TQTMUtility::dateFromISO8601(stored->get<std::string>());
    // A missing, unparsable or future start time (clock set back) starts a fresh wait from now.
    if (!start || *start > now) {
        defaults_->setObjectForKey(TQTMUtility::dateToISO8601(now), key);
        return interval;
    }
    // Truncated to whole seconds.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *start).count();
    // e.g. interval 3600 started 1000 s ago returns 2600; exactly 3600 s later this test fails but
    // the subtraction still gives 0, without removing the key.
    if (now > *start + std::chrono::seconds(interval)) {
        defaults_->removeObjectForKey(key);
        return 0;
    }
    return interval - static_cast<uint64_t>(elapsed);
}

// One flush timer at a time: a timer that fires after it was replaced or cancelled does nothing.
void TQTMChannelUnitDefault::startTimer(uint64_t seconds)
{
    // A disabled unit starts no timer.
    if (!enabled_)
        return;
    resetTimer();
    // resetTimer() already bumped the counter; this value tags the new timer alone.
    const uint64_t generation = ++timerGeneration_;
    // Weak, so a pending timer does not keep the unit alive.
    std::weak_ptr<TQTMChannelUnitDefault> weak = weak_from_this();
    const std::shared_ptr<TQTMLogsDispatchQueue> queue = logsDispatchQueue_;
    // The clock's callback only posts; timerFired() runs on the queue like all other state
    // changes.
    timerId_ = clock_.callAfter(std::chrono::seconds(seconds), [weak, queue, generation] {
        queue->post([weak, generation] {
            if (auto unit = weak.lock())
                unit->timerFired(generation);
        });
    });
}

void TQTMChannelUnitDefault::timerFired(uint64_t generation)
{
    // A cancelled timer's firing may already be posted; its old generation makes it a no-op.
    if (generation != timerGeneration_)
        return;
    // Reset before the flush, which may start the timer again.
    resetTimer();
    // Clears the persisted start so the next resolveFlushInterval() begins a new wait.
    defaults_->removeObjectForKey(oldestPendingLogTimestampKey());
    if (itemsCount_ > 0)
        flushQueue();
}

void TQTMChannelUnitDefault::resetTimer()
{
    // Bumped even without a timer, so any firing already posted is ignored.
    ++timerGeneration_;
    if (timerId_) {
        clock_.cancelTimer(*timerId_);
        timerId_.reset();
    }
}

// Sends stored batches while the pending-batch limit allows; a paused or full channel keeps them.
void TQTMChannelUnitDefault::flushQueue()
{
    if (!ingestion_ || !ingestion_->isEnabled()) {
        TQTMLogDebug(kTQTMCoreLogTag, (std::string("Telemetry SDK is offline, groupId:") +
                                       configuration_.groupId() + "."));
        return;
    }
    // Disabled or not ready returns silently, unlike the offline case above.
    if (!enabled_ || !ingestion_->isReadyToSend())
        return;
    resetTimer();
    // Paused or full: a count at the batch limit is handed over as "a batch waits in storage" and
    // zeroed; a smaller count is kept for later.
    if (paused_ || pendingBatchQueueFull_) {
        if (itemsCount_ >= configuration_.batchSizeLimit()) {
            availableBatchFromStorage_ = true;
            itemsCount_ = 0;
        }
        return;
    }
    // Kept so it can be restored if another process does the sending.
    const uint64_t stored = itemsCount_;
    itemsCount_ = 0;
    // Logs of paused targets stay stored and are skipped here.
    const std::vector<std::string> excluded(pausedTargetKeys_.begin(), pausedTargetKeys_.end());
    const bool more = storage_->loadLogsWithGroupIdLimitExcludedTargetKeysCompletionHandler(
        configuration_.groupId(), configuration_.batchSizeLimit(), excluded,
        [this](std::vector<std::shared_ptr<TQTMAbstractLog>> logs,
               std::optional<std::string> batchId) {
            // An empty load or a missing batch id sends nothing.
            if (!logs.empty() && batchId)
                sendLogContainer(std::make_shared<TQTMLogContainer>(batchId, std::move(logs)));
        });
    // The logs stay stored for the process that sends. Should it end without sending them, this
    // one takes over at its next try, a flush interval on, whether or not it logs meanwhile.
    if (storage_->anotherProcessSends()) {
        // The count is restored because timerFired() flushes only when it is above zero.
        itemsCount_ = stored;
        startTimer(configuration_.flushInterval());
        return;
    }
    // A true result repeats the flush, one batch of at most batchSizeLimit logs per pass, until
    // storage returns false or the pending-batch limit is reached.
    availableBatchFromStorage_ = more;
    if (availableBatchFromStorage_ && !pendingBatchQueueFull_)
        flushQueue();
}

// Hands one batch to the ingestion; its answer is handled on the channel's queue.
void TQTMChannelUnitDefault::sendLogContainer(const std::shared_ptr<TQTMLogContainer>& container)
{
    // This id, "" if missing, is what handleSendResult() must find in pendingBatchIds_.
    const std::string batchId = container->batchId().value_or("");
    pendingBatchIds_.push_back(batchId);
    // e.g. with limit 3 the third batch in flight sets the flag, which stops flushQueue() from
    // loading more.
    if (pendingBatchIds_.size() >= configuration_.pendingBatchesLimit())
        pendingBatchQueueFull_ = true;
    const auto& logs = container->logs();
    // Per-log pretty-printing is done only when debug logging would show it.
    if (TQTMLogger::currentLogLevel() <= TQTMLogLevelDebug) {
        for (size_t i = 0; i < logs.size(); ++i) {
            TQTMLogDebug(kTQTMCoreLogTag,
                         (std::string("Sending ") + std::to_string(i + 1) + "/" +
                          std::to_string(logs.size()) +
                          " log, group Id: " + configuration_.groupId() + ", batch Id: " + batchId +
                          ", session Id: " + logs[i]->sid().value_or("(null)") + ", payload:\n" +
                          logs[i]->serializeLogWithPrettyPrinting(true).value_or("")));
        }
    }
    // Each delegate hears about each log before the request leaves.
    for (const auto& delegate : delegates_.snapshot())
        for (const auto& log : logs)
            delegate->channelWillSendLog(*this, log);
    std::weak_ptr<TQTMChannelUnitDefault> weak = weak_from_this();
    const std::shared_ptr<TQTMLogsDispatchQueue> queue = logsDispatchQueue_;
    // The completion may come on any thread; it only posts to the queue, and a unit already gone
    // drops the result.
    ingestion_->sendAsyncCompletionHandler(
        container, [weak, queue, container](
                       const std::string& callId, std::optional<sonvale::HttpResponse> response,
                       std::optional<std::vector<uint8_t>>, std::optional<TQTMError> error) {
            queue->post([weak, callId, response, error, container] {
                if (auto unit = weak.lock())
                    unit->handleSendResult(callId, response, error, container);
            });
        });
}

// A batch that may go through later stays stored; any other is deleted. A refused batch (an answer
// not worth repeating, such as 400) is deleted alone: it says nothing about the other stored logs
// of the group, which go out as usual.
void TQTMChannelUnitDefault::handleSendResult(const std::string& batchId,
                                              const std::optional<sonvale::HttpResponse>& response,
                                              const std::optional<TQTMError>& error,
                                              const std::shared_ptr<TQTMLogContainer>& container)
{
    // The ingestion's call id is matched as a batch id; ids cleared by
    // deleteAllLogsWithErrorSync() land here and change nothing.
    const auto pending = std::find(pendingBatchIds_.begin(), pendingBatchIds_.end(), batchId);
    if (pending == pendingBatchIds_.end()) {
        TQTMLogWarning(kTQTMCoreLogTag,
                       (std::string("Batch Id ") + batchId + " not expected, ignore."));
        return;
    }
    const long statusCode = response ? response->statusCode : 0;
    const bool succeeded = TQTMHttpUtil::isSuccessStatusCode(statusCode);
    // Only a failure can be recoverable, so success and refusal share the delete below.
    const bool recoverable = !succeeded && TQTMHttpUtil::isRecoverableError(statusCode);
    const auto delegates = delegates_.snapshot();
    if (succeeded) {
        TQTMLogDebug(kTQTMCoreLogTag,
                     (std::string("Log(s) sent with success, batch Id:") + batchId + "."));
        for (const auto& delegate : delegates)
            for (const auto& log : container->logs())
                delegate->channelDidSucceedSendingLog(*this, log);
    } else {
        TQTMLogError(kTQTMCoreLogTag, (std::string("Log(s) sent with failure, batch Id:") +
                                       batchId + ", status code:" + statusCodeText(response)));
        for (const auto& delegate : delegates)
            for (const auto& log : container->logs())
                delegate->channelDidFailSendingLogWithError(*this, log, error);
    }
    // Recoverable failures leave the batch's logs stored for a later try.
    if (!recoverable) {
        if (!succeeded)
            TQTMLogError(kTQTMCoreLogTag,
                         (std::string("The service refused batch Id ") + batchId + " of group Id " +
                          configuration_.groupId() + "; its logs are deleted."));
        storage_->deleteLogsWithBatchIdGroupId(batchId, configuration_.groupId());
    }
    pendingBatchIds_.erase(pending);
    // The full flag clears only once the list drops below the limit.
    if (pendingBatchQueueFull_ && pendingBatchIds_.size() < configuration_.pendingBatchesLimit()) {
        pendingBatchQueueFull_ = false;
        // After a recoverable failure the flag clears without a flush, so stored batches wait for
        // the next trigger.
        if (!recoverable && availableBatchFromStorage_)
            flushQueue();
    }
}

// Disabling pauses the channel; with deleteData it also drops stored logs and discards new ones.
void TQTMChannelUnitDefault::setEnabledAndDeleteDataOnDisabled(bool enabled, bool deleteData)
{
    // Returns at once; the change happens on the queue.
    postToQueue([enabled, deleteData](TQTMChannelUnitDefault& unit) {
        unit.setEnabledSync(enabled, deleteData);
    });
}

void TQTMChannelUnitDefault::setEnabledSync(bool enabled, bool deleteData)
{
    // Disabling pauses with this unit as the identifying object, so enabling lifts only that pause
    // and other pausers still hold the channel.
    if (enabled_ != enabled) {
        enabled_ = enabled;
        if (enabled)
            resumeWithIdentifyingObjectSync(this);
        else
            pauseWithIdentifyingObjectSync(this);
    }
    // Enabling, or disabling without deleteData, only leaves discard mode; each disabled call with
    // deleteData deletes again.
    if (!enabled_ && deleteData) {
        TQTMLogDebug(kTQTMCoreLogTag,
                     (std::string("Delete all logs for group Id ") + configuration_.groupId()));
        deleteAllLogsWithErrorSync(TQTMError::ofCode(TQTMError::kConnectionPaused));
        itemsCount_ = 0;
        availableBatchFromStorage_ = false;
        pendingBatchQueueFull_ = false;
        // Drops the persisted wait so a later enable does not resume a stale one.
        defaults_->removeObjectForKey(oldestPendingLogTimestampKey());
        discardLogs_ = true;
    } else {
        discardLogs_ = false;
    }
    // Delegates are told on every call, even when nothing changed.
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelDidSetEnabledAndDeleteDataOnDisabled(*this, enabled, deleteData);
}

void TQTMChannelUnitDefault::deleteAllLogsWithError(const TQTMError& error)
{
    postToQueue([error](TQTMChannelUnitDefault& unit) { unit.deleteAllLogsWithErrorSync(error); });
}

void TQTMChannelUnitDefault::deleteAllLogsWithErrorSync(const TQTMError& error)
{
    // Pending batches go first and their ids are cleared, so their late answers are ignored; only
    // logs returned by deleteLogsWithGroupId() get failure callbacks.
    for (const std::string& batchId : pendingBatchIds_)
        storage_->deleteLogsWithBatchIdGroupId(batchId, configuration_.groupId());
    pendingBatchIds_.clear();
    for (const auto& log : storage_->deleteLogsWithGroupId(configuration_.groupId()))
        notifyFailureBeforeSendingForItemWithError(log, error);
}

void TQTMChannelUnitDefault::notifyFailureBeforeSendingForItemWithError(
    const std::shared_ptr<TQTMAbstractLog>& item, const TQTMError& error)
{
    // Each delegate sees willSend then didFail, the same order as a real failed send.
    for (const auto& delegate : delegates_.snapshot()) {
        delegate->channelWillSendLog(*this, item);
        delegate->channelDidFailSendingLogWithError(*this, item, error);
    }
}

// The channel stays paused while any object that paused it has not resumed it.
void TQTMChannelUnitDefault::pauseWithIdentifyingObject(const void* object)
{
    postToQueue(
        [object](TQTMChannelUnitDefault& unit) { unit.pauseWithIdentifyingObjectSync(object); });
}

void TQTMChannelUnitDefault::resumeWithIdentifyingObject(const void* object)
{
    postToQueue(
        [object](TQTMChannelUnitDefault& unit) { unit.resumeWithIdentifyingObjectSync(object); });
}

void TQTMChannelUnitDefault::pauseWithIdentifyingObjectSync(const void* object)
{
    // A set, so pausing twice with one object takes a single resume to undo.
    pausedIdentifyingObjects_.insert(object);
    TQTMLogVerbose(kTQTMCoreLogTag,
                   (std::string("Identifying object ") + objectText(object) +
                    " added to pause lane for channel " + configuration_.groupId() + "."));
    // Only the first pause cancels the flush timer.
    if (!paused_) {
        TQTMLogDebug(kTQTMCoreLogTag,
                     (std::string("Pause channel ") + configuration_.groupId() + "."));
        paused_ = true;
        resetTimer();
    }
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelDidPauseWithIdentifyingObject(*this, object);
}

void TQTMChannelUnitDefault::resumeWithIdentifyingObjectSync(const void* object)
{
    // Erasing an unknown object is harmless, but with an empty set it still resumes and checks
    // pending logs.
    pausedIdentifyingObjects_.erase(object);
    TQTMLogVerbose(kTQTMCoreLogTag,
                   (std::string("Identifying object ") + objectText(object) +
                    " removed from pause lane for channel " + configuration_.groupId() + "."));
    if (pausedIdentifyingObjects_.empty()) {
        TQTMLogDebug(kTQTMCoreLogTag,
                     (std::string("Resume channel ") + configuration_.groupId() + "."));
        paused_ = false;
        // Restarts the wait or flushes, since pausing cancelled the timer.
        checkPendingLogs();
    }
    for (const auto& delegate : delegates_.snapshot())
        delegate->channelDidResumeWithIdentifyingObject(*this, object);
}

// A paused target's logs stay stored, unsent; resuming counts the stored logs again and sends them.
void TQTMChannelUnitDefault::pauseSendingLogsWithToken(const std::string& token)
{
    // Converted on the caller's thread; a token that yields no key is logged as "(null)" and
    // changes nothing.
    const auto key = TQTMUtility::targetKeyFromTargetToken(token);
    postToQueue([key](TQTMChannelUnitDefault& unit) {
        TQTMLogDebug(kTQTMCoreLogTag,
                     (std::string("Pause channel for target key ") + key.value_or("(null)") + "."));
        if (key)
            unit.pausedTargetKeys_.insert(*key);
    });
}

void TQTMChannelUnitDefault::resumeSendingLogsWithToken(const std::string& token)
{
    const auto key = TQTMUtility::targetKeyFromTargetToken(token);
    postToQueue([key](TQTMChannelUnitDefault& unit) {
        TQTMLogDebug(kTQTMCoreLogTag, (std::string("Resume channel for target key ") +
                                       key.value_or("(null)") + "."));
        if (key)
            unit.pausedTargetKeys_.erase(*key);
        // Recounted from storage because flushQueue() zeroed the count while this target's logs
        // stayed stored.
        unit.itemsCount_ = unit.storage_->countLogs();
        unit.checkPendingLogs();
    });
}
