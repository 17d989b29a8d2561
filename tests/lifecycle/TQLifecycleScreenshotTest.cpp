// Pictures of the new-version window, the rating prompt and the crash notice, at the default font
// and at 11 points, in the light and the dark palette, for a person to look at
// (build/screenshots/). The checks are what can be told without looking.

#include "lifecycle/TQAppirater.h"
#include "lifecycle/TQCrashNotice.h"
#include "lifecycle/TQNewVersionWindowController.h"
#include "lifecycle/TQRatingPrompt.h"
#include "platform/system/XdgPaths.h"
#include "platform/tqkit-ui/TQKitDialogResponder.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <fstream>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

// Runs each test once per ScreenshotLook parameter; home_ gives a temporary home and look_ applies
// the look for the whole test.
class TQLifecycleScreenshotTest : public ::testing::TestWithParam<ScreenshotLook> {
protected:
    // Appended to every file name so the shots of different looks do not overwrite each other.
    QString suffix() const { return u"-"_s + screenshotLookSuffix(GetParam()); }

    // Shows what `show` opens with the real dialogs and saves the message box that appears.
    void shootAlert(const std::function<void()>& show, const QString& name)
    {
        // The real dialog responder shows an actual QMessageBox that can be captured; the guard
        // puts the scripted responder back on every exit, including an early return from a failed
        // ASSERT_TRUE.
        TQKitDialogResponder dialogs;
        TQKitAlertResponder::install(&dialogs);
        const auto restore = qScopeGuard([] { TQKitAlertResponder::install(&scriptedResponder()); });
        show();
        // Polls all top-level widgets until a visible message box appears; box keeps the one it
        // found.
        QMessageBox* box = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if ((box = qobject_cast<QMessageBox*>(widget)) && box->isVisible())
                    return true;
            return false;
        }));
        // One more pump lets the box finish layout and painting before the capture.
        pumpEvents();
        EXPECT_FALSE(saveScreenshot(box, name + suffix()).empty());
        // Rejecting and pumping closes the box, so the next shootAlert call cannot find this one
        // still visible.
        box->reject();
        pumpEvents();
    }

    TempHome home_;
    // Declared after home_, so it is built after it and destroyed before it; its initializer reads
    // the test parameter.
    const ScreenshotLookScope look_{GetParam()};
};

TEST_P(TQLifecycleScreenshotTest, NewVersionWindow)
{
    // Writes a feed announcing build 1100 into the data directory so the controller has titles and
    // texts to show; load must succeed before the window opens.
    std::ofstream(sonvale::sonvaleDataDir() / "params.json") << R"({"TQKitUpdateAvailable": 1,
        "TQKitUpdateBuildNumber": 1100, "TQKitUpdateTitleText": "A new version of Sonvale is available!",
        "TQKitUpdateMessageText": "Sonvale 1.1 is now available. You have 1.0.21.\\nWould you like to download it now?",
        "TQKitUpdatePageURL": "https://sonvale.example/download"})";
    ASSERT_TRUE(TQKitRemoteParams::shared().load());
    // The window is built from inline HTML notes and has no parent window.
    const auto controller = TQNewVersionWindowController::controllerWithHTMLTextUrlParentWindow(
        u"<html><head><title>Sonvale 1.1</title></head><body><h2>What's new in Sonvale 1.1</h2><ul>"
        "<li>Faster MP3 encoding on every core.</li><li>FLAC files keep their cover art.</li>"
        "<li>Fixed: long file names are no longer cut in the progress window.</li></ul>"
        "<p><a href=\"#details\">Details</a></p></body></html>"_s,
        QUrl(u"https://updates.example/notes.html"_s), nullptr);
    // The controller shows asynchronously; waiting until showInProgress turns false means the page
    // is laid out before any size is checked.
    ASSERT_TRUE(pumpUntil([&] { return !controller->showInProgress(); }));
    pumpEvents();
    // A button narrower than its size hint would clip its text in the picture.
    for (QPushButton* button : {controller->skipButtonView(), controller->remindButtonView(), controller->installButtonView()})
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    // The message label must be at least as tall as its text needs at its current width, so no
    // wrapped line is cut off.
    EXPECT_GE(controller->textMessage()->height(),
              controller->textMessage()->heightForWidth(controller->textMessage()->width()));
    // An empty result from saveScreenshot counts as a failed save.
    EXPECT_FALSE(saveScreenshot(controller->window(), u"new-version-window"_s + suffix()).empty());
}

TEST_P(TQLifecycleScreenshotTest, RatingPromptAndCrashNotice)
{
    QWidget window;
    window.show();
    // The rating prompt's texts are set before its alert opens.
    TQRatingPromptSetTitleFormat("Enjoying %@?");
    TQRatingPromptSetQuestion("If you enjoy Sonvale, would you mind taking a moment to rate it? Thanks for your support!");
    TQRatingPromptSetURL("https://sonvale.example/rate");
    // Three alerts in turn: the rating prompt over the shown window, the crash notice with a
    // collector, and the notice that keeps the report on disk.
    shootAlert([&] { TQAppirater::showRatingAlert(&window); }, u"rating-prompt"_s);
    shootAlert([] { TQCrashNoticeShow(u"collector.example"_s); }, u"crash-notice"_s);
    shootAlert([] { TQCrashNoticeShow({}); }, u"crash-notice-kept-on-disk"_s);
}

// One instance per entry of kScreenshotLooks, each named by screenshotLookName so the test names
// tell the looks apart.
INSTANTIATE_TEST_SUITE_P(Looks, TQLifecycleScreenshotTest, ::testing::ValuesIn(kScreenshotLooks),
                         [](const auto& info) { return screenshotLookName(info.param); });

} // namespace
} // namespace sonvale::test
