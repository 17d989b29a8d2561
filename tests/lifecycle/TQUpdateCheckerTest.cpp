/*
 * Drives `TQUpdateChecker` through its update-check run with every outside service replaced by
 * fixture state: reachability is a flag, sleeping advances a virtual clock, and the fetch pops
 * scripted answers. Main-thread calls, timer polls and configuration observers are queued, not
 * run. Each test moves the run forward by hand with `configurationArrives`, `runFetch`,
 * `runMainThreadCalls` and `runPolls`, in that order. Dialogs go to the scripted responder, whose
 * recorded titles and messages are what the tests compare.
 */
#include "lifecycle/TQUpdateChecker.h"

#include "platform/system/XdgPaths.h"
#include "platform/tqkit-ui/TQKitProgressBox.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQKitWebRequest.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QTextBrowser>
#include <QWidget>

#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <fstream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace sonvale::test {
namespace {

// The tests expect this title as the window title and check the body for "Faster.".
constexpr const char* kNotes = "<html><head><title>What is new</title></head><body><h1>Sonvale 1.1</h1>"
                               "<p>Faster.</p></body></html>";

class TQUpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears titles, requests and answers that an earlier test left in the shared responder.
        scriptedResponder().reset();
        // Announces build 1100 with a notes URL; the fetch stub below fails the test if any other
        // URL is requested.
        useParameters(R"({"TQKitUpdateAvailable": 1, "TQKitUpdateBuildNumber": 1100,
                          "TQKitUpdateTextURL": "https://updates.example/notes.html"})");
        checker_ = std::make_unique<TQUpdateChecker>(TQUpdateCheckServices{
            .isReachable = [this] { return reachable_; },
            .fetch =
                [this](TQKitHttpRequestRecord& request) {
                    // Records whole seconds of virtual time, so a fetch at 10 500 ms is logged as
                    // 10.
                    fetchTimes_.push_back(virtualMs_ / 1000);
                    EXPECT_EQ(request.url, "https://updates.example/notes.html");
                    // Each fetch consumes one scripted answer, and an empty queue counts as a
                    // failed fetch.
                    const bool ok = !fetchAnswers_.empty() && fetchAnswers_.front();
                    if (!fetchAnswers_.empty())
                        fetchAnswers_.pop_front();
                    if (ok)
                        request.body.assign(kNotes, kNotes + std::strlen(kNotes));
                    return ok;
                },
            .sleep =
                [this](std::chrono::milliseconds duration, const auto&) {
                    // No real waiting happens: a sleep only advances the clock. Once
                    // `networkReturnsAt_` seconds are reached, for example 100 000 ms for a value
                    // of 100, the network becomes reachable.
                    virtualMs_ += duration.count();
                    if (networkReturnsAt_ > 0 && virtualMs_ >= networkReturnsAt_ * 1000)
                        reachable_ = true;
                },
            .toMainThread = [this](std::function<void()> call) { mainThreadCalls_.push_back(std::move(call)); },
            .after = [this](std::chrono::milliseconds, std::function<void()> call) { polls_.push_back(std::move(call)); },
            .configLoaded = [this] { return configLoaded_; },
            .whenConfigLoaded =
                [this](std::function<void()> observer) {
                    // Runs the observer at once if the configuration is already loaded; otherwise
                    // it waits for `configurationArrives`.
                    if (configLoaded_)
                        observer();
                    else
                        configObservers_.push_back(std::move(observer));
                },
            .startsFetchThread = false,
        });
    }
    void TearDown() override { checker_.reset(); }

    void useParameters(const std::string& json)
    {
        // Writes the parameters into the data folder under the temporary home and reloads them, so
        // later reads of the shared parameters see this JSON.
        std::ofstream(sonvale::sonvaleDataDir() / "params.json") << json;
        ASSERT_TRUE(TQKitRemoteParams::shared().load());
    }
    void configurationArrives()
    {
        // The flag is set before the observers run so that any observer checking `configLoaded`
        // sees true.
        configLoaded_ = true;
        for (auto& observer : configObservers_)
            observer();
        configObservers_.clear();
    }
    void runMainThreadCalls()
    {
        // The queue is moved out first, so calls posted while these run wait for the next round
        // instead of running now.
        auto calls = std::move(mainThreadCalls_);
        mainThreadCalls_.clear();
        for (auto& call : calls)
            call();
    }
    // Runs the manual check's polls one after the other, as its timer would.
    int runPolls()
    {
        int count = 0;
        // A poll that schedules another poll is picked up by this loop, so the count is the length
        // of the whole chain. Events are pumped before each poll so the widgets can keep up.
        while (!polls_.empty()) {
            auto poll = std::move(polls_.front());
            polls_.pop_front();
            pumpEvents();
            poll();
            ++count;
        }
        return count;
    }
    // Processes events until the window reports itself shown, and gives up with false if it never
    // does.
    bool windowShown() { return pumpUntil([this] { return checker_->windowIsShown(); }); }

    TempHome home_;
    std::unique_ptr<TQUpdateChecker> checker_;
    bool reachable_ = true;
    bool configLoaded_ = false;
    int64_t virtualMs_ = 0;
    // Seconds on the virtual clock; zero means the network never comes back by itself.
    int64_t networkReturnsAt_ = 0;
    std::deque<bool> fetchAnswers_;
    std::vector<int64_t> fetchTimes_; // seconds
    std::vector<std::function<void()>> mainThreadCalls_;
    std::deque<std::function<void()>> polls_;
    std::vector<std::function<void()>> configObservers_;
};

