/*
 * Checks the questions a progress window may ask before a batch starts. These cover the
 * duration-limit and move-to-trash warnings with their stored timestamps, the unwritable source
 * folder, offline downloads and tag lookups, the album artwork offer, and folders with no media.
 * Each test scripts answers by alert title on the fixture's responder and opens windows through
 * openAt so the prompts read a fixed clock. It then waits for the batch to start or the window to
 * close. Finally it inspects the recorded requests, the list's task record and the confirmation
 * settings. Several tests open more than one window to show how one answer or stored stamp affects
 * the next window.
 */
#include "app/progress-window/TQCAppProgressWindowPrompts.h"

#include "app/controls/TQNSTextFieldLink.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "platform/tqkit-ui/TQKitAlertRequest.h"
#include "platform/tqkit-ui/TQKitReachability.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQTaskInfoRecord.h"
#include "tests/app/progress-window/ProgressWindowFixture.h"
#include "tests/app/support/Sources.h"
#include "tests/app/support/TQKitEngineStandIn.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/Unprivileged.h"

#include <QThreadPool>

#include <filesystem>
#include <fstream>

using namespace Qt::StringLiterals;
namespace engine = sonvale::test::engine;

namespace sonvale::test {
namespace {

constexpr int64_t kNow = 5'000'000'000; // past the 32-bit range on purpose

// Adds helpers to the shared fixture: a fixed prompt clock, reading back the task record, and
// waiting for a window to close.
class ProgressWindowPromptsTest : public ProgressWindowFixture {
protected:
    // A window whose questions see the clock at `now`.
    std::unique_ptr<TQCAppProgressWindowController> openAt(int64_t now, const QStringList& paths,
                                                           const std::function<void(TQTaskInfoRecord&)>& configure)
    {
        auto controller = openWindow(paths, configure);
        // The clock is replaced before the tests pump any events, so the prompts that run once
        // pumping begins read `now`, and the stamps they store equal it.
        controller->prompts().setClock([now] { return now; });
        return controller;
    }

    // Copies the task record the list holds at this moment, so a test sees what the prompts
    // changed in it, such as a cleared asSourceFolder or loadTagsFromNetwork.
    static TQTaskInfoRecord recordOf(const TQCAppProgressWindowController& controller)
    {
        TQTaskInfoRecord record;
        TQKitConversionListGetTaskInfo(controller.list(), &record);
        return record;
    }

    bool waitUntilClosed(const TQCAppProgressWindowController& controller)
    {
        // The delegate keeps non-const controller pointers, so the const is cast away only to look
        // the pointer up; this returns false when pumpUntil runs out of time.
        return pumpUntil([&] { return delegate_.closed.contains(const_cast<TQCAppProgressWindowController*>(&controller)); });
    }

