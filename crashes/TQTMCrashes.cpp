/*
 * Runs the crash-reporting service as a process-wide shared instance that configures a
 * TQCrashReporter, notices a crash left from the last session and wipes its stored data when
 * turned off. sharedInstance builds the object lazily under gSharedMutex, and the static accessors
 * all reach it through that call and its mutex_. Enabling follows a fixed order: the wrapper's
 * setup delegate is told, the reporter is configured once, any pending report is handled, and
 * persisted reports start the delayed pass. Folder names come from directory(), which creates each
 * folder only on its first request.
 */
#include "crashes/TQTMCrashes.h"

#include "crashcapture/TQCrashReporter.h"
#include "crashes/TQTMApplicationForwarder.h"
#include "crashes/TQTMCrashesArchiverUtil.h"
#include "crashes/TQTMCrashesCXXExceptionWrapperException.h"
#include "crashes/TQTMCrashesDelegate.h"
#include "crashes/TQTMCrashesLogBuffer.h"
#include "crashes/TQTMCrashesUncaughtCXXExceptionHandlerManager.h"
#include "crashes/TQTMErrorReport.h"
#include "crashes/TQTMWrapperCrashesHelper.h"
#include "crashes/TQTMWrapperExceptionManager.h"
#include "telemetry/TQTMArchiverUtil.h"
#include "telemetry/TQTMChannelProtocol.h"
#include "telemetry/TQTMDependencyConfiguration.h"
#include "telemetry/TQTMDeviceTracker.h"
#include "telemetry/TQTMEncrypter.h"
#include "telemetry/TQTMLogger.h"
#include "telemetry/TQTMSessionContext.h"
#include "telemetry/TQTMTelemetry.h"
#include "telemetry/TQTMTelemetryUserDefaults.h"
#include "telemetry/TQTMUserIdContext.h"
#include "telemetry/TQTMUtility.h"

#include <mutex>

using tqcrash::TQCrashReporter;
using tqcrash::TQCrashReporterConfig;

namespace {

// Guards only the creation and reset of gShared; the instance's own fields are guarded by its
// mutex_.
std::mutex gSharedMutex;
std::shared_ptr<TQTMCrashes> gShared;

// The service's folders, each made once per process (until resetDirectory()).
std::mutex gDirectoryMutex;
// Keyed by path component; true once that folder was created in this process.
std::map<std::string, bool> gDirectoryMade;

std::string directory(const std::string& component)
{
    std::lock_guard lock(gDirectoryMutex);
    // operator[] inserts false for an unseen name, so only the first call per name creates the
    // folder, and the bare component is returned either way. For example, the constructor asks for
    // "crashes" twice, but the folder is created once.
    if (!gDirectoryMade[component]) {
        TQTMUtility::createDirectoryForPathComponent(component);
        gDirectoryMade[component] = true;
    }
    return component;
}

} // namespace

TQTMCrashes::TQTMCrashes(sonvale::Clock& clock)
    : clock_(clock), channelUnitConfiguration_(kGroupId, 2, 1, 1, 3)
{
    // Each pair links an older stored key name with the one used now, within kServiceName; this
    // runs before the constructor touches any stored value.
    TQTMTelemetryUserDefaults::shared()->migrateKeysForService(
        {
            {"TMTelemetryCrashesIsEnabled", std::string("kTMCrashesIsEnabledKey")},
            {"TMTelemetryAppDidReceiveMemoryWarning", std::string("TMAppDidReceiveMemoryWarning")},
            {"TMTelemetryCrashesUserConfirmation", std::string("TMUserConfirmation")},
        },
        kServiceName);
    // Pairs archived class names with current ones; the two older exception names both map to
    // TQTMWrapperExceptionModel.
    TQTMArchiverUtil::addMigrationClasses({
        {"TMAppleErrorLog", "TQTMAppleErrorLog"},
        {"TMThread", "TQTMThread"},
        {"TMWrapperException", "TQTMWrapperException"},
        {"TMAbstractErrorLog", "TQTMAbstractErrorLog"},
        {"TMHandledErrorLog", "TQTMHandledErrorLog"},
        {"TMException", "TQTMWrapperExceptionModel"},
        {"TQTMException", "TQTMWrapperExceptionModel"},
        {"TMStackFrame", "TQTMStackFrame"},
        {"TMBinary", "TQTMBinary"},
        {"TMErrorAttachmentLog", "TQTMErrorAttachmentLog"},
    });
    TQTMCrashesArchiverUtil::addAllowedCrashesModuleClasses();

    appStartTime_ = clock_.now();
    crashesPathComponent_ = crashesDir();
    logBufferPathComponent_ = logBufferDir();
    analyzerInProgressFilePathComponent_ = crashesDir() + "/" + kAnalyzerFileName;
    targetTokenEncrypter_ = std::make_unique<TQTMEncrypter>();
    setupLogBuffer();
}

