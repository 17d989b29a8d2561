/*
 * These tests check how quitting and Close All behave, depending on what is open: no batch, a
 * finished batch, a converting batch, batches whose processes are still running, or a sheet on the
 * main window. Each test starts batches through the engine, sets the state their list reports, and
 * keeps its own reference to each list so it can be inspected after the windows let it go.
 * closeAndRequestQuitApp returns 1 when it ends at once and 0 when the answer is left to a
 * question, a waiting sheet or a refusal. The scripted responder records every question and can be
 * told how to answer one. The checks then look at window visibility, stopped lists, the number of
 * live converters and the stored confirmation time.
 */
#include "app/controls/TQControlPathPicker.h"
#include "app/help/TQCAppAboutWindow.h"
#include "app/help/TQCAppUserGuideWindow.h"
#include "app/main-window/TQCAppMainWindowPanelSrcFiles.h"
#include "app/main-window/TQCAppMainWindowWaitingController.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "lifecycle/TQAppirater.h"
#include "platform/tqkit-ui/TQKitLastWindowWatcher.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit/TQKitSettings.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/Sources.h"
#include "tests/app/support/TQKitEngineStandIn.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <ctime>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace sonvale::test;

namespace {

class TQCAppQuitTest : public MainWindowFixture {
protected:
    // Resets the engine before each test, so live-converter and process counts start from nothing.
    TQCAppQuitTest() { engine::reset(); }

    // Starts one batch and keeps a reference to its list, so the test can look at it after the
    // window has let it go. The list reports `state`.
    TQKitConversionList* startBatch(int state)
    {
        // Counting the batches first lets the wait ask for one more than were already there. The
        // Close All test uses this when it starts a second batch.
        const qsizetype before = controller_->progressWindowControllers().size();
        controller_->startConversionWithFiles(sourcesOf({makeWav(u"a.wav"_s)}));
        EXPECT_TRUE(waitForBatches(static_cast<int>(before) + 1));
        TQKitConversionList* list = controller_->progressWindowControllers().last()->list();
        // The state set here is what the quit looks at: Converting leads to the
        // stop-the-conversion question, Finished to the close-windows one.
        engine::setListState(list, state);
        // The extra retain keeps the list alive after its window releases it. Each list kept here
        // is released exactly once in TearDown.
        TQKitConversionListRetain(list);
        kept_.append(list);
        return list;
    }

    void TearDown() override
    {
        for (TQKitConversionList* list : kept_)
            TQKitConversionListRelease(list);
    }

    QList<TQKitConversionList*> kept_;
};

TEST_F(TQCAppQuitTest, QuitWithNothingOpenEndsAtOnce)
{
    load();
    startBatch(TQKitConversionList::Finished);
    // With the finished batch's window closed, nothing but the main window is open, so quitting
    // returns 1 at once and asks no question.
    controller_->progressWindowControllers().first()->close();
    EXPECT_EQ(controller_->closeAndRequestQuitApp(nullptr), 1);
    EXPECT_TRUE(controller_->appQuitInProgress());
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(engine::liveConverterCount(), 0);
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());
}

TEST_F(TQCAppQuitTest, ClosingTheMainWindowCountsOneSignificantEvent)
{
    load();
    // Ratings are switched on with a threshold of 1000 events, so counting happens but no rating
    // prompt can appear during the test.
    TQAppirater::setEnabledFlag(true);
    TQAppirater::setRatingURL(u"https://rate.example/sonvale"_s);
    TQAppirater::setRatingTitleFormat(u"Rate %@"_s);
    TQAppirater::setRatingQuestion(u"Would you rate Sonvale?"_s);
    TQAppirater::setCallback(nullptr);
    TQAppirater::setSigEventsUntilPrompt(1000);

    window_->close();                              // the window's own close counts...
    controller_->closeAndRequestQuitApp(nullptr);  // ...and the quit that follows its last window not again
    // Closing the window and the quit that follows count as one event, not two.
    EXPECT_EQ(TQAppirater::sigEventCount(), 1);
    // Ratings are switched off again at the end of the test.
    TQAppirater::setEnabledFlag(false);
}