    // The forked child has none of this process's threads, and would wait forever for the painting
    // threads that Qt's pool kept from the tests before: the pool lets them go first.
    void runUnprivilegedWindows(const std::function<void()>& body)
    {
        QThreadPool::globalInstance()->waitForDone();
        runUnprivileged(home_.path(), body);
    }
};

// The first test expects 1500 ms to read "limited to 1 seconds", so the message shows whole
// seconds with the fraction dropped.
const auto limitOf1500 = [](TQTaskInfoRecord& record) { record.limitDurationMs = 1500; };
const auto tagsFromNetwork = [](TQTaskInfoRecord& record) { record.loadTagsFromNetwork = true; };

// The network as the system's monitor would report it.
class NetworkState final : public TQKitReachability {
public:
    explicit NetworkState(bool reachable) : reachable_(reachable) { install(this); }
    ~NetworkState() override { install(nullptr); }
    bool isReachable() const override { return reachable_; }

private:
    bool reachable_;
};

TEST_F(ProgressWindowPromptsTest, DurationLimitIsAskedAndContinueWithTheBoxSuppressesIt)
{
    // The default button with the box checked is the answer whose effect lasts for the rest of the
    // process, as the second window shows.
    scriptedResponder().answerTitle(u"Limit Duration"_s, {kTQKitAlertDefaultButton, true});
    auto first = openAt(kNow, {addSource("a.wav")}, limitOf1500);
    ASSERT_TRUE(waitUntilStarted(*first));
    ASSERT_EQ(scriptedResponder().requests().size(), 1);
    const TQKitAlertRequest& asked = scriptedResponder().requests().front();
    EXPECT_EQ(asked.title, u"Limit Duration"_s);
    EXPECT_TRUE(asked.message.contains(u"limited to 1 seconds"_s));
    EXPECT_EQ(asked.parent, first->window());
    // The stamp is the clock value at the moment of the question, which is why a pinned clock is
    // needed to compare it exactly.
    EXPECT_EQ(TQKitSettingReadInt64("TQCSettingConfirmation", "TQCProgressWindowShowLimitDurationPrompt", 0), kNow);

    // The rest of the process asks no more.
    auto second = openAt(kNow + 7200, {addSource("b.wav")}, limitOf1500);
    ASSERT_TRUE(waitUntilStarted(*second));
    EXPECT_EQ(scriptedResponder().requests().size(), 1);
}

TEST_F(ProgressWindowPromptsTest, AStoredAnswerSuppressesTheDurationLimitForOneHour)
{
    // As a previous run left it.
    TQKitSettingWriteInt64("TQCSettingConfirmation", "TQCProgressWindowShowLimitDurationPrompt", kNow);
    // 3599 s after the stored stamp is still inside the hour, so no question is asked.
    auto withinTheHour = openAt(kNow + 3599, {addSource("a.wav")}, limitOf1500);
    ASSERT_TRUE(waitUntilStarted(*withinTheHour));
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());

    // 3600 s is the first value that asks again; the title has no scripted answer, so the
    // responder gives its default reply. Reading with a default of -1 and getting 0 shows the key
    // was written, not missing.
    auto anHourLater = openAt(kNow + 3600, {addSource("b.wav")}, limitOf1500);
    ASSERT_TRUE(waitUntilStarted(*anHourLater));
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"Limit Duration"_s});
    // Continue without the box clears the stamp.
    EXPECT_EQ(TQKitSettingReadInt64("TQCSettingConfirmation", "TQCProgressWindowShowLimitDurationPrompt", -1), 0);
}

TEST_F(ProgressWindowPromptsTest, DurationLimitStopClosesAndSettingsOpensTheEffectsPageBesideTheWindow)
{
    QString opened;
    const auto opener = [&opened](const QString& page, const QString&) { opened = page; };
    // The Other button is "Stop" and the Alternate button is "Settings...", as the button list in
    // the move-to-trash test shows.
    scriptedResponder().answerTitle(u"Limit Duration"_s, {kTQKitAlertOtherButton, false});
    auto stopped = openAt(kNow, {addSource("a.wav")}, limitOf1500);
    // The opener is installed after opening, in the same way as the clock, and is still in place
    // when the question is answered.
    stopped->prompts().setPreferencesPageOpener(opener);
    ASSERT_TRUE(waitUntilClosed(*stopped));
    // An extra pump lets any late work run, so wasStarted and the opener reflect the final state.
    pumpEvents();
    EXPECT_FALSE(wasStarted(stopped->list()));
    EXPECT_TRUE(opened.isEmpty());

    // "Settings..." ends the batch too, but its window stays to show what was stopped.
    scriptedResponder().answerTitle(u"Limit Duration"_s, {kTQKitAlertAlternateButton, false});
    auto settings = openAt(kNow, {addSource("b.wav")}, limitOf1500);
    settings->prompts().setPreferencesPageOpener(opener);
    // "Finished" in the bottom status marks the end of the batch that Settings... stopped.
    ASSERT_TRUE(pumpUntil([&] { return settings->statusBottom()->text() == u"Finished"_s; }));
    EXPECT_EQ(opened, u"Effects"_s);
    EXPECT_FALSE(wasStarted(settings->list()));
    EXPECT_TRUE(settings->window()->isVisible());
    EXPECT_EQ(settings->statusTop()->text(), u"Conversion has been stopped"_s);
    // The worker ends either by closing the window or by this summary, never both.
    pumpEvents();
    EXPECT_FALSE(delegate_.closed.contains(settings.get()));

    // Closing it then asks nothing more.
    settings->closeWindowWithPrompt();
    EXPECT_TRUE(delegate_.closed.contains(settings.get()));
    // One request per window: the close after the summary asked nothing.
    EXPECT_EQ(scriptedResponder().requests().size(), 2);
}

