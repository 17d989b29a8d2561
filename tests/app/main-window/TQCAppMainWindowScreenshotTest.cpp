// Pictures of the main window, its Enter URL sheet and a progress window with a long status, at
// the default font and at 11 points, in the light and the dark palette, for a person to look at
// (build/screenshots/). The checks are what can be told without looking.

#include "app/main-window/TQCAppMainWindowEnterURLController.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "app/progress-window/TQCAppProgressWindowTableView.h"
#include "platform/tqkit-ui/TQKitDialogResponder.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/Sources.h"
#include "tests/app/support/TQKitEngineStandIn.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace sonvale::test;
namespace engine = sonvale::test::engine;

namespace {

// One of the four appearances a test instance runs under: `dark` switches the application to the
// dark palette and `elevenPoints` sets the application font to 11 points. The pair also picks the
// instance's name and the suffix of every picture it saves.
struct Look {
    bool dark;
    bool elevenPoints;
};

class TQCAppMainWindowScreenshotTest : public MainWindowFixture, public ::testing::WithParamInterface<Look> {
protected:
    // Palette and font are application-wide, so they are set here, before the test body calls
    // load() and the window is laid out with them. A flag that is false leaves that setting as it
    // is. engine::reset() clears what the previous instance left in the engine.
    void SetUp() override
    {
        engine::reset();
        if (GetParam().dark)
            QApplication::setPalette(darkPalette());
        if (GetParam().elevenPoints) {
            QFont font = QApplication::font();
            font.setPointSize(11);
            QApplication::setFont(font);
        }
    }
    // Puts back the default palette and the font captured before SetUp changed it. Without this,
    // an instance that runs after a dark or 11-point one would inherit that look, and its pictures
    // would depend on the order the instances run in.
    void TearDown() override
    {
        QApplication::setPalette(QPalette());
        QApplication::setFont(defaultFont_);
    }
    // Two choices joined, for example dark with eleven points gives "-dark-11pt", so the first
    // picture is saved as "main-window-dark-11pt".
    QString suffix() const
    {
        return (GetParam().dark ? u"-dark"_s : u"-light"_s) + (GetParam().elevenPoints ? u"-11pt"_s : u"-default"_s);
    }

    // Initialised when the fixture object is built, which happens before SetUp runs, so it holds
    // the font as it was before any 11-point change.
    const QFont defaultFont_ = QApplication::font();
};

TEST_P(TQCAppMainWindowScreenshotTest, MainWindowEnterURLAndProgress)
{
    load();
    const QLabel* heading = window_->titleDropFiles();
    // One thing that can be checked without looking: the heading is at least as wide as it asks to
    // be, so it is not cut short at the larger font.
    EXPECT_GE(heading->width(), heading->sizeHint().width());
    EXPECT_FALSE(saveScreenshot(window_.get(), u"main-window"_s + suffix()).empty());

    // A dialog responder is installed so that runAlert really shows a message box that can be
    // photographed. The guard puts the fixture's scripted responder back on every exit from the
    // test, including an ASSERT that fails and returns early.
    TQKitDialogResponder dialogs;
    TQKitAlertResponder::install(&dialogs);
    const auto restore = qScopeGuard([] { TQKitAlertResponder::install(&scriptedResponder()); });
    // The callback ignores any chosen source, and the sheet is rejected further down, so this part
    // never starts a conversion.
    TQCAppMainWindowEnterURLController::runAlert(window_.get(), [](const TQKitSource&) {});
    QMessageBox* box = nullptr;
    // `box` is assigned inside the predicate, so once pumpUntil succeeds it points at the visible
    // message box.
    ASSERT_TRUE(pumpUntil([&] { return (box = window_->findChild<QMessageBox*>()) && box->isVisible(); }));
    box->findChild<QLineEdit*>(u"urlTextField"_s)->setText(u"https://www.example.com/music/live-session.html"_s);
    pumpEvents();
    EXPECT_FALSE(saveScreenshot(box, u"enter-url"_s + suffix()).empty());
    // The sheet is rejected and events are pumped so that it has gone before the batch's windows
    // are opened.
    box->reject();
    pumpEvents();

    controller_->startConversionWithFiles(sourcesOf({makeWav(u"Front_Left.wav"_s), makeWav(u"A Rather Long Title of a Song.wav"_s)}));
    ASSERT_TRUE(waitForBatches(1));
    TQCAppProgressWindowController* batch = controller_->progressWindowControllers().first();
    TQKitConversionList* list = batch->list();
    // The test waits until the engine lists this batch's list among the started ones, so that
    // items() below returns its items.
    ASSERT_TRUE(pumpUntil([list] {
        const auto started = engine::startedLists();
        return std::find(started.begin(), started.end(), list) != started.end();
    }));
    const auto items = engine::items(batch->list());
    // The first item ends with a long failure text, which is what the "long-status" picture is
    // meant to show. The second ends with a result name.
    engine::completeItem(items[0], "Failed: the file is truncated or damaged", 0x80);
    engine::completeItem(items[1], "A Rather Long Title of a Song.m4a", 0x42);
    // Both rows must be in the table before the picture is taken. Otherwise the screenshot could
    // catch the table half filled.
    ASSERT_TRUE(pumpUntil([&] { return batch->tableView()->rowCount() == 2; }));
    pumpEvents();
    EXPECT_FALSE(saveScreenshot(batch->window(), u"progress-window-long-status"_s + suffix()).empty());

    // The test treats the preferences button becoming visible as the sign that the collapsed
    // layout is in place before it saves the last picture.
    controller_->expandCollapseWindow();
    ASSERT_TRUE(pumpUntil([&] { return window_->preferencesButton()->isVisible(); }));
    EXPECT_FALSE(saveScreenshot(window_.get(), u"main-window-collapsed"_s + suffix()).empty());
}

// All four combinations of the two flags. The name generator turns, for example, Look{true, false}
// into "DarkDefaultFont".
INSTANTIATE_TEST_SUITE_P(Looks, TQCAppMainWindowScreenshotTest,
                         ::testing::Values(Look{false, false}, Look{true, false}, Look{false, true}, Look{true, true}),
                         [](const auto& info) {
                             return std::string(info.param.dark ? "Dark" : "Light") +
                                    (info.param.elevenPoints ? "ElevenPoints" : "DefaultFont");
                         });

} // namespace