TQTMCrashes::~TQTMCrashes() = default;

// Built on first use and kept until resetSharedInstance(). Holders of an earlier shared_ptr keep
// their object alive after a reset, while the next call builds a fresh one.
std::shared_ptr<TQTMCrashes> TQTMCrashes::sharedInstance()
{
    std::lock_guard lock(gSharedMutex);
    if (!gShared)
        gShared = std::make_shared<TQTMCrashes>(TQTMDependencyConfiguration::clock());
    return gShared;
}

void TQTMCrashes::resetSharedInstance()
{
    std::lock_guard lock(gSharedMutex);
    gShared.reset();
}

std::optional<TQTMChannelUnitConfiguration> TQTMCrashes::channelUnitConfiguration() const
{
    return channelUnitConfiguration_;
}

// The base start runs first. shared_from_this needs this object to be owned by a shared_ptr, which
// sharedInstance() ensures; the log buffer of the crashed run is processed after that.
void TQTMCrashes::startWithChannelGroupAppSecretTransmissionTargetTokenFromApplication(
    std::shared_ptr<TQTMChannelGroupProtocol> channelGroup, std::optional<std::string> appSecret,
    std::optional<std::string> transmissionTargetToken, bool fromApplication)
{
    TQTMServiceAbstract::startWithChannelGroupAppSecretTransmissionTargetTokenFromApplication(
        channelGroup, std::move(appSecret), std::move(transmissionTargetToken), fromApplication);
    channelGroup->addDelegate(shared_from_this());
    processLogBufferAfterCrash();
    TQTMLogVerbose(kLogTag, "Started crash service.");
}

void TQTMCrashes::updateConfigurationWithAppSecretTransmissionTargetToken(
    std::optional<std::string> appSecret, std::optional<std::string> token)
{
    // Here the log buffer is processed before the base class takes the new configuration, the
    // reverse of the start order.
    processLogBufferAfterCrash();
    TQTMServiceAbstract::updateConfigurationWithAppSecretTransmissionTargetToken(
        std::move(appSecret), std::move(token));
}

void TQTMCrashes::applyEnabledState(bool enabled)
{
    // The base state is applied first; then the crash handlers are set up, or the stored crash
    // data is wiped.
    TQTMServiceAbstract::applyEnabledState(enabled);
    if (enabled)
        enable();
    else
        disable();
}

