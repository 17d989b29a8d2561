#include "lifecycle/TQTelemetryStart.h"

#include "crashes/TQTMCrashes.h"
#include "lifecycle/TQCrashNotice.h"
#include "lifecycle/TQTelemetryScreen.h"
#include "platform/tqkit/TQKitMutex.h"
#include "telemetry/TQTMTelemetry.h"
#include "telemetry/TQTMTelemetryEndpoint.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

// How long a quit waits, at most, for another program that still holds the log store, so that
// the logs this run kept in memory meanwhile reach it.
constexpr std::chrono::milliseconds kQuitLogStoreWait{2000};

TQKitMutex startMutex;
std::atomic<bool> started = false;

void startWithCrashReporting()
{
    // A collector address that is no http or https URL keeps the client off (the endpoint says
    // why), rather than send to an address nobody chose. Without any address the client still
    // runs: crash reports and logs are kept on disk and nothing is sent.
    const auto baseUrl = TQTMTelemetryEndpoint::baseUrl();
    if (!baseUrl)
        return;
    TQTelemetryScreenInstall();
    TQTMTelemetry::setLogUrl(*baseUrl);
    TQTMTelemetry::start(TQTMTelemetryEndpoint::appSecret(), TQTMServiceList{TQTMCrashes::sharedInstance()});
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                         [] { TQTMTelemetry::moveKeptLogsIntoStore(kQuitLogStoreWait); });
    // Only a report that could be read is told of: what could not is set aside by the service, with
    // a line saying why. No confirmation is asked for: with no handler set, the service's own pass
    // sends the last run's reports a moment later, whatever the notice's answer.
    if (!TQTMCrashes::hasCrashedInLastSession() || !TQTMCrashes::lastSessionCrashReport())
        return;
    TQCrashNoticeShow(QUrl(QString::fromStdString(*baseUrl)).host());
}

} // namespace

void TQTelemetryStart()
{
    if (started)
        return;
    std::lock_guard lock(startMutex);
    if (started)
        return;
    startWithCrashReporting();
    started = true;
}