TEST_F(ProgressWindowPromptsTest, NoWarningForLimitsUnderOneSecond)
{
    // A limit under one second, here -999 ms, starts without any question.
    auto controller = openAt(kNow, {addSource("a.wav")}, [](TQTaskInfoRecord& record) { record.limitDurationMs = -999; });
    ASSERT_TRUE(waitUntilStarted(*controller));
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());
}

TEST_F(ProgressWindowPromptsTest, MoveToBinIsAskedWithItsTexts)
{
    scriptedResponder().answerTitle(u"Source Files will be moved to Trash"_s, {kTQKitAlertDefaultButton, true});
    const auto moving = [](TQTaskInfoRecord& record) { record.moveToTrashSourceFiles = true; };
    auto controller = openAt(kNow, {addSource("a.wav")}, moving);
    ASSERT_TRUE(waitUntilStarted(*controller));
    ASSERT_EQ(scriptedResponder().requests().size(), 1);
    const TQKitAlertRequest& asked = scriptedResponder().requests().front();
    EXPECT_TRUE(asked.message.startsWith(u"\"Move source files to Trash\" is on (Settings, General, Completion)."_s))
        << asked.message.toStdString();
    QStringList buttons;
    // Titles in the order the alert lists them: Default, then Alternate, then Other.
    for (const auto& button : asked.buttons)
        buttons.append(button.title);
    EXPECT_EQ(buttons, (QStringList{u"Continue"_s, u"Settings..."_s, u"Stop"_s}));
    // This prompt keeps its own stamp, separate from the duration-limit key.
    EXPECT_EQ(TQKitSettingReadInt64("TQCSettingConfirmation", "TQCProgressWindowMoveToTrashPrompt", 0), kNow);

    // Within the hour the stamp keeps it quiet; "Stop" then closes a later window.
    auto quiet = openAt(kNow + 60, {addSource("b.wav")}, moving);
    ASSERT_TRUE(waitUntilStarted(*quiet));
    EXPECT_EQ(scriptedResponder().requests().size(), 1);

    scriptedResponder().answerTitle(u"Source Files will be moved to Trash"_s, {kTQKitAlertOtherButton, false});
    // At exactly one hour the question returns, and Stop closes this window, which makes the
    // second request.
    auto stopped = openAt(kNow + 3600, {addSource("c.wav")}, moving);
    ASSERT_TRUE(waitUntilClosed(*stopped));
    EXPECT_EQ(scriptedResponder().requests().size(), 2);
}

TEST_F(ProgressWindowPromptsTest, UnwritableSourceFolderAnsweredYesConvertsIntoTheDefaultFolder)
{
    const QString source = addSource("a.wav");
    // The folder stays read-only for this scope; the window body runs in an unprivileged child
    // process, where file permissions apply.
    const UnwritableFolder readOnly(sources());
    runUnprivilegedWindows([&] {
        auto controller = openAt(kNow, {source}, [](TQTaskInfoRecord& record) { record.asSourceFolder = true; });
        ASSERT_TRUE(waitUntilStarted(*controller));
        ASSERT_EQ(scriptedResponder().titles(), QStringList{u"Current folder or subfolders are not writable"_s});
        // Button index 1 is the Alternate slot.
        EXPECT_EQ(scriptedResponder().requests().front().buttons.at(1).title, u"Show in File Manager..."_s);
        const TQTaskInfoRecord record = recordOf(*controller);
        // With the default answer the window drops the source-folder option and converts into
        // "Converted" instead.
        EXPECT_FALSE(record.asSourceFolder);
        EXPECT_EQ(controller->outputDirectoryName(), u"Converted"_s);
    });
}

