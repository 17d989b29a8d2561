#include "app/controls/TQMenuItemPerformer.h"
#include "app/launch/TQCAppDelegateCustom.h"
#include "app/launch/TQCAppMainInterface.h"
#include "app/main-window/TQCAppMainWindowController.h"
#include "tests/app/support/Sources.h"
#include "tests/support/PostedEvents.h"
#include "platform/tqkit-ui/TQKitAppMain.h"
#include "platform/system/XdgPaths.h"
#include "platform/tqkit-ui/TQKitDockMenu.h"
#include "platform/tqkit-ui/TQKitMenu.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

#include <gtest/gtest.h>

#include <fstream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using sonvale::test::pumpUntil;
using sonvale::test::sourcesOf;

namespace {

// Stands in for the main window controller and records what the delegate asks of it.
class RecordingController final : public TQCAppMainWindowController {
public:
    // Only records the call, so a test can check that finishing the launch loads the window
    // exactly once.
    void windowDidLoad() override { calls.append(u"windowDidLoad"_s); }
    // Each call is kept as one entry of texts, so batches stay apart: two files from one
    // applicationOpenFiles call arrive as a single two-item list.
    void startConversionWithFilesAccumulate(const TQKitSources& files) override { received.append(TQKitSourceTexts(files)); }
    bool appQuitInProgress() const override { return quitting; }
    // Records the call and returns quitAnswer, the value the test expects back from the delegate's
    // applicationShouldTerminate.
    int closeAndRequestQuitApp(QObject*) override
    {
        calls.append(u"closeAndRequestQuitApp"_s);
        return quitAnswer;
    }
    // Decides whether the dock menu lists Close All and its separator ahead of Paste.
    bool closeAllCustomAccessible() const override { return somethingToClose; }
    // Defaults to true so items the controller judges stay enabled unless a case turns this off.
    bool validateMenuItem(QAction*) override { return itemsValid; }
    // Each handler records its action name with the sender, so a test can check that the QAction
    // chosen is the object that reaches the controller.
    void paste(QObject* sender) override { senders.append({u"paste"_s, sender}); }
    void delegateAction(QObject* sender) override { senders.append({u"delegateAction"_s, sender}); }
    void closeAllCustom(QObject* sender) override { senders.append({u"closeAllCustom"_s, sender}); }

    QStringList calls;
    QList<QStringList> received;
    QList<std::pair<QString, QObject*>> senders;
    // Defaults describe a controller with no quit running, nothing to close, zero as the quit
    // answer and valid items; tests flip single fields.
    bool quitting = false;
    int quitAnswer = 0;
    bool somethingToClose = false;
    bool itemsValid = true;
};

class TQCAppDelegateTest : public ::testing::Test {
protected:
    // Raw pointers are taken before the moves, because each unique_ptr is empty once std::move
    // hands it to the delegate.
    TQCAppDelegateTest()
    {
        auto window = std::make_unique<QMainWindow>();
        window_ = window.get();
        auto controller = std::make_unique<RecordingController>();
        controller_ = controller.get();
        delegate_.setWindow(std::move(window));
        delegate_.setMainWindowController(std::move(controller));
    }

    // Lets the event loop run for a while, to see that nothing more arrives.
    void settle() { pumpUntil([] { return false; }, 300ms); }

    // Separators become "-" so a whole menu compares against one expected list.
    QStringList titles(QMenu& menu)
    {
        QStringList result;
        for (QAction* item : menu.actions())
            result.append(item->isSeparator() ? u"-"_s : item->text());
        return result;
    }

    // Declared first, so it is built before the delegate and, by C++ member order, destroyed after
    // it.
    sonvale::test::TempHome home_;
    TQCAppDelegateCustom delegate_;
    // Not owned: the delegate owns the window and controller, and these stay valid as long as
    // delegate_ lives.
    QMainWindow* window_;
    RecordingController* controller_;
};

// Requests made before applicationDidFinishLaunching are held until it runs, then handed over, and
// requests made after it go through at once.
TEST_F(TQCAppDelegateTest, FilesOpenedDuringLaunchAreHandedOnOnceTheWindowIsReady)
{
    delegate_.applicationOpenFiles(sourcesOf({u"/music/a.flac"_s, u"/music/b.mp3"_s}));
    EXPECT_TRUE(delegate_.applicationOpenFile(u"/music/c.wav"_s));
    delegate_.handleGetURLEvent(u"https://example.org/d.mp3"_s);
    delegate_.handleGetURLEvent(QString()); // no direct object: ignored
    settle();
    EXPECT_TRUE(controller_->received.isEmpty()); // still launching: kept, not dropped

    delegate_.applicationDidFinishLaunching();
    EXPECT_EQ(controller_->window(), window_);
    EXPECT_EQ(controller_->calls, QStringList{u"windowDidLoad"_s});
    // Held requests reach the controller through the event loop, so the test pumps until three
    // batches arrive; settle then shows the empty URL added no fourth.
    ASSERT_TRUE(pumpUntil([&] { return controller_->received.size() == 3; }));
    settle();
    QList<QStringList> received = controller_->received;
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (QList<QStringList>{{u"/music/a.flac"_s, u"/music/b.mp3"_s},
                                            {u"/music/c.wav"_s},
                                            {u"https://example.org/d.mp3"_s}}));

