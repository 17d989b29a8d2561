#include "app/launch/TQCAppDelegate.h"

#include "app/controls/TQMenuItemPerformer.h"
#include "app/main-window/TQCAppMainWindowController.h"
#include "lifecycle/TQAnalytics.h"
#include "lifecycle/TQTelemetryStart.h"
#include "lifecycle/TQUpdateCheck.h"
#include "platform/tqkit-ui/TQKitAppEvents.h"
#include "platform/tqkit-ui/TQKitAppMain.h"
#include "platform/tqkit-ui/TQKitMenu.h"
#include "platform/tqkit/TQKitProcess.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "telemetry/TQTMAppDelegateForwarder.h"

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QWidget>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// What reaches the application, for whoever runs it with QT_LOGGING_RULES="sonvale.sources.info=true";
// quiet otherwise, as a terminal launch should be.
Q_LOGGING_CATEGORY(sonvaleSources, "sonvale.sources", QtWarningMsg)

namespace {

constexpr auto kLaunchRetryDelay = 100ms;
// The converter starts once the window is up and the launch has settled, not in its way.
constexpr auto kConverterStartDelay = 1s;

bool forwardsToController(const QByteArray& action)
{
    return action == "paste:" || action == "delegateAction:" || action == "closeAllCustom:";
}

// Once the application parameters are known, every help and contact command counts as a usage
// event, and usage statistics are recorded when the parameters switch them on.
void TQAnalyticsOnRemoteConfig(void*)
{
    TQMenuItemPerformerSetEventName("ae_cnv_page_appconf");
    TQAnalyticsInit(0);
    if (TQAnalyticsIsEnabled())
        TQKitAppEventObserverSet(&TQAnalyticsOnAppEvent, nullptr);
}

} // namespace

// Links and get-URL requests reach the application as launch arguments (see TQKitAppMain), so
// there is no event handler to register here.
TQCAppDelegate::TQCAppDelegate() { TQKitDelegateCreated(); }

TQCAppDelegate::~TQCAppDelegate() = default;

void TQCAppDelegate::setWindow(std::unique_ptr<QWidget> window) { window_ = std::move(window); }

void TQCAppDelegate::setMainWindowController(std::unique_ptr<TQCAppMainWindowController> controller)
{
    mainWindowController_ = std::move(controller);
}

void TQCAppDelegate::handleGetURLEvent(const QString& url)
{
    if (!url.isEmpty())
        applicationOpenFile(url);
}

bool TQCAppDelegate::applicationOpenFile(const QString& path)
{
    startConversionWithFiles({TQKitSource::fromText(path)});
    return true;
}

bool TQCAppDelegate::applicationOpenTempFile(const QString& path) { return applicationOpenFile(path); }

void TQCAppDelegate::applicationOpenFiles(const TQKitSources& files) { startConversionWithFiles(files); }

void TQCAppDelegate::startConversionWithFiles(const TQKitSources& files)
{
    if (!appInitialized_) {
        // Each early request retries on its own until the main window is ready.
        delayedCalls_.perform(kLaunchRetryDelay, [this, files] { startConversionWithFiles(files); });
        return;
    }
    qCInfo(sonvaleSources, "Sonvale: sources received: %s", qPrintable(TQKitSourceTexts(files).join(u" | "_s)));
    mainWindowController_->startConversionWithFilesAccumulate(files);
}

void TQCAppDelegate::applicationDidFinishLaunching()
{
    mainWindowController_->setWindow(window_.get());
    mainWindowController_->windowDidLoad();
    appInitialized_ = true;
    TQKitRemoteParamsAddObserver(&TQAnalyticsOnRemoteConfig, nullptr);
    TQTelemetryStart();
    TQTMAppDelegateForwarder::sharedInstance()->applicationDidFinishLaunching();
    delayedCalls_.perform(kConverterStartDelay, [this] { mainWindowController_->prepareConverter(); });
}

bool TQCAppDelegate::applicationShouldHandleReopenHasVisibleWindows(bool)
{
    if (appInitialized_ && mainWindowController_)
        TQKitMainWindowShow(mainWindowController_->window());
    return true;
}

bool TQCAppDelegate::applicationShouldTerminateAfterLastWindowClosed()
{
    return mainWindowController_->appQuitInProgress();
}

// The telemetry client's services hear the launch and the quit request through the forwarder.
int TQCAppDelegate::applicationShouldTerminate()
{
    const int reply = mainWindowController_->appQuitInProgress()
                          ? 1
                          : mainWindowController_->closeAndRequestQuitApp(nullptr);
    return TQTMAppDelegateForwarder::sharedInstance()->applicationShouldTerminateReturnedValue(reply);
}

std::unique_ptr<QMenu> TQCAppDelegate::applicationDockMenu()
{
    auto menu = std::make_unique<QMenu>();
    if (mainWindowController_->closeAllCustomAccessible()) {
        TQKitMenuAddItem(menu.get(), TQKitMakeMenuItem(u"Close All"_s, "closeAllCustom:"));
        TQKitMenuAddSeparator(menu.get());
    }
    TQKitMenuAddItem(menu.get(), TQKitMakeMenuItem(u"Paste"_s, "paste:"));
    TQKitMenuSetResponder(
        menu.get(), [this](QAction* item) { return validateMenuItem(item); },
        [this](QAction* item) { performMenuAction(item); });
    return menu;
}

bool TQCAppDelegate::validateMenuItem(QAction* item)
{
    if (mainWindowController_->appQuitInProgress())
        return false;
    const QByteArray action = TQKitMenuItemAction(item);
    if (forwardsToController(action))
        return mainWindowController_->validateMenuItem(item);
    if (action == "checkForUpdates:")
        item->setVisible(TQUpdateCheckCommandIsVisible());
    return true;
}

void TQCAppDelegate::performMenuAction(QAction* item)
{
    const QByteArray action = TQKitMenuItemAction(item);
    if (action == "paste:")
        paste(item);
    else if (action == "delegateAction:")
        delegateAction(item);
    else if (action == "closeAllCustom:")
        closeAllCustom(item);
    else if (action == "checkForUpdates:")
        checkForUpdates(item);
}

void TQCAppDelegate::checkForUpdates(QObject*) { TQUpdateCheckRunManual(mainWindowController_->window()); }

void TQCAppDelegate::paste(QObject* sender) { mainWindowController_->paste(sender); }

void TQCAppDelegate::delegateAction(QObject* sender) { mainWindowController_->delegateAction(sender); }

void TQCAppDelegate::closeAllCustom(QObject* sender) { mainWindowController_->closeAllCustom(sender); }