TEST_F(ProgressWindowPromptsTest, UnwritableSourceFolderAnsweredStopClosesTheWindow)
{
    const QString source = addSource("a.wav");
    const UnwritableFolder readOnly(sources());
    // Answered Stop, the window closes before any conversion starts.
    scriptedResponder().answerTitle(u"Current folder or subfolders are not writable"_s, {kTQKitAlertOtherButton, false});
    runUnprivilegedWindows([&] {
        auto controller = openAt(kNow, {source}, [](TQTaskInfoRecord& record) { record.asSourceFolder = true; });
        ASSERT_TRUE(waitUntilClosed(*controller));
        EXPECT_FALSE(wasStarted(controller->list()));
    });
}

TEST_F(ProgressWindowPromptsTest, OfflineDownloadsAndTagLookupsAreAskedAboutOncePerWindow)
{
    const NetworkState offline(false);
    // A download and a tag lookup in one batch: only the first warning is shown.
    auto both = openAt(kNow, {addSource("a.wav"), u"https://example.org/live.mp3"_s}, tagsFromNetwork);
    ASSERT_TRUE(waitUntilStarted(*both));
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"Network Downloader"_s});
    EXPECT_EQ(scriptedResponder().requests().front().message,
              u"Downloading may fail because your system is currently offline. \n\nPress Continue to try "
              u"conversion in offline mode."_s);
    // Continuing offline still turns the tag lookup off in the record.
    EXPECT_FALSE(recordOf(*both).loadTagsFromNetwork) << "no lookup while offline";

    scriptedResponder().reset();
    auto tags = openAt(kNow, {addSource("b.wav")}, tagsFromNetwork);
    ASSERT_TRUE(waitUntilStarted(*tags));
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"Load Missing Tags From Network"_s});

    scriptedResponder().reset();
    // In the downloader question the Alternate button stops the batch, unlike the duration-limit
    // question, where it opens Settings.
    scriptedResponder().answerTitle(u"Network Downloader"_s, {kTQKitAlertAlternateButton, false});
    // An empty configure function leaves the task record as the fixture sets it.
    auto stopped = openAt(kNow, {u"https://example.org/live.mp3"_s}, {});
    ASSERT_TRUE(waitUntilClosed(*stopped)) << "Stop ends the batch";
    EXPECT_FALSE(wasStarted(stopped->list()));
}

TEST_F(ProgressWindowPromptsTest, OnlineBatchesAskNoNetworkQuestionAndOfferMissingArtworkOnlyWhileOnline)
{
    // The artwork offer appears only when the engine reports that a download would be useful.
    engine::setArtworkDownloadUseful(true);
    {
        const NetworkState online(true);
        auto controller = openAt(kNow, {addSource("a.wav"), u"https://example.org/live.mp3"_s}, {});
        ASSERT_TRUE(waitUntilStarted(*controller));
        EXPECT_EQ(scriptedResponder().titles(), QStringList{u"Load Album Artworks"_s});
        // The default reply is taken as Yes, which turns on network tag loading.
        EXPECT_TRUE(recordOf(*controller).loadTagsFromNetwork) << "answered Yes";
    }
    scriptedResponder().reset();
    // The online state's scope has ended, so this offline state is the only one installed.
    const NetworkState offline(false);
    auto controller = openAt(kNow, {addSource("b.wav")}, {});
    ASSERT_TRUE(waitUntilStarted(*controller));
    EXPECT_TRUE(scriptedResponder().titles().isEmpty()) << "nothing can be downloaded offline";
}