TEST_F(TQUpdateCheckerTest, TheCheckRunsOnceFromConfigurationToFetchToTheWindow)
{
    EXPECT_TRUE(checker_->startInBackground());
    // The state is 1 while the run waits for configuration, 2 after it arrives, and 3 once the
    // fetch is done.
    EXPECT_EQ(checker_->state(), 1);
    EXPECT_TRUE(checker_->isBusy());
    EXPECT_FALSE(checker_->offerNewVersion(nullptr)); // still running
    // A run has already started, so a second start is refused.
    EXPECT_FALSE(checker_->startOnce());

    configurationArrives();
    EXPECT_EQ(checker_->state(), 2);
    fetchAnswers_ = {true};
    checker_->runFetch([] { return false; });
    EXPECT_EQ(checker_->state(), 3);
    // The window is created only when the queued main-thread call runs.
    runMainThreadCalls();
    ASSERT_NE(checker_->windowController(), nullptr);
    EXPECT_TRUE(checker_->windowIsBusy()); // until its page is laid out
    ASSERT_TRUE(windowShown());
    EXPECT_FALSE(checker_->isBusy());
    EXPECT_TRUE(checker_->offered());
    EXPECT_EQ(checker_->windowController()->window()->windowTitle(), u"What is new"_s);
    EXPECT_TRUE(checker_->windowController()->webView()->toPlainText().contains(u"Faster."_s));

    // Offered once per run.
    checker_->windowController()->remindButton();
    // Offering again in the same run is refused, and no question dialog is raised.
    EXPECT_FALSE(checker_->offerNewVersion(nullptr));
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());
}

TEST_F(TQUpdateCheckerTest, WithoutANewVersionTheCheckEndsAtOnce)
{
    // With no update announced, the arrival of the configuration ends the run without any fetch.
    useParameters("{}");
    checker_->startInBackground();
    configurationArrives();
    EXPECT_EQ(checker_->state(), 3);
    EXPECT_TRUE(fetchTimes_.empty());
    EXPECT_FALSE(checker_->isRunning());
}

TEST_F(TQUpdateCheckerTest, FailedFetchesAreRetriedTenSecondsApart)
{
    checker_->startInBackground();
    configurationArrives();
    fetchAnswers_ = {false, false, true};
    checker_->runFetch([] { return false; });
    // Each failure sleeps ten virtual seconds before the next try, giving 0, 10 and 20.
    EXPECT_EQ(fetchTimes_, (std::vector<int64_t>{0, 10, 20}));
    EXPECT_EQ(checker_->state(), 3);
}

TEST_F(TQUpdateCheckerTest, ThreeFailuresEndTheCheckAndTheQuestionIsTheFallback)
{
    checker_->startInBackground();
    configurationArrives();
    fetchAnswers_ = {false, false, false};
    checker_->runFetch([] { return false; });
    EXPECT_EQ(fetchTimes_.size(), 3u);
    EXPECT_FALSE(checker_->isRunning()); // not stuck as "running" for the rest of the run
    // The scripted answer declines the download, so nothing else follows the question.
    scriptedResponder().answerTitle(u"New Version"_s, {kTQKitQuestionDeclined, false});
    runMainThreadCalls();
    // The fallback question is posted to the main thread and appears only when those calls run.
    ASSERT_EQ(scriptedResponder().titles(), QStringList{u"New Version"_s});
    EXPECT_EQ(scriptedResponder().requests()[0].message,
              u"A new version of 'Sonvale' is available.\nWould you like to download it?"_s);
    EXPECT_EQ(checker_->windowController(), nullptr);
}

TEST_F(TQUpdateCheckerTest, WithTheNetworkOffTheFetchWaitsAndStartsThreeToSixSecondsAfterItReturns)
{
    checker_->startInBackground();
    configurationArrives();
    reachable_ = false;
    networkReturnsAt_ = 100;
    fetchAnswers_ = {true};
    checker_->runFetch([] { return false; });
    ASSERT_EQ(fetchTimes_.size(), 1u);
    EXPECT_GE(fetchTimes_[0], 103);
    // The network returns at 100 s, so the fetch must fall between 103 and 106 s.
    EXPECT_LE(fetchTimes_[0], 106);
}

