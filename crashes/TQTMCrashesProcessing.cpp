// The previous run's crash: copying the engine's report into the "crashes" folder at enable,
// turning every report file into a crash log a second later, and sending the logs or waiting for
// the user's decision.

#include "crashes/TQTMCrashes.h"

#include "crashcapture/TQCrashReport.h"
#include "crashcapture/TQCrashReporter.h"
#include "crashes/TQTMAppleErrorLog.h"
#include "crashes/TQTMCrashesDelegate.h"
#include "crashes/TQTMErrorAttachmentLog.h"
#include "crashes/TQTMErrorLogFormatter.h"
#include "crashes/TQTMErrorReport.h"
#include "crashes/TQTMWrapperExceptionManager.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/GlobalQueue.h"
#include "platform/system/StoredFile.h"
#include "telemetry/TQTMChannelProtocol.h"
#include "telemetry/TQTMDispatcherUtil.h"
#include "telemetry/TQTMLogger.h"
#include "telemetry/TQTMSessionContext.h"
#include "telemetry/TQTMStorage.h"
#include "telemetry/TQTMTelemetryUserDefaults.h"
#include "telemetry/TQTMUserIdContext.h"
#include "telemetry/TQTMUtility.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <span>

namespace {

// Seconds from 1970 to the platform's reference date, 1 January 2001 (UTC).
constexpr double kReferenceDateOffset = 978307200;

// Names of other files the folder may hold, which are never reports.
constexpr const char* kNonReportSuffixes[] = {".DS_Store", ".analyzer", ".plist",
                                              ".data",     ".meta",     ".desc"};

// Keeps only regular, non-empty files that are not set-aside copies and whose names end in none of
// the suffixes above, so the crashes folder's bookkeeping files are never parsed as reports.
bool isReportFile(const std::filesystem::path& entry)
{
    std::error_code error;
    // file_size reports failure through `error`, not its return value, so the trailing `error`
    // check drops an entry whose size could not be read; when is_regular_file already fails, the
    // short-circuit returns before the size is asked.
    if (!std::filesystem::is_regular_file(entry, error) ||
        std::filesystem::file_size(entry, error) == 0 || error)
        return false;
    if (sonvale::isSetAsideCopy(entry))
        return false;
    const std::string name = entry.filename().string();
    // The size test keeps compare's start offset from wrapping: for the name "123" against
    // ".plist", 3 < 6 and the suffix is not compared at all.
    return std::ranges::none_of(kNonReportSuffixes, [&](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}

} // namespace

// Holds mutex_ for the whole pass, so no other member that locks it can be called from inside.
void TQTMCrashes::handleLatestCrashReport()
{
    std::lock_guard lock(mutex_);
    // The marker is created before loading and removed at the end, so finding it here means an
    // earlier pass never reached removeAnalyzerFile; the pending report is then purged without
    // being loaded again.
    if (TQTMUtility::fileExistsForPathComponent(analyzerInProgressFilePathComponent_)) {
        TQTMLogError(kLogTag, "Error on loading the crash report, it will be purged.");
    } else {
        // A failure to write the marker is only logged, and the report is still loaded.
        if (!TQTMUtility::createFileAtPathComponentWithDataAtomicallyForceOverwrite(
                analyzerInProgressFilePathComponent_, {}, false, false))
            TQTMLogError(kLogTag, "Couldn't create crash analyzer file.");
        tqcrash::TQCrashReporterError error;
        const auto data = tqCrashReporter_->loadPendingCrashReportDataAndReturnError(&error);
        if (!data) {
            TQTMLogError(kLogTag, "Couldn't load crash report: " + error.description);
        } else if (const auto report = tqcrash::TQCrashReport::initWithDataError(*data, &error)) {
            // Named by the seconds since the reference date; a report copied in the same second
            // as another gets a suffix rather than taking the other's place.
            char seconds[32];
            // Example: 1,000,000,000 seconds since 1970 minus the offset gives 21,692,800, written
            // as "21692800"; "%.0f" rounds away the fraction.
            std::snprintf(
                seconds, sizeof seconds, "%.0f",
                std::chrono::duration<double>(clock_.now().time_since_epoch()).count() -
                    kReferenceDateOffset);
            std::string component = crashesPathComponent_ + "/" + seconds;
            // Tries "21692800", then "21692800-1", "21692800-2" and so on, until a name is free.
            for (int n = 1; TQTMUtility::fileExistsForPathComponent(component); ++n)
                component = crashesPathComponent_ + "/" + seconds + "-" + std::to_string(n);
            TQTMUtility::createFileAtPathComponentWithDataAtomicallyForceOverwrite(component, *data,
                                                                                   true, false);
            // The parsed report becomes the previous session's report, and the last saved wrapper
            // exception is matched against it.
            lastSessionCrashReport_ = TQTMErrorLogFormatter::errorReportFromCrashReport(report.get());
            TQTMWrapperExceptionManager::correlateLastSavedWrapperExceptionToReport({lastSessionCrashReport_});
        } else {
            TQTMLogWarning(kLogTag, "Couldn't parse crash report: " + error.description);
        }
    }
    // Reached on every path (marker found, load failed, parse failed or success), so the marker is
    // always removed and the engine's pending report always purged.
    removeAnalyzerFile();
    tqCrashReporter_->purgePendingCrashReport();
}

// A folder that cannot be listed yields an empty list, the same as a folder with no reports.
std::vector<std::filesystem::path> TQTMCrashes::persistedCrashReports() const
{
    const auto entries = TQTMUtility::contentsOfDirectory(crashesPathComponent_);
    if (!entries) {
        TQTMLogError(kLogTag, "No persisted crashes found.");
        return {};
    }
    std::vector<std::filesystem::path> reports;
    std::ranges::copy_if(*entries, std::back_inserter(reports), isReportFile);
    return reports;
}

// The weak pointer keeps the timer and the queued task from holding the object alive; if it is
// gone when the task runs, nothing happens.
void TQTMCrashes::startDelayedCrashProcessing()
{
    // Desktop applications have no background state that would hold the pass back.
    std::weak_ptr<TQTMCrashes> weak = weak_from_this();
    clock_.callAfter(std::chrono::seconds(1), [weak] {
        sonvale::globalQueue().post([weak] {
            const auto crashes = weak.lock();
            if (!crashes)
                return;
            {
                std::lock_guard lock(crashes->mutex_);
                // The flag is tested and set under the lock, so however many times this is
                // scheduled, only the first task that runs does the pass.
                if (crashes->delayedProcessingStarted_)
                    return;
                crashes->delayedProcessingStarted_ = true;
            }
            crashes->startCrashProcessing();
            // Wakes any caller blocked in unprocessedCrashReports once the pass has finished.
            crashes->setDelayedProcessingAwaited(false);
        });
    });
}

void TQTMCrashes::startCrashProcessing()
{
    TQTMLogDebug(kLogTag, "Start delayed CrashManager processing");
    const sonvale::UncaughtExceptionHandler kept = exceptionHandler();
    // Warns only when a handler was kept and the process-wide one has since been replaced by
    // another.
    if (kept && sonvale::uncaughtExceptionHandler() != kept)
        TQTMLogWarning(kLogTag, "Another exception handler was added. If this invokes any kind of "
                                "exit() after processing the exception, which causes any "
                                "subsequent error handler not to be invoked, these crashes will "
                                "NOT be reported to Telemetry!");
    processCrashReports();
}

// The scope below releases mutex_ before sendCrashReportsOrAwaitUserConfirmation, which locks it
// again; calling that with the lock still held would deadlock on the non-recursive mutex.
void TQTMCrashes::processCrashReports()
{
    {
        std::lock_guard lock(mutex_);
        // When disabled, stored reports and wrapper exceptions are deleted instead of processed.
        if (!isEnabled()) {
            TQTMLogDebug(kLogTag, "Crashes service is disabled; discard all crash reports");
            deleteAllFromCrashesDirectory();
            TQTMWrapperExceptionManager::deleteAllWrapperExceptions();
            return;
        }
        // Resets the waiting list to an empty vector. notifyWithUserConfirmation tests it for
        // presence, so from here on it is always present.
        unprocessed_.emplace();
        // Both maps are keyed by path, so the reports below are handled in path order, not in
        // crashFiles_ order.
        std::map<std::filesystem::path, std::shared_ptr<tqcrash::TQCrashReport>> decoded;
        std::map<std::filesystem::path, std::shared_ptr<TQTMErrorReport>> reports;
        std::vector<std::filesystem::path> setAside;
        for (const std::filesystem::path& file : crashFiles_) {
            std::string why;
            const auto bytes =
                sonvale::readWholeFile(file, &why, tqcrash::TQCrashReporter::kMaxReportBytes);
            // A file the reader complains about is set aside and dropped from crashFiles_ after
            // the loop, since erasing while iterating crashFiles_ would invalidate the loop. Any
            // bytes that did come back are still parsed.
            if (!why.empty()) {
                TQTMLogWarning(kLogTag, sonvale::setFileAside(file, "The crash report", why).line);
                setAside.push_back(file);
            }
            if (!bytes || bytes->empty())
                continue;
            tqcrash::TQCrashReporterError error;
            std::shared_ptr<tqcrash::TQCrashReport> report = tqcrash::TQCrashReport::initWithDataError(
                std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), &error);
            // A report that fails to parse is skipped and left on disk.
            if (!report) {
                TQTMLogWarning(kLogTag, "Crash report found but couldn't parse it, discard the "
                                        "crash report: " +
                                            error.description);
                continue;
            }
            reports[file] = TQTMErrorLogFormatter::errorReportFromCrashReport(report.get());
            decoded[file] = std::move(report);
        }
        for (const std::filesystem::path& file : setAside)
            std::erase(crashFiles_, file);
        ErrorReports publicReports;
        for (const auto& [file, report] : reports)
            publicReports.push_back(report);
        // Runs over every parsed report before any of them is sent or discarded.
        TQTMWrapperExceptionManager::correlateLastSavedWrapperExceptionToReport(publicReports);
        for (const auto& [file, report] : decoded) {
            TQTMLogVerbose(kLogTag, "Crash reports found");
            const auto log = TQTMErrorLogFormatter::errorLogFromCrashReport(*report);
            const std::string text = log->serializeLogWithPrettyPrinting(false).value_or("");
            // The delegate can veto only while automatic processing is on; a vetoed report loses
            // its wrapper exception and its file, and leaves crashFiles_.
            if (automaticProcessingEnabled_ && !shouldProcessErrorReport(*reports[file])) {
                TQTMLogDebug(kLogTag,
                             "shouldProcessErrorReport returned NO, discard the crash report: " + text);
                deleteWrapperExceptionOf(*reports[file]);
                deleteCrashReportWithFileURL(file);
                std::erase(crashFiles_, file);
                continue;
            }
            if (automaticProcessingEnabled_)
                TQTMLogDebug(kLogTag, "shouldProcessErrorReport is not implemented or returned "
                                      "YES, processing the crash report: " +
                                          text);
            else
                TQTMLogDebug(kLogTag, "Automatic crash processing is disabled, storing the crash "
                                      "report for later processing: " +
                                          text);
            // Each waiting entry keeps the log to send, the public report and its file, so
            // handleUserConfirmation can later send it and delete the file.
            unprocessed_->push_back({log, reports[file], file});
        }
        // Without automatic processing the reports stay waiting until the host calls
        // notifyWithUserConfirmation.
        if (!automaticProcessingEnabled_)
            return;
    }
    sendCrashReportsOrAwaitUserConfirmation();
}

bool TQTMCrashes::shouldProcessErrorReport(const TQTMErrorReport& report)
{
    // With no delegate every report is processed.
    const auto delegate = delegate_.lock();
    return !delegate || delegate->crashesShouldProcessErrorReport(*this, report);
}

bool TQTMCrashes::sendCrashReportsOrAwaitUserConfirmation()
{
    // Only a stored boolean true counts; a missing or non-boolean value means ask.
    const auto stored = TQTMTelemetryUserDefaults::shared()->objectForKey(kUserConfirmationKey);
    const bool alwaysSend = stored && stored->is_boolean() && stored->get<bool>();
    bool automatic = false;
    bool hasHandler = false;
    {
        std::lock_guard lock(mutex_);
        // Returns before any prompt when nothing is waiting, still reporting whether "always send"
        // is set.
        if (!unprocessed_ || unprocessed_->empty())
            return alwaysSend;
        automatic = automaticProcessingEnabled_;
        hasHandler = static_cast<bool>(userConfirmationHandler_);
    }
    if (alwaysSend) {
        TQTMLogDebug(kLogTag, "The flag for user confirmation is set to "
                              "TQTMUserConfirmationAlways, continue sending logs");
        handleUserConfirmation(TQTMUserConfirmationSendOnce);
    } else if (automatic && !(hasHandler && userPromptedForConfirmation())) {
        TQTMLogDebug(kLogTag, "The user confirmation handler is not implemented or returned NO, "
                              "continue sending logs");
        handleUserConfirmation(TQTMUserConfirmationSendOnce);
    } else if (!automatic) {
        TQTMLogDebug(kLogTag, "Automatic crash processing is disabled and \"AlwaysSend\" is "
                              "false. Awaiting user confirmation.");
    }
    return alwaysSend;
}

// The handler and the report list are copied under the lock and the handler is called without it,
// so the handler can call notifyWithUserConfirmation, which locks mutex_, without deadlock.
bool TQTMCrashes::userPromptedForConfirmation()
{
    UserConfirmationHandler handler;
    ErrorReports reports;
    {
        std::lock_guard lock(mutex_);
        handler = userConfirmationHandler_;
        if (unprocessed_)
            for (const WaitingReport& waiting : *unprocessed_)
                reports.push_back(waiting.report);
    }
    // The handler may show a window: it runs on the main thread while this pass waits, or at once
    // when this pass already runs there (waiting for itself would never end).
    if (TQTMDispatcherUtil::isMainThread())
        return handler && handler(reports);
    // The lambda captures by reference; this is valid because answer.get() blocks until the main
    // thread has set the value.
    std::promise<bool> asked;
    std::future<bool> answer = asked.get_future();
    TQTMDispatcherUtil::performBlockOnMainThread(
        [&] { asked.set_value(handler && handler(reports)); });
    return answer.get();
}

void TQTMCrashes::notifyWithUserConfirmation(uint64_t userConfirmation)
{
    const auto crashes = sharedInstance();
    {
        std::lock_guard lock(crashes->mutex_);
        // Rejects the call only when there is neither a handler nor a waiting list; a waiting list
        // that exists but is empty still passes.
        if (!crashes->userConfirmationHandler_ && !crashes->unprocessed_) {
            TQTMLogError(kLogTag, "Incorrect usage of notifyWithUserConfirmation: it should only "
                                  "be called from userConfirmationHandler. For more information "
                                  "refer to the documentation.");
            return;
        }
    }
    crashes->handleUserConfirmation(userConfirmation);
}

void TQTMCrashes::handleUserConfirmation(uint64_t userConfirmation)
{
    std::lock_guard lock(mutex_);
    // "Always" is stored for later runs and also sends now, since only Discard takes the other
    // branch.
    if (userConfirmation == TQTMUserConfirmationAlways)
        TQTMTelemetryUserDefaults::shared()->setObjectForKey(true, kUserConfirmationKey);
    // Works on a copy of the waiting list; the list itself is cleared at the end.
    const std::vector<WaitingReport> waiting = unprocessed_.value_or(std::vector<WaitingReport>{});
    if (userConfirmation != TQTMUserConfirmationDiscard) {
        const auto delegate = delegate_.lock();
        for (const WaitingReport& entry : waiting) {
            std::optional<std::vector<std::shared_ptr<TQTMErrorAttachmentLog>>> attachments;
            // With no delegate, or a delegate returning no list, nothing is attached and the debug
            // line is logged.
            if (delegate)
                attachments = delegate->attachmentsWithCrashesForErrorReport(*this, *entry.report);
            if (attachments) {
                for (const auto& attachment : *attachments)
                    if (attachment && !attachment->device())
                        attachment->setDevice(entry.log->device());
            } else {
                TQTMLogDebug(kLogTag, "attachmentsWithCrashes is not implemented");
            }
            // The session and the user of the crash's time, not of this run.
            if (const auto& timestamp = entry.log->timestamp()) {
                // Looked up at the crash's timestamp; a log without a timestamp keeps its own
                // values.
                entry.log->setSid(TQTMSessionContext::sharedInstance()->sessionIdAt(*timestamp));
                entry.log->setUserId(TQTMUserIdContext::sharedInstance()->userIdAt(*timestamp));
            }
            const auto unit = channelUnit();
            // With a channel unit and an error id, the file is kept until the send succeeds or the
            // log is on disk; otherwise it is deleted right away.
            if (const auto& errorId = entry.log->errorId(); unit && errorId)
                reportsOfCrashLogsOnTheirWay_[*errorId] = entry.file;
            else
                deleteCrashReportWithFileURL(entry.file);
            if (unit)
                unit->enqueueItemFlags(entry.log, 2);
            // Attachments are sent under the report's incident identifier; without one they are
            // not sent.
            if (const auto& incident = entry.report->incidentIdentifier())
                sendErrorAttachmentsWithIncidentIdentifier(attachments.value_or(Attachments{}), *incident);
            deleteWrapperExceptionOf(*entry.report);
            std::erase(crashFiles_, entry.file);
        }
    } else {
        for (const WaitingReport& entry : waiting) {
            deleteWrapperExceptionOf(*entry.report);
            deleteCrashReportWithFileURL(entry.file);
            std::erase(crashFiles_, entry.file);
        }
    }
    clearUnprocessedReports();
    // Runs after both branches, so whether the reports were sent or discarded, the waiting list is
    // emptied and the context history is cleared.
    clearContextHistoryAndKeepCurrentSession();
}

TQTMCrashes::ErrorReports TQTMCrashes::unprocessedCrashReports()
{
    std::unique_lock lock(mutex_);
    // Blocks until the delayed pass has finished, so the caller sees its result and not a list
    // still being filled.
    delayedProcessingAwaitedChanged_.wait(lock, [this] { return !delayedProcessingAwaited_; });
    ErrorReports reports;
    // Empty before the first pass has set up the waiting list.
    if (unprocessed_)
        for (const WaitingReport& waiting : *unprocessed_)
            reports.push_back(waiting.report);
    return reports;
}

void TQTMCrashes::setDelayedProcessingAwaited(bool awaited)
{
    {
        std::lock_guard lock(mutex_);
        delayedProcessingAwaited_ = awaited;
    }
    // Notifies only on false, because waiters wait only for false; the notify comes after the lock
    // is released.
    if (!awaited)
        delayedProcessingAwaitedChanged_.notify_all();
}

void TQTMCrashes::deleteCrashReportWithFileURL(const std::filesystem::path& url)
{
    TQTMUtility::deleteFileAtURL(url);
}

void TQTMCrashes::deleteReportOnceCrashLogIsOnDisk(const TQTMAppleErrorLog& log)
{
    const auto group = channelGroup();
    const std::optional<std::string> errorId = log.errorId();
    // A log without an error id was never put in the on-their-way map, so there is nothing to
    // delete.
    if (!errorId)
        return;
    // With no storage to wait on, the report is deleted at once.
    if (!group || !group->storage()) {
        deleteReportOfCrashLog(*errorId);
        return;
    }
    group->storage()->whenSavedLogsAreOnDisk(
        [weak = weak_from_this(), id = *errorId] {
            if (const auto crashes = weak.lock())
                crashes->deleteReportOfCrashLog(id);
        });
}

void TQTMCrashes::deleteReportOfCrashLog(const std::string& errorId)
{
    std::lock_guard lock(mutex_);
    // An unknown id is ignored, so a second deletion for the same id, from the disk callback and
    // the send success, does nothing.
    const auto onItsWay = reportsOfCrashLogsOnTheirWay_.find(errorId);
    if (onItsWay == reportsOfCrashLogsOnTheirWay_.end())
        return;
    deleteCrashReportWithFileURL(onItsWay->second);
    reportsOfCrashLogsOnTheirWay_.erase(onItsWay);
}

void TQTMCrashes::deleteWrapperExceptionOf(const TQTMErrorReport& report)
{
    if (const auto& incident = report.incidentIdentifier())
        TQTMWrapperExceptionManager::deleteWrapperExceptionWithUUIDString(*incident);
}

void TQTMCrashes::notifyDelegateOfSend(
    const std::shared_ptr<TQTMAbstractLog>& log,
    const std::function<void(TQTMCrashesDelegate&, TQTMCrashes&, const TQTMErrorReport&)>& call)
{
    // Only crash logs reach the delegate, and only when one is set.
    const auto crashLog = std::dynamic_pointer_cast<TQTMAppleErrorLog>(log);
    const auto delegate = TQTMCrashes::delegate();
    if (!crashLog || !delegate)
        return;
    const auto report = TQTMErrorLogFormatter::errorReportFromLog(*crashLog);
    TQTMDispatcherUtil::performBlockOnMainThread(
        [self = shared_from_this(), delegate, report, call] { call(*delegate, *self, *report); });
}

void TQTMCrashes::channelWillSendLog(TQTMChannelProtocol&, const std::shared_ptr<TQTMAbstractLog>& log)
{
    notifyDelegateOfSend(log, [](TQTMCrashesDelegate& delegate, TQTMCrashes& crashes,
                                 const TQTMErrorReport& report) {
        delegate.crashesWillSendErrorReport(crashes, report);
    });
}

void TQTMCrashes::channelDidSucceedSendingLog(TQTMChannelProtocol&,
                                              const std::shared_ptr<TQTMAbstractLog>& log)
{
    // The report file is deleted before the delegate hears of the success.
    if (const auto* crashLog = dynamic_cast<const TQTMAppleErrorLog*>(log.get()); crashLog && crashLog->errorId())
        deleteReportOfCrashLog(*crashLog->errorId());
    notifyDelegateOfSend(log, [](TQTMCrashesDelegate& delegate, TQTMCrashes& crashes,
                                 const TQTMErrorReport& report) {
        delegate.crashesDidSucceedSendingErrorReport(crashes, report);
    });
}

void TQTMCrashes::channelDidFailSendingLogWithError(TQTMChannelProtocol&,
                                                    const std::shared_ptr<TQTMAbstractLog>& log,
                                                    const std::optional<TQTMError>& error)
{
    // Unlike success, a failed send leaves the report file and its on-their-way entry in place.
    notifyDelegateOfSend(log, [error](TQTMCrashesDelegate& delegate, TQTMCrashes& crashes,
                                      const TQTMErrorReport& report) {
        delegate.crashesDidFailSendingErrorReportWithError(crashes, report, error);
    });
}