void TQTMCrashes::enable()
{
    const auto setupDelegate = TQTMWrapperCrashesHelper::crashHandlerSetupDelegate();
    // With no setup delegate, or one that gives no answer, the uncaught exception handler is
    // enabled. The will/did calls bracket the configuration only when a delegate exists.
    const bool uncaughtExceptionHandlerEnabled =
        !setupDelegate || setupDelegate->shouldEnableUncaughtExceptionHandler().value_or(true);
    if (setupDelegate)
        setupDelegate->willSetUpCrashHandlers();
    configureCrashReporterWithUncaughtExceptionHandlerEnabled(uncaughtExceptionHandlerEnabled);
    if (setupDelegate)
        setupDelegate->didSetUpCrashHandlers();
    std::lock_guard lock(mutex_);
    // While the service is not enabled, the pending report is purged before the check for one
    // below.
    if (!isEnabled())
        tqCrashReporter_->purgePendingCrashReport();
    // Records that the last session crashed and handles its report, all under mutex_.
    if (tqCrashReporter_->hasPendingCrashReport()) {
        didCrashInLastSession_ = true;
        TQTMLogDebug(kLogTag, "The application crashed in the last session.");
        handleLatestCrashReport();
    }
    // Reports stored on disk decide whether the delayed pass runs; with none, context history is
    // cleared except for the current session.
    crashFiles_ = persistedCrashReports();
    if (!crashFiles_.empty()) {
        // The pass runs once per process: after it, a later enable has nothing more to wait for.
        setDelayedProcessingAwaited(!delayedProcessingStarted_);
        startDelayedCrashProcessing();
    } else {
        setDelayedProcessingAwaited(false);
        clearContextHistoryAndKeepCurrentSession();
    }
    // With a debugger attached, the reporter was created but never enabled, so only the log
    // message tells the difference.
    if (TQTMTelemetry::isDebuggerAttached())
        TQTMLogInfo(kLogTag, "Crashes service has been enabled but the service cannot detect "
                             "crashes due to running the application with a debugger attached.");
    else
        TQTMLogInfo(kLogTag, "Crashes service has been enabled.");
}

void TQTMCrashes::disable()
{
    std::lock_guard lock(mutex_);
    TQTMLogDebug(kLogTag, "Cleaning up all crash files.");
    // Wrapper exceptions, the crashes folder, log buffer files and the analyzer file go first;
    // then the reporter's pending report goes, if a reporter exists.
    TQTMWrapperExceptionManager::deleteAllWrapperExceptions();
    deleteAllFromCrashesDirectory();
    emptyLogBufferFiles();
    removeAnalyzerFile();
    if (tqCrashReporter_)
        tqCrashReporter_->purgePendingCrashReport();
    clearUnprocessedReports();
    // Nothing waits for confirmation now: a caller waiting for the pass gets the empty answer.
    setDelayedProcessingAwaited(false);
    clearContextHistoryAndKeepCurrentSession();
    TQTMTelemetryUserDefaults::shared()->removeObjectForKey(kMemoryWarningKey);
    TQTMLogInfo(kLogTag, "Crashes service has been disabled.");
}