TEST_F(TQUpdateCheckerTest, ASkippedBuildStaysQuietWithinTheDelayAndThatLaunchCountsAsOffered)
{
    const auto now = static_cast<int64_t>(std::time(nullptr));
    TQKitSettingWriteInt("TQSetting", "TQNewVersionWindowSkipButtonCount_1100", 1);
    // 259 000 s is just short of three days (259 200 s), so build 1100 stays skipped.
    TQKitSettingWriteInt64("TQSetting", "TQNewVersionWindowSkipButtonTimeStamp_1100", now - 259000);
    checker_->startInBackground();
    configurationArrives();
    fetchAnswers_ = {true};
    checker_->runFetch([] { return false; });
    runMainThreadCalls();
    EXPECT_TRUE(checker_->offered());
    EXPECT_EQ(checker_->windowController(), nullptr);
    EXPECT_TRUE(scriptedResponder().requests().isEmpty()); // no question follows either

    // Three days after the last Skip the build is offered again; a delay of the configuration
    // (at least 11 s) takes the place of the three days.
    TQKitSettingWriteInt64("TQSetting", "TQNewVersionWindowSkipButtonTimeStamp_1100", now - 259201);
    // 259 201 s is past the three days, so the build shows again.
    EXPECT_TRUE(TQNewVersionWindowController::skipButtonIsTimeToShowAgain());
    // With a delay of 600 s, a Skip 601 s ago has expired and one 500 s ago has not.
    useParameters(R"({"TQKitUpdateBuildNumber": 1100, "TQKitUpdateWindowV64": "600"})");
    TQKitSettingWriteInt64("TQSetting", "TQNewVersionWindowSkipButtonTimeStamp_1100", now - 601);
    EXPECT_TRUE(TQNewVersionWindowController::skipButtonIsTimeToShowAgain());
    TQKitSettingWriteInt64("TQSetting", "TQNewVersionWindowSkipButtonTimeStamp_1100", now - 500);
    EXPECT_FALSE(TQNewVersionWindowController::skipButtonIsTimeToShowAgain());
    // A one-character Skip text hides Skip, and every skipped build shows again at once.
    useParameters(R"({"TQKitUpdateBuildNumber": 1100, "TQKitUpdateWindowSkipText": "-"})");
    // The "-" Skip text makes the check pass even though the Skip was only 500 s ago.
    EXPECT_TRUE(TQNewVersionWindowController::skipButtonIsTimeToShowAgain());
}

TEST_F(TQUpdateCheckerTest, TheManualCheckTellsOfflineAndUpToDate)
{
    QWidget parent;
    reachable_ = false;
    // Unreachable, so the first manual check reports offline before any configuration is loaded.
    checker_->runManual(&parent);
    reachable_ = true;
    useParameters(R"({"TQCAppVersion": 430})");
    configurationArrives();
    checker_->runManual(&parent);
    ASSERT_EQ(scriptedResponder().titles(),
              (QStringList{u"Your computer is currently offline."_s, u"You are up to date!"_s}));
    EXPECT_EQ(scriptedResponder().requests()[1].message,
              u"Sonvale 1.0.21 (1021) is currently the newest version available."_s);
}

TEST_F(TQUpdateCheckerTest, TheManualCheckWaitsThirtySecondsForAConfigurationThatNeverComes)
{
    QWidget parent;
    useParameters(R"({"TQKitUpdateAvailable": 0})"); // as the defaults read while nothing is loaded
    checker_->runManual(&parent);
    EXPECT_EQ(checker_->state(), 1);
    // The poll is rescheduled every 0.3 s for 30 s: 30 / 0.3 = 100 polls before giving up.
    EXPECT_EQ(runPolls(), 100); // 30 s in steps of 0.3 s
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"You are up to date!"_s});
}

TEST_F(TQUpdateCheckerTest, TheManualCheckShowsTheWindowAndBringsAnOpenOneForward)
{
    QWidget parent;
    checker_->runManual(&parent);
    configurationArrives();
    fetchAnswers_ = {true};
    checker_->runFetch([] { return false; });
    runPolls();
    ASSERT_TRUE(windowShown());
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());

    checker_->windowController()->window()->hide();
    // The window is already open, so it is brought forward and no progress polls are scheduled.
    checker_->runManual(&parent);
    EXPECT_TRUE(checker_->windowIsShown());
    EXPECT_TRUE(polls_.empty()); // no progress box this time
}

} // namespace
} // namespace sonvale::test
