/*
 * Uses an info dictionary flag and a user default to decide whether the application hooks for
 * reportException: and sendEvent: are recorded as replaced, and supplies the replacement bodies.
 * registerForwarding checks the bundle flag first and the crash-on-exceptions default second, and
 * marks each hook only when both allow it, once per process through call_once.
 * sendEventReplacement runs the previous sendEvent and turns a sonvale::Exception into a report to
 * TQTMCrashes, followed by the previous reportException.
 */
#include "crashes/TQTMApplicationForwarder.h"

#include "crashes/TQTMCrashes.h"
#include "platform/system/AppInfo.h"
#include "platform/system/Exception.h"
#include "platform/system/UserDefaults.h"
#include "telemetry/TQTMLogger.h"

#include <atomic>
#include <mutex>
#include <string>

namespace {

std::once_flag gReportExceptionOnce;
std::once_flag gSendEventOnce;
std::atomic<bool> gReportExceptionReplaced{false};
std::atomic<bool> gSendEventReplaced{false};

// A missing key, or a value that is not a boolean, counts as enabled; only an explicit false turns
// the forwarder off.
bool isForwarderEnabled(const sonvale::AppInfo& bundle)
{
    const auto value = bundle.objectForInfoDictionaryKey(TQTMApplicationForwarder::kEnabledKey);
    return !value || !value->is_boolean() || value->get<bool>();
}

// This is opt-in: true or any nonzero number enables it, while a missing key, false, 0 or any
// other type does not.
bool crashesOnExceptions(const sonvale::UserDefaults& defaults)
{
    const auto value = defaults.objectForKey(TQTMApplicationForwarder::kCrashOnExceptionsKey);
    return value && ((value->is_boolean() && value->get<bool>()) || (value->is_number() && value->get<double>() != 0));
}

void swizzleReportException()
{
    gReportExceptionReplaced.store(true);
    TQTMLogDebug(TQTMCrashes::kLogTag, "Selector 'reportException:' of class 'NSApplication' is swizzled.");
}

void swizzleSendEvent()
{
    gSendEventReplaced.store(true);
    TQTMLogDebug(TQTMCrashes::kLogTag, "Selector 'sendEvent:' of class 'NSApplication' is swizzled.");
}

} // namespace

void TQTMApplicationForwarder::registerForwarding()
{
    registerForwarding(sonvale::AppInfo::main(), *sonvale::UserDefaults::standard());
}

void TQTMApplicationForwarder::registerForwarding(const sonvale::AppInfo& bundle, const sonvale::UserDefaults& defaults)
{
    const std::string key = kEnabledKey;
    if (!isForwarderEnabled(bundle)) {
        TQTMLogDebug(TQTMCrashes::kLogTag,
                     "Application forwarder for info.plist key '" + key + "' disabled. It won't use swizzling.");
        return;
    }
    TQTMLogDebug(TQTMCrashes::kLogTag,
                 "Application forwarder for info.plist key '" + key + "' enabled. It may use swizzling.");
    if (!crashesOnExceptions(defaults)) {
        TQTMLogInfo(TQTMCrashes::kLogTag, std::string("Catching uncaught exceptions thrown on the main thread disabled. "
                                                      "Set `") +
                                              kCrashOnExceptionsKey +
                                              "` flag before SDK initialization, to allow crash on uncaught "
                                              "exceptions and the SDK can report them.");
        return;
    }
    // call_once keeps repeated registrations from marking or logging either hook a second time.
    std::call_once(gReportExceptionOnce, swizzleReportException);
    std::call_once(gSendEventOnce, swizzleSendEvent);
}

bool TQTMApplicationForwarder::isReportExceptionReplaced() { return gReportExceptionReplaced.load(); }

bool TQTMApplicationForwarder::isSendEventReplaced() { return gSendEventReplaced.load(); }

// The crash service hears of the exception before the previous handler runs.
void TQTMApplicationForwarder::reportExceptionReplacement(const sonvale::Exception& exception,
                                                          const ReportException& previousReportException)
{
    TQTMCrashes::applicationDidReportException(exception);
    previousReportException(exception);
}

bool TQTMApplicationForwarder::sendEventReplacement(const SendEvent& previousSendEvent,
                                                    const ReportException& previousReportException)
{
    // Only sonvale::Exception is caught, and it is answered with false after reporting; any other
    // exception passes through to the caller.
    try {
        return previousSendEvent();
    } catch (const sonvale::Exception& exception) {
        reportExceptionReplacement(exception, previousReportException);
        return false;
    }
}