TEST_F(ProgressWindowPromptsTest, ArtworkQuestionSettingsOpensTheTagsPageAndTheBatchConvertsAsAfterNo)
{
    engine::setArtworkDownloadUseful(true);
    const NetworkState online(true);
    QString opened;
    // Alternate here is "Settings...": it opens the Tags page, then the batch goes on with tags
    // off, as after No.
    scriptedResponder().answerTitle(u"Load Album Artworks"_s, {kTQKitAlertAlternateButton, false});
    auto controller = openAt(kNow, {addSource("a.wav")}, {});
    controller->prompts().setPreferencesPageOpener([&opened](const QString& page, const QString&) { opened = page; });
    ASSERT_TRUE(waitUntilStarted(*controller));
    // The page opens some time after the batch starts, so the test pumps until it has been
    // recorded.
    ASSERT_TRUE(pumpUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, u"Tags"_s);
    EXPECT_FALSE(recordOf(*controller).loadTagsFromNetwork);
    EXPECT_TRUE(controller->window()->isVisible());
}

TEST_F(ProgressWindowPromptsTest, NoFilesFoundAcceptingAllFilesConvertsEachOnce)
{
    // A folder holding only two non-media files makes the window find nothing it supports.
    const std::filesystem::path folder = sources() / "notes";
    std::filesystem::create_directories(folder);
    for (const char* name : {"lyrics.txt", "cover.dat"})
        std::ofstream(folder / name) << "not audio";

    auto controller = openAt(kNow, {QString::fromStdString(folder.string())}, {});
    ASSERT_TRUE(waitUntilStarted(*controller));
    ASSERT_EQ(scriptedResponder().titles(), QStringList{u"No files found"_s});
    EXPECT_EQ(scriptedResponder().requests().front().message,
              u"Could not find supported audio or video files.\n\nWould you like to accept all files for further conversion?"_s);
    // Accepting all files sets acceptNonMediaFiles and lists both files; the engine is started
    // once, not once per pass.
    EXPECT_TRUE(recordOf(*controller).acceptNonMediaFiles);
    EXPECT_EQ(engine::items(controller->list()).size(), 2u);
    EXPECT_EQ(engine::startedLists().size(), 1u);
}

TEST_F(ProgressWindowPromptsTest, AcceptAllFilesRestartSkipsFilesAlreadyListed)
{
    // A media file and a text file: the first pass lists the media file but finds nothing to
    // accept when the engine counts no accepted item; the restart must not list it again.
    const QString audio = addSource("a.wav");
    const std::filesystem::path text = sources() / "b.txt";
    std::ofstream(text) << "text";
    // openWindow is called directly because this test needs no prompt clock and no record changes.
    auto controller = openWindow({audio, QString::fromStdString(text.string())});
    TQKitConversionList* list = controller->list();
    ASSERT_TRUE(waitUntilStarted(*controller));
    // Same sources once more, as the accept-all pass gives them.
    controller->startConvertProcessImpl(sourcesOf({audio, QString::fromStdString(text.string())}), false);
    EXPECT_TRUE(pumpUntil([list] { return engine::startedLists().size() == 2; }));
    // Two items: b.txt added by the restart and a.wav not listed a second time; a duplicate would
    // make three.
    EXPECT_EQ(engine::items(list).size(), 2u);
}

TEST_F(ProgressWindowPromptsTest, NoFilesFoundAnsweredNoClosesTheWindow)
{
    const std::filesystem::path folder = sources() / "empty";
    std::filesystem::create_directories(folder);
    // A declined question closes the window and nothing is started.
    scriptedResponder().answerTitle(u"No files found"_s, {kTQKitQuestionDeclined, false});
    auto controller = openAt(kNow, {QString::fromStdString(folder.string())}, {});
    ASSERT_TRUE(waitUntilClosed(*controller));
    EXPECT_FALSE(wasStarted(controller->list()));
}

} // namespace
} // namespace sonvale::test