TEST_F(TQCAppQuitTest, QuitWhileConvertingAsksThenStopsTheConversionAndQuits)
{
    load();
    TQKitConversionList* list = startBatch(TQKitConversionList::Converting);
    const QPointer<QWidget> progressWindow = controller_->progressWindowControllers().first()->window();

    // A return of 0 means the quit now depends on the answer to the question. The scripted
    // responder answers it, and the window hides as the quit goes ahead.
    EXPECT_EQ(controller_->closeAndRequestQuitApp(nullptr), 0); // answered later, by the question
    ASSERT_TRUE(pumpUntil([&] { return !window_->isVisible(); }));
    ASSERT_EQ(scriptedResponder().requests().size(), 1);
    const TQKitAlertRequest& question = scriptedResponder().requests().first();
    EXPECT_EQ(question.title, u"The conversion is in progress"_s);
    EXPECT_EQ(question.message,
              u"Are you sure you want to stop the conversion, close all windows and exit the application?"_s);
    EXPECT_EQ(question.flags, 16);
    EXPECT_TRUE(controller_->appQuitInProgress());
    EXPECT_TRUE(TQKitConversionListIsStopped(list));
    // A QPointer becomes null once its window is deleted, so a window that has either gone or been
    // hidden both pass.
    EXPECT_TRUE(!progressWindow || !progressWindow->isVisible());
    EXPECT_TRUE(controller_->progressWindowControllers().isEmpty());
    EXPECT_EQ(engine::liveConverterCount(), 0);
    // Only the test's own reference is left, once the closed progress window has let its list go
    // (a turn of the event loop later, which a loaded machine may delay).
    EXPECT_TRUE(pumpUntil([&] { return engine::referenceCount(list) == 1; }));

    // Sources that arrive now are dropped.
    controller_->startConversionWithFiles(sourcesOf({makeWav(u"late.wav"_s)}));
    settle();
    EXPECT_TRUE(controller_->progressWindowControllers().isEmpty());
}

// Help and About go with every other window: one left open would keep the process running behind
// a main window that takes nothing any more.
TEST_F(TQCAppQuitTest, QuitClosesHelpAndAboutTooSoThatTheLastWindowEndsTheApplication)
{
    load();
    startBatch(TQKitConversionList::Converting);
    const QPointer<QWidget> about = TQCAppAboutWindow::showAbout();
    const QPointer<QWidget> guide = TQCAppUserGuideWindow::showGuide();
    ASSERT_TRUE(about->isVisible() && guide->isVisible());
    bool lastWindowGone = false;
    // The watcher's callback runs when the last window is gone. That only happens if About and the
    // guide were closed along with everything else.
    const TQKitLastWindowWatcher watcher([&] { lastWindowGone = true; });

    EXPECT_EQ(controller_->closeAndRequestQuitApp(nullptr), 0); // the question comes first
    ASSERT_TRUE(pumpUntil([&] { return lastWindowGone; }));
    EXPECT_TRUE(controller_->appQuitInProgress()); // so the application terminates now
    EXPECT_TRUE(!about || !about->isVisible());
    EXPECT_TRUE(!guide || !guide->isVisible());
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(TQCAppQuitTest, DecliningTheQuestionKeepsEverything)
{
    load();
    TQKitConversionList* list = startBatch(TQKitConversionList::Converting);
    // A declined answer leaves everything as it was: the window stays, the list keeps converting,
    // and no quit is in progress.
    scriptedResponder().answerTitle(u"The conversion is in progress"_s, {kTQKitQuestionDeclined, false});
    EXPECT_EQ(controller_->closeAndRequestQuitApp(nullptr), 0);
    settle();
    EXPECT_FALSE(controller_->appQuitInProgress());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(TQKitConversionListIsStopped(list));
    EXPECT_EQ(controller_->progressWindowControllers().size(), 1);
}

TEST_F(TQCAppQuitTest, QuitWithFinishedWindowsAsksToCloseThem)
{
    load();
    // The batch is finished but its window is still open, so a different question is asked:
    // whether to close all windows.
    startBatch(TQKitConversionList::Finished);
    EXPECT_EQ(controller_->closeAndRequestQuitApp(nullptr), 0);
    ASSERT_TRUE(pumpUntil([&] { return !window_->isVisible(); }));
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"Close all windows and exit"_s});
}

TEST_F(TQCAppQuitTest, QuitWaitsForConversionProcessesWithTheWaitingSheet)
{
    load();
    startBatch(TQKitConversionList::Converting);
    // Two processes still running put up the waiting sheet instead of quitting. The sheet uses the
    // plural text, and dropping sources on the main window is disabled while it waits.
    engine::setProcessCount(2);
    controller_->closeAndRequestQuitApp(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return controller_->waitingController() != nullptr; }));
    EXPECT_TRUE(controller_->waitingController()->isSheetActive());
    EXPECT_EQ(controller_->waitingController()->topLabel()->text(), u"Waiting for completion of 2 processes..."_s);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->srcFilesPanel()->draggingEnabled());
    EXPECT_FALSE(saveScreenshot(window_->findChild<QDialog*>(u"waitingSheet"_s), u"waiting-sheet"_s).empty());

    // The label follows the count on a later tick and switches to the singular text.
    engine::setProcessCount(1);
    ASSERT_TRUE(pumpUntil([&] {
        return controller_->waitingController()->topLabel()->text() == u"Waiting for completion of 1 process..."_s;
    }));
    // At zero processes the quit goes through: the window hides and the waiting controller is
    // cleared.
    engine::setProcessCount(0);
    ASSERT_TRUE(pumpUntil([&] { return !window_->isVisible(); }));
    EXPECT_EQ(controller_->waitingController(), nullptr);
    EXPECT_EQ(engine::liveConverterCount(), 0);
}