void TQTMCrashes::configureCrashReporterWithUncaughtExceptionHandlerEnabled(bool enabled)
{
    std::lock_guard lock(mutex_);
    // The reporter is created once per instance; later calls keep the first configuration,
    // whatever enabled says.
    if (tqCrashReporter_) {
        TQTMLogDebug(kLogTag, "Already configured TQCrashReporter.");
        return;
    }
    if (enabled)
        TQTMLogDebug(kLogTag, "EnableUncaughtExceptionHandler is set to YES");
    else
        TQTMLogDebug(kLogTag, "EnableUncaughtExceptionHandler is set to NO, we're running in a "
                              "managed runtime.");
    uint64_t handlerType = tqcrash::TQCrashSignalHandlerTypeBSD;
    // The Mach handler type is used unless disableMachExceptionHandler() cleared the flag before
    // this first call; otherwise BSD signals are used.
    if (enableMachExceptionHandler_) {
        TQTMLogVerbose(kLogTag, "Enabled Mach exception handler.");
        handlerType = tqcrash::TQCrashSignalHandlerTypeMach;
    }
    tqCrashReporter_ = std::make_unique<TQCrashReporter>(
        TQCrashReporterConfig::initWithSignalHandlerTypeSymbolicationStrategyShouldRegisterUncaughtExceptionHandler(
            handlerType, tqcrash::TQCrashSymbolicationStrategyNone, enabled));
    // The wrapper exception manager gets a raw pointer, and tqCrashReporter_ keeps ownership.
    TQTMWrapperExceptionManager::setCrashReporter(tqCrashReporter_.get());
    // With a debugger attached, no callbacks are set, the reporter is not enabled, and no
    // exception handler or forwarding hooks are added.
    if (TQTMTelemetry::isDebuggerAttached()) {
        TQTMLogWarning(kLogTag, "Detecting crashes is NOT enabled due to running the app with a "
                                "debugger attached.");
        return;
    }
    const sonvale::UncaughtExceptionHandler previous = sonvale::uncaughtExceptionHandler();
    // Static, so the pointer handed to setCrashCallbacks stays valid for the whole process.
    static const tqcrash::TQCrashReporterCallbacks callbacks{0, nullptr,
                                                             crashes_post_crash_callback};
    tqCrashReporter_->setCrashCallbacks(&callbacks);
    tqcrash::TQCrashReporterError error;
    // A failure is only logged, and the steps below still run.
    if (!tqCrashReporter_->enableCrashReporterAndReturnError(&error))
        TQTMLogError(kLogTag, "Could not enable crash reporter: " + error.description);
    const sonvale::UncaughtExceptionHandler current = sonvale::uncaughtExceptionHandler();
    // A handler that changed across enabling is taken as the reporter's. When enabled is false,
    // any current handler is kept, even an unchanged one; otherwise nothing is stored and an error
    // is logged.
    if (current && current != previous) {
        exceptionHandler_ = current;
        TQTMLogDebug(kLogTag, "Exception handler successfully initialized.");
    } else if (!enabled && current) {
        exceptionHandler_ = current;
        TQTMLogDebug(kLogTag, "Exception handler successfully initialized but it has not been "
                              "registered due to the wrapper SDK.");
    } else {
        TQTMLogError(kLogTag, "Exception handler could not be set. Make sure there is no other "
                              "exception handler set up!");
    }
    // Both hooks are registered even when enabling failed.
    TQTMCrashesUncaughtCXXExceptionHandlerManager::addCXXExceptionHandler(crashes_cxx_exception_handler);
    TQTMApplicationForwarder::registerForwarding();
}

void TQTMCrashes::clearContextHistoryAndKeepCurrentSession()
{
    // Clears devices, older sessions and user ids; the current session stays.
    TQTMDeviceTracker::sharedInstance()->clearDevices();
    TQTMSessionContext::sharedInstance()->clearSessionHistoryAndKeepCurrentSession(true);
    TQTMUserIdContext::sharedInstance()->clearUserIdHistory();
}

void TQTMCrashes::deleteAllFromCrashesDirectory()
{
    std::lock_guard lock(mutex_);
    // The in-memory lists are emptied along with the folder, so they no longer name deleted files.
    TQTMUtility::deleteItemForPathComponent(crashesPathComponent_);
    crashFiles_.clear();
    reportsOfCrashLogsOnTheirWay_.clear();
}

void TQTMCrashes::removeAnalyzerFile()
{
    TQTMUtility::deleteItemForPathComponent(analyzerInProgressFilePathComponent_);
}

void TQTMCrashes::clearUnprocessedReports()
{
    std::lock_guard lock(mutex_);
    if (unprocessed_)
        unprocessed_->clear();
}

// Static accessors like this one go through sharedInstance(), which creates the instance if none
// exists, and they read under its mutex_.
bool TQTMCrashes::hasCrashedInLastSession()
{
    auto crashes = sharedInstance();
    std::lock_guard lock(crashes->mutex_);
    return crashes->didCrashInLastSession_;
}

bool TQTMCrashes::hasReceivedMemoryWarningInLastSession()
{
    auto crashes = sharedInstance();
    std::lock_guard lock(crashes->mutex_);
    return crashes->didReceiveMemoryWarningInLastSession_;
}

