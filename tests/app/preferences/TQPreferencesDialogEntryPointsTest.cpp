#include "app/preferences/TQPreferencesDialogEntryPoints.h"

#include "app/controls/TQNSTextFieldLink.h"
#include "app/help/TQCAppUserGuideWindow.h"
#include "app/main-window/TQCAppMainWindow.h"
#include "app/main-window/TQCAppMainWindowEnterURLController.h"
#include "app/preferences/TQPreferencesDialogController.h"
#include "app/preferences/TQPreferencesViewController.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "tests/app/support/Sources.h"
#include "tests/support/PostedEvents.h"
#include "platform/tqkit-ui/TQKitAlertRequest.h"
#include "platform/tqkit-ui/TQKitMenu.h"
#include "platform/tqkit/TQEffectsSettingsRecord.h"
#include "platform/tqkit/TQKitSettings.h"
#include "tests/app/support/AltLetters.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/ProgressWindowTestSupport.h"
#include "tests/app/support/TQKitEngineStandIn.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

// Counts how many of the events recorded since `posted` was constructed carry the preferences
// name. The first test expects one per show of the dialog, so two shows give 2.
long preferencesEvents(const PostedEvents& posted)
{
    const auto events = posted.names();
    return std::count(events.begin(), events.end(), std::string("ae_cnv_preferences"));
}

// Returns the identifier of the page the dialog has selected, or an empty QString when there is no
// dialog or no selection. pumpUntil on a non-empty result therefore works as a wait for the dialog
// to appear.
QString shownPage()
{
    TQPreferencesDialogController* dialog = TQPreferencesDialogController::findViewController();
    return dialog && dialog->selectedViewController() ? dialog->selectedViewController()->identifier() : QString();
}

class TQPreferencesDialogEntryPointsTest : public MainWindowFixture {
protected:
    TQPreferencesDialogEntryPointsTest() { engine::reset(); }
    // Closing here keeps a dialog opened by one test from being returned by
    // TQPreferencesDialogGetWindow in the next test.
    ~TQPreferencesDialogEntryPointsTest() override { TQPreferencesDialogClose(); }

    // The Tags page in the dialog in front, which so counts as open.
    static void showTagsPageInFront()
    {
        TQPreferencesDialogShowPageWithLabel(u"Tags"_s, QString());
        // Showing the page is not enough for the quit tests: the dialog is also made the active
        // window, and the events are pumped so that the activation has settled before
        // lastVisibilityStatus is read.
        QApplication::setActiveWindow(TQPreferencesDialogGetWindow());
        pumpEvents();
    }
    // The main window and its controller made again, as at the next launch.
    void relaunch()
    {
        // Both objects are dropped before load() builds new ones. A dialog that reappears
        // afterwards therefore comes from what was recorded when it closed, not from a live window
        // or controller.
        controller_.reset();
        window_.reset();
        load();
        pumpEvents();
    }
};