TEST_F(TQCAppQuitTest, AStalledConversionGetsAQuitNowWayOut)
{
    load();
    startBatch(TQKitConversionList::Converting);
    engine::setProcessCount(1);
    // The timer procedure is driven by hand. After kWaitTicksBeforeQuitNow minus 1 calls the Quit
    // Now button is still hidden, and the next call, which reaches the constant, shows it.
    controller_->closeAndQuitApp();
    for (int tick = 1; tick < TQCAppMainWindowController::kWaitTicksBeforeQuitNow; ++tick)
        controller_->waitForCloseTimerProc();
    ASSERT_NE(controller_->waitingController(), nullptr);
    QPushButton* quitNow = controller_->waitingController()->quitNowButton();
    EXPECT_TRUE(quitNow->isHidden());
    controller_->waitForCloseTimerProc();
    EXPECT_FALSE(quitNow->isHidden());

    // Quit Now ends the wait even though a process is still counted, and no converter is left
    // alive.
    quitNow->click();
    ASSERT_TRUE(pumpUntil([&] { return !window_->isVisible(); }));
    EXPECT_EQ(engine::liveConverterCount(), 0);
}

TEST_F(TQCAppQuitTest, QuitIsRefusedWhileTheMainWindowShowsASheet)
{
    load();
    // Answers are held so the folder browser's sheet stays open. While it is up the quit is
    // refused with 0 and no quit is in progress. The sheet is then ended so the test leaves no
    // sheet behind.
    scriptedResponder().holdAnswers(true);
    controller_->destinationFolder()->browseAndSelectPath();
    ASSERT_TRUE(TQKitWindowHasSheet(window_.get()));
    EXPECT_EQ(controller_->closeAndRequestQuitApp(nullptr), 0);
    EXPECT_FALSE(controller_->appQuitInProgress());
    TQKitWindowEndSheet(window_.get(), 0);
}

TEST_F(TQCAppQuitTest, CloseAllWithOnlyTheMainWindowClosesItWithoutAQuestion)
{
    load();
    // With only the main window open, Close All closes it without a question and does not count as
    // a quit.
    ASSERT_TRUE(controller_->closeAllCustomAccessible());
    controller_->closeAllCustom(nullptr);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());
    EXPECT_FALSE(controller_->appQuitInProgress());
}

TEST_F(TQCAppQuitTest, CloseAllWhileConvertingAsksAndStopsTheConversion)
{
    load();
    TQKitConversionList* list = startBatch(TQKitConversionList::Converting);
    controller_->closeAllCustom(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !window_->isVisible(); }));
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"The conversion is in progress"_s});
    // The Close All message leaves out exiting the application, unlike the quit's. The conversion
    // is still stopped and its window closed.
    EXPECT_EQ(scriptedResponder().requests().first().message,
              u"Are you sure you want to stop the conversion and close all windows?"_s);
    EXPECT_TRUE(TQKitConversionListIsStopped(list));
    EXPECT_TRUE(controller_->progressWindowControllers().isEmpty());
    EXPECT_FALSE(controller_->appQuitInProgress());
}

TEST_F(TQCAppQuitTest, CloseAllConfirmedWithTheCheckBoxIsNotAskedForAWeek)
{
    load();
    startBatch(TQKitConversionList::Finished);
    // Confirming with the check box ticked stores the current time under the setting read below.
    scriptedResponder().answerTitle(u"Close all windows"_s, {kTQKitQuestionConfirmed, true});
    controller_->closeAllCustom(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !window_->isVisible(); }));
    ASSERT_EQ(scriptedResponder().titles(), QStringList{u"Close all windows"_s});
    EXPECT_EQ(scriptedResponder().requests().first().flags, 17); // with the check box
    const long long stored = std::stoll(TQKitSettingReadText("TQCSettingConfirmation", "TQCMainWindowCloseAll", ""));
    // The stored value is read as seconds since the epoch and must lie within 5 seconds of now.
    EXPECT_LE(std::llabs(stored - static_cast<long long>(std::time(nullptr))), 5);

    // The main window is shown again and a second finished batch is started. With the stored time
    // under a week old, Close All now closes everything without asking.
    window_->show();
    startBatch(TQKitConversionList::Finished);
    scriptedResponder().reset();
    controller_->closeAllCustom(nullptr);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());
}

} // namespace