std::shared_ptr<TQTMErrorReport> TQTMCrashes::lastSessionCrashReport()
{
    auto crashes = sharedInstance();
    std::lock_guard lock(crashes->mutex_);
    return crashes->lastSessionCrashReport_;
}

// Held as a weak_ptr, so the service does not keep the delegate alive; delegate() gives null once
// the delegate is gone.
void TQTMCrashes::setDelegate(std::weak_ptr<TQTMCrashesDelegate> delegate)
{
    auto crashes = sharedInstance();
    std::lock_guard lock(crashes->mutex_);
    crashes->delegate_ = std::move(delegate);
}

std::shared_ptr<TQTMCrashesDelegate> TQTMCrashes::delegate()
{
    auto crashes = sharedInstance();
    std::lock_guard lock(crashes->mutex_);
    return crashes->delegate_.lock();
}

void TQTMCrashes::setUserConfirmationHandler(UserConfirmationHandler handler)
{
    auto crashes = sharedInstance();
    std::lock_guard lock(crashes->mutex_);
    crashes->userConfirmationHandler_ = std::move(handler);
}

TQTMCrashes::UserConfirmationHandler TQTMCrashes::userConfirmationHandler()
{
    auto crashes = sharedInstance();
    std::lock_guard lock(crashes->mutex_);
    return crashes->userConfirmationHandler_;
}

// Only the first configuration reads this flag, so the call matters only before the reporter is
// configured.
void TQTMCrashes::disableMachExceptionHandler()
{
    auto crashes = sharedInstance();
    std::lock_guard lock(crashes->mutex_);
    crashes->enableMachExceptionHandler_ = false;
}

void TQTMCrashes::generateTestCrash()
{
    auto crashes = sharedInstance();
    std::lock_guard lock(crashes->mutex_);
    // Returns without crashing when the service cannot be used, or when the environment is 0,
    // which the log treats as the App Store.
    if (!crashes->canBeUsed())
        return;
    if (TQTMUtility::currentAppEnvironment() == 0) {
        TQTMLogWarning(kLogTag, "GenerateTestCrash was just called in an App Store environment. "
                                "The call will be ignored.");
        return;
    }
    if (TQTMTelemetry::isDebuggerAttached())
        TQTMLogWarning(kLogTag,
                       "The debugger is attached. The following crash cannot be detected by the SDK!");
    // The trap instruction faults the calling thread; an attached debugger only adds a warning and
    // does not skip the trap.
    __builtin_trap();
}

bool TQTMCrashes::isMachExceptionHandlerEnabled() const
{
    std::lock_guard lock(mutex_);
    return enableMachExceptionHandler_;
}

bool TQTMCrashes::isAutomaticProcessingEnabled() const
{
    std::lock_guard lock(mutex_);
    return automaticProcessingEnabled_;
}

void TQTMCrashes::setAutomaticProcessingEnabled(bool enabled)
{
    std::lock_guard lock(mutex_);
    automaticProcessingEnabled_ = enabled;
}

// Null until the reporter is configured; the pointer stays owned by tqCrashReporter_.
tqcrash::TQCrashReporter* TQTMCrashes::crashReporter() const
{
    std::lock_guard lock(mutex_);
    return tqCrashReporter_.get();
}

sonvale::UncaughtExceptionHandler TQTMCrashes::exceptionHandler() const
{
    std::lock_guard lock(mutex_);
    return exceptionHandler_;
}

std::string TQTMCrashes::crashesDir() { return directory("crashes"); }

std::string TQTMCrashes::logBufferDir() { return directory("crasheslogbuffer"); }

std::string TQTMCrashes::wrapperExceptionsDir() { return directory("crasheswrapperexceptions"); }

// After this, the next request for each folder creates it again.
void TQTMCrashes::resetDirectory()
{
    std::lock_guard lock(gDirectoryMutex);
    gDirectoryMade.clear();
}