TEST_F(TQPreferencesDialogEntryPointsTest, CtrlCommaInTheMainWindowOpensTheDialog)
{
    load();
    // load() alone creates no dialog; the window exists only once something shows it.
    EXPECT_EQ(TQPreferencesDialogGetWindow(), nullptr);
    window_->activateWindow();
    // The key click goes to whichever window is active, so the main window is activated first for
    // its shortcut to fire.
    QApplication::setActiveWindow(window_.get());
    // Constructed here so that only events posted from this point on are counted.
    const PostedEvents posted;
    QTest::keyClick(window_.get(), Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(TQPreferencesDialogGetWindow(), nullptr);
    EXPECT_TRUE(TQPreferencesDialogGetWindow()->isVisible());
    // With no page chosen before, the dialog opens on the General page.
    EXPECT_EQ(shownPage(), u"TQCAppPreferencesPanelGeneralV2"_s);
    EXPECT_EQ(TQPreferencesDialogGetWindow()->windowTitle(), u"Sonvale Settings \u2014 General"_s);

    // Every show is counted, also of the open dialog.
    TQPreferencesDialogShow();
    // Expects 2: one show from the shortcut and one from this call, although the dialog was
    // already open.
    EXPECT_EQ(preferencesEvents(posted), 2);
}

// The application's commands answer their shortcuts in each of its windows; the commands of the
// main window itself (collapse, close) stay with the main window.
TEST_F(TQPreferencesDialogEntryPointsTest, ApplicationShortcutsWorkInEveryWindowAndTheMainWindowsOwnStayThere)
{
    load();
    const OpenedUrls opened; // Help may open the support page: not for real
    // Starting a conversion gives a progress window, so the shortcuts can be tried there as well
    // as in the dialog.
    controller_->startConversionWithFiles(sourcesOf({makeWav(u"song.wav"_s)}));
    ASSERT_TRUE(waitForBatches(1));
    TQPreferencesDialogShow();
    // The spy records each menuItemChosen emission. takeChosen maps them to their action names and
    // clears the spy, so each check sees only the keys pressed since the previous check.
    QSignalSpy chosen(window_.get(), &TQCAppMainWindow::menuItemChosen);
    const auto takeChosen = [&chosen] {
        QList<QByteArray> actions;
        for (const QList<QVariant>& arguments : std::as_const(chosen))
            actions.append(TQKitMenuItemAction(arguments.first().value<QAction*>()));
        chosen.clear();
        return actions;
    };

    for (QWidget* window : {TQPreferencesDialogGetWindow(), controller_->progressWindowControllers().first()->window()}) {
        SCOPED_TRACE(window->objectName().toStdString());
        QApplication::setActiveWindow(window);
        // Activation arrives through events, so the test waits for it before pressing keys.
        ASSERT_TRUE(pumpUntil([&] { return window->isActiveWindow(); }));
        // Ctrl+M belongs to the main window, and so does Ctrl+W when pressed in the dialog. Ctrl+W
        // is not pressed in the progress window here because there it closes that window, which is
        // checked below.
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
        if (window == TQPreferencesDialogGetWindow())
            QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        // None of those keys may reach the main window: nothing is chosen, the main window is not
        // collapsed, and it stays visible.
        EXPECT_TRUE(takeChosen().isEmpty());
        EXPECT_FALSE(controller_->isCollapsed());
        EXPECT_TRUE(window_->isVisible());

        // Quit, F1 and Ctrl+Comma must each reach the application, and in this order, matching the
        // expected list.
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_F1);
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(takeChosen(), (QList<QByteArray>{"terminate:", "contactUs:", "showPreferences:"}));
    }

    // Ctrl+W closes a progress window as its close button does: through its question.
    QWidget* progress = controller_->progressWindowControllers().first()->window();
    QApplication::setActiveWindow(progress);
    ASSERT_TRUE(pumpUntil([&] { return progress->isActiveWindow(); }));
    // With holdAnswers on, the close question stays pending. heldCount can then show that exactly
    // one question was asked, and that no menu command was chosen instead.
    scriptedResponder().reset();
    scriptedResponder().holdAnswers(true);
    QTest::keyClick(progress, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(takeChosen().isEmpty());
    EXPECT_EQ(scriptedResponder().heldCount(), 1);
    // Releasing and resetting lets later questions receive answers again.
    scriptedResponder().holdAnswers(false);
    scriptedResponder().reset();

    // With the main window closed the application's commands still answer, also in a window shown
    // after it closed.
    window_->close();
    ASSERT_FALSE(window_->isVisible());
    // The count is taken before starting, so the wait is for one more batch than there already
    // were.
    const qsizetype before = controller_->progressWindowControllers().size();
    controller_->startConversionWithFiles(sourcesOf({makeWav(u"later.wav"_s)}));
    ASSERT_TRUE(waitForBatches(static_cast<int>(before) + 1));
    // last() is the window shown after the main window closed.
    QWidget* later = controller_->progressWindowControllers().last()->window();
    QApplication::setActiveWindow(later);
    ASSERT_TRUE(pumpUntil([&] { return later->isActiveWindow(); }));
    QTest::keyClick(later, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(later, Qt::Key_F1);
    QTest::keyClick(later, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(takeChosen(), (QList<QByteArray>{"terminate:", "contactUs:", "showPreferences:"}));
}

TEST_F(TQPreferencesDialogEntryPointsTest, EveryCheckBoxAndNamingLabelOfAPageHasAnAltLetterOfItsOwn)
{
    // With normalizing and trimming on, the controls their labels name take the focus.
    TQEffectsSettingsRecord effects;
    // Saved before load() so that the pages are built with both options on.
    effects.normalize = true;
    effects.trimSilence = true;
    TQKitEffectsSettingsSave(&effects);
    load();
    for (const QString& label : {u"General"_s, u"Effects"_s, u"Tags"_s}) {
        TQPreferencesDialogShowPageWithLabel(label, QString());
        QApplication::setActiveWindow(TQPreferencesDialogGetWindow());
        // expectOwnAltLetters checks the active window, so the test waits until the dialog really
        // is in front.
        ASSERT_TRUE(pumpUntil([] { return TQPreferencesDialogGetWindow()->isActiveWindow(); }));
        expectOwnAltLetters(TQPreferencesDialogGetWindow(), label.toStdString());
    }
}

// Without a support page, a page's Help opens the guide at the part that tells of that page.
TEST_F(TQPreferencesDialogEntryPointsTest, APagesHelpOpensTheGuideAtItsPart)
{
    load();
    // Each page label is paired with the heading the guide should show at its top after that
    // page's Help is clicked.
    const struct {
        QString page;
        QString heading;
    } cases[] = {
        {u"General"_s, u"Names and folders"_s},
        {u"Format"_s, u"Output formats and their options"_s},
        {u"Effects"_s, u"Effects"_s},
        {u"Tags"_s, u"Tags and artwork"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        TQPreferencesDialogShowPageWithLabel(c.page, QString());
        TQPreferencesDialogController::findViewController()->helpButton()->click();
        TQCAppUserGuideWindow* guide = TQCAppUserGuideWindow::current();
        ASSERT_NE(guide, nullptr);
        ASSERT_TRUE(guide->isVisible());
        const QTextBrowser* text = guide->textView();
        // The cursor at (4, 4), near the top-left of the viewport, lands in the block that is
        // scrolled to the top. That block is the part the guide opened at.
        const QTextCursor top = text->cursorForPosition(QPoint(4, 4));
        EXPECT_EQ(top.block().text(), c.heading) << "at the top: " << top.block().text().toStdString();
    }
    // Every case reads the same current() guide window, which is closed once after the loop.
    TQCAppUserGuideWindow::current()->close();
}

TEST_F(TQPreferencesDialogEntryPointsTest, PagesOpenByTheirLabelWithoutRegardToCase)
{
    load();
    // The lowercase "effects" still matches the Effects page.
    TQPreferencesDialogShowPageWithLabel(u"effects"_s, QString());
    EXPECT_EQ(shownPage(), u"TQCAppPreferencesPanelEffects"_s);
    // An unknown label leaves the shown page as it was, even with a non-empty second argument.
    TQPreferencesDialogShowPageWithLabel(u"No Such Page"_s, u"x"_s);
    EXPECT_EQ(shownPage(), u"TQCAppPreferencesPanelEffects"_s);
    // Index 9 is out of range and is ignored. Index 3 gives Tags, so indexes count from zero in
    // the order General 0, Format 1, Effects 2, Tags 3.
    TQPreferencesDialogShowPageAtIndex(9, QString());
    EXPECT_EQ(shownPage(), u"TQCAppPreferencesPanelEffects"_s);
    TQPreferencesDialogShowPageAtIndex(3, QString());
    EXPECT_EQ(shownPage(), u"TQCAppPreferencesPanelTags"_s);
    EXPECT_TRUE(TQPreferencesDialogGetWindow()->isVisible());
}

TEST_F(TQPreferencesDialogEntryPointsTest, TheDialogOpenAtTheLastQuitOpensAgain)
{
    load();
    showTagsPageInFront();
    // The dialog in front is recorded as open.
    EXPECT_TRUE(TQPreferencesDialogController::lastVisibilityStatus());
    // The quit path closes the dialog without the user closing it.
    TQPreferencesDialogClose();
    // Closing through this function destroys the window rather than hiding it, yet it leaves the
    // open status set.
    EXPECT_EQ(TQPreferencesDialogGetWindow(), nullptr);

    // After the relaunch the dialog is back, on the page it last showed.
    relaunch();
    ASSERT_NE(TQPreferencesDialogGetWindow(), nullptr);
    EXPECT_TRUE(TQPreferencesDialogGetWindow()->isVisible());
    EXPECT_EQ(shownPage(), u"TQCAppPreferencesPanelTags"_s);

    TQPreferencesDialogGetWindow()->close();
    // A close by the user clears the status, so the following launch would not reopen the dialog.
    EXPECT_FALSE(TQPreferencesDialogController::lastVisibilityStatus());
}

// Close All is the person closing every window, the dialog with them: it stays closed.
TEST_F(TQPreferencesDialogEntryPointsTest, ADialogClosedByCloseAllStaysClosedAtTheNextLaunch)
{
    load();
    showTagsPageInFront();
    ASSERT_TRUE(TQPreferencesDialogController::lastVisibilityStatus());
    // Unlike TQPreferencesDialogClose above, Close All also clears the status.
    controller_->closeAllCustomImpl(nullptr);
    EXPECT_EQ(TQPreferencesDialogGetWindow(), nullptr);
    EXPECT_FALSE(TQPreferencesDialogController::lastVisibilityStatus());

    relaunch();
    EXPECT_EQ(TQPreferencesDialogGetWindow(), nullptr);
}

TEST_F(TQPreferencesDialogEntryPointsTest, TheEnterURLSheetsLinkOpensTheGeneralPage)
{
    load();
    TQCAppMainWindowEnterURLController sheet;
    // Emitting clicked directly stands in for a click on the sheet's link.
    Q_EMIT sheet.organizeDestFiles()->clicked();
    EXPECT_EQ(shownPage(), u"TQCAppPreferencesPanelGeneralV2"_s);
}

TEST_F(TQPreferencesDialogEntryPointsTest, AQuestionsSettingsButtonOpensItsPageAndLeavesTheProgressWindowOpen)
{
    TQEffectsSettingsRecord effects;
    // A duration limit of 30'000 makes the conversion ask the "Limit Duration" question. The
    // scripted answer takes the alternate button, which is expected to open the Effects page.
    effects.limitDuration = true;
    effects.limitDurationValue = 30'000;
    TQKitEffectsSettingsSave(&effects);
    load();
    scriptedResponder().answerTitle(u"Limit Duration"_s, {kTQKitAlertAlternateButton, false});
    controller_->startConversionWithFiles(sourcesOf({makeWav(u"song.wav"_s)}));
    ASSERT_TRUE(waitForBatches(1));
    // The page opens while the batch runs, so the test waits for the dialog to show a page.
    ASSERT_TRUE(pumpUntil([] { return !shownPage().isEmpty(); }));
    EXPECT_EQ(shownPage(), u"TQCAppPreferencesPanelEffects"_s);
    TQCAppProgressWindowController* batch = controller_->progressWindowControllers().first();
    // The batch still runs to "Finished", and its window stays visible as the only progress
    // window.
    ASSERT_TRUE(pumpUntil([&] { return batch->statusBottom()->text() == u"Finished"_s; }));
    EXPECT_TRUE(batch->window()->isVisible());
    EXPECT_EQ(controller_->progressWindowControllers().size(), 1);
}

} // namespace
} // namespace sonvale::test