    // After launch a request goes straight through.
    EXPECT_TRUE(delegate_.applicationOpenTempFile(u"/tmp/e.aiff"_s));
    // No pumping here: after launch the file is delivered before applicationOpenTempFile returns.
    EXPECT_EQ(controller_->received.last(), QStringList{u"/tmp/e.aiff"_s});
}

TEST_F(TQCAppDelegateTest, DockMenuOffersCloseAllOnlyWithSomethingToClose)
{
    // The same delegate builds a fresh menu for each value, so the loop shows the Close All item
    // following the flag.
    for (const bool somethingToClose : {false, true}) {
        controller_->somethingToClose = somethingToClose;
        const std::unique_ptr<QMenu> menu = delegate_.applicationDockMenu();
        EXPECT_EQ(titles(*menu), somethingToClose ? (QStringList{u"Close All"_s, u"-"_s, u"Paste"_s})
                                                  : QStringList{u"Paste"_s});
        EXPECT_EQ(TQKitMenuItemAction(menu->actions().last()), "paste:");
    }

    // On the tray, items are enabled as the delegate validates them and sent back to it.
    TQKitDockMenu dock(delegate_);
    QMenu shown;
    // somethingToClose is still true from the last loop pass, so Close All is listed but disabled
    // while a quit is in progress.
    controller_->quitting = true;
    dock.refill(&shown);
    EXPECT_EQ(titles(shown), (QStringList{u"Close All"_s, u"-"_s, u"Paste"_s}));
    EXPECT_FALSE(shown.actions().first()->isEnabled());
    controller_->quitting = false;
    dock.refill(&shown);
    ASSERT_TRUE(shown.actions().first()->isEnabled());
    // performMenuAction sends Close All and Paste back to the controller, with the triggered
    // action as sender.
    delegate_.performMenuAction(shown.actions().first());
    delegate_.performMenuAction(shown.actions().last());
    ASSERT_EQ(controller_->senders.size(), 2);
    EXPECT_EQ(controller_->senders[0], std::make_pair(u"closeAllCustom"_s, static_cast<QObject*>(shown.actions().first())));
    EXPECT_EQ(controller_->senders[1].first, u"paste"_s);
}

TEST_F(TQCAppDelegateTest, MenuValidation)
{
    const auto writeParams = [](const std::string& json) {
        std::ofstream(sonvale::sonvaleDataDir() / "params.json") << json;
        ASSERT_TRUE(TQKitRemoteParamsLoad());
    };
    // One row per check: the parameters to load, the controller's quit state and verdict, the
    // action, and the expected enabled and visible states.
    struct Case {
        const char* params; // nullptr: none loaded
        bool quitting;
        bool controllerSays;
        QByteArray action;
        bool enabled;
        bool visible;
    };
    // Parameters persist between rows, because only rows with params rewrite the file: the nullptr
    // rows after the checkForUpdates ones run with the last set still loaded. Update checks show
    // only with TQKitUpdateAvailable at version 430 and are disabled while quitting; showHelp
    // ignores the controller's verdict but not quitting.
    const Case cases[] = {
        {nullptr, false, true, "checkForUpdates:", true, false},
        {R"({"TQCAppVersion": 429, "TQKitUpdateAvailable": 1})", false, true, "checkForUpdates:", true, false},
        {R"({"TQCAppVersion": 430})", false, true, "checkForUpdates:", true, false},
        {R"({"TQCAppVersion": 430, "TQKitUpdateAvailable": 1})", false, true, "checkForUpdates:", true, true},
        {R"({"TQCAppVersion": 430, "TQKitUpdateAvailable": 1})", true, true, "checkForUpdates:", false, true},
        {nullptr, false, false, "paste:", false, true},
        {nullptr, false, true, "delegateAction:", true, true},
        {nullptr, false, false, "closeAllCustom:", false, true},
        {nullptr, true, true, "paste:", false, true},
        {nullptr, false, false, "showHelp:", true, true},
        {nullptr, true, false, "showHelp:", false, true},
    };
    for (const Case& c : cases) {
        if (c.params)
            writeParams(c.params);
        controller_->quitting = c.quitting;
        controller_->itemsValid = c.controllerSays;
        // A fresh item per row keeps visibility set by one row from carrying into the next.
        const std::unique_ptr<QAction> item = TQKitMakeMenuItem(u"Item"_s, c.action);
        EXPECT_EQ(delegate_.validateMenuItem(item.get()), c.enabled) << c.action.constData() << " " << (c.params ? c.params : "");
        EXPECT_EQ(item->isVisible(), c.visible) << c.action.constData() << " " << (c.params ? c.params : "");
    }
}

TEST_F(TQCAppDelegateTest, QuitAndReopenFollowTheController)
{
    // Reopen is accepted before launch has finished, but the window stays hidden until then.
    EXPECT_TRUE(delegate_.applicationShouldHandleReopenHasVisibleWindows(false));
    EXPECT_FALSE(window_->isVisible()); // not before the launch has finished

    delegate_.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate_.applicationShouldHandleReopenHasVisibleWindows(false));
    EXPECT_TRUE(window_->isVisible());

    // A quit request while conversions run: cancelled, and the controller takes over.
    controller_->quitAnswer = 0;
    // With no quit under way the delegate defers to closeAndRequestQuitApp and returns its answer,
    // and closing the last window does not terminate.
    EXPECT_EQ(delegate_.applicationShouldTerminate(), 0);
    EXPECT_EQ(controller_->calls.last(), u"closeAndRequestQuitApp"_s);
    EXPECT_FALSE(delegate_.applicationShouldTerminateAfterLastWindowClosed());

    controller_->quitting = true;
    controller_->calls.clear();
    // Once the controller reports a quit in progress, the delegate answers 1 without asking it
    // again, and the last closed window terminates.
    EXPECT_EQ(delegate_.applicationShouldTerminate(), 1);
    EXPECT_TRUE(controller_->calls.isEmpty());
    EXPECT_TRUE(delegate_.applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(TQCAppDelegateTest, HelpCommandsCountAsUsageOnceTheParametersAreLoaded)
{
    std::ofstream(sonvale::sonvaleDataDir() / "params.json") << "{}";
    ASSERT_TRUE(TQKitRemoteParamsLoad());
    delegate_.applicationDidFinishLaunching();
    QAction item(u"Guides"_s);
    TQMenuItemPerformer::setupMenuItemWithTag(&item, 0); // a command that does nothing
    // Captures events posted from here on, so the parameter load and launch above are not counted.
    const sonvale::test::PostedEvents posted;
    item.trigger();
    const std::vector<std::string> events = posted.names();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.back(), "ae_cnv_page_appconf");
}

// Linux offers no Dock to come back from: closing the last window quits, through the quit
// request, which asks about running conversions first.
TEST(TQCAppLastWindowTest, ClosingTheLastWindowQuitsThroughTheQuitRequest)
{
    sonvale::test::TempHome home;
    const std::unique_ptr<TQKitAppDelegate> delegate = TQCAppLoadMainInterface();
    // The cast relies on TQCAppLoadMainInterface returning a TQCAppDelegate.
    auto* controller = static_cast<TQCAppDelegate*>(delegate.get())->mainWindowController();
    QWidget* window = delegate->window();
    window->show();
    delegate->applicationDidFinishLaunching();
    // Lets the launch's queued work finish before the window is closed.
    sonvale::test::pumpEvents();

    window->close();
    // Closing the last window has to go through the quit request, which leaves the controller
    // quitting.
    EXPECT_TRUE(TQKitAppLastWindowClosed(*delegate));
    EXPECT_TRUE(controller->appQuitInProgress());
}

TEST(TQCAppMainInterfaceTest, MainWindowIsShownWithItsTitle)
{
    sonvale::test::TempHome home;
    const std::unique_ptr<TQKitAppDelegate> delegate = TQCAppLoadMainInterface();
    QWidget* window = delegate->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), u"Sonvale"_s);
    EXPECT_FALSE(window->windowIcon().pixmap(64).isNull()) << "the application's own icon";
    window->show();
    delegate->applicationDidFinishLaunching();
    sonvale::test::pumpEvents();
    // A non-empty result means the screenshot was saved.
    EXPECT_FALSE(sonvale::test::saveScreenshot(window, u"main-window"_s).empty());
}

} // namespace
