// The end of a batch in its progress window: summary and links, the finishing sound, the reveal in
// the file manager, Lyrebook, the automatic close and the details list, against the engine's
// stand-in with real result files.

#include "app/controls/TQNSTextFieldLink.h"
#include "app/progress-window/TQCAppProgressWindowBackground.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "app/progress-window/TQCAppProgressWindowDetailsList.h"
#include "app/progress-window/TQCAppProgressWindowTableView.h"
#include "platform/system/XdgPaths.h"
#include "platform/tqkit-ui/TQKitIntroToolTip.h"
#include "platform/tqkit-ui/TQKitSound.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"
#include "platform/tqkit/TQGeneralSettingsRecord.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQTagSettingsRecord.h"
#include "tests/app/progress-window/ProgressWindowFixture.h"
#include "tests/app/support/TQKitEngineStandIn.h"
#include "tests/support/QtTestSupport.h"

#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <fstream>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace sonvale::test {
namespace {

// Routes reveals in the file manager and finishing sounds to recorders instead of performing them.
// The tests then compare the recorded paths and sound names.
class ProgressWindowCompletionTest : public ProgressWindowFixture {
protected:
    void SetUp() override
    {
        ProgressWindowFixture::SetUp();
        // The recorders capture this fixture, so TearDown clears them before the fixture is
        // destroyed.
        TQKitSetRevealRecorder([this](const QStringList& paths) { reveals_.append(paths); });
        TQKitSetSoundRecorder([this](const QString& name) { sounds_.append(name); });
    }
    void TearDown() override
    {
        TQKitSetRevealRecorder({});
        TQKitSetSoundRecorder({});
        // Rewriting the parameter with 0 undoes a test's useOnlineFeatures(430), so tips stay off
        // for the next test.
        useOnlineFeatures(0);
        ProgressWindowFixture::TearDown();
    }

    // The version parameter that switches the online features and their tips on (430).
    static void useOnlineFeatures(int version)
    {
        // The file is written first and then loaded. Because this helper returns void, a failed
        // ASSERT_TRUE returns only from the helper; the test itself goes on.
        std::ofstream(sonvale::sonvaleDataDir() / "params.json") << "{\"TQCAppVersion\": " << version << "}";
        ASSERT_TRUE(TQKitRemoteParamsLoad());
    }

    static void changeGeneral(const std::function<void(TQGeneralSettingsRecord&)>& change)
    {
        // The stored record is loaded first, so settings that `change` leaves alone keep their
        // saved values.
        TQGeneralSettingsRecord record;
        TQKitGeneralSettingsLoad(&record);
        change(record);
        TQKitGeneralSettingsSave(&record);
    }

    // A result file under the destination folder.
    QString result(const std::string& relative) const
    {
        const fs::path path = destination() / relative;
        // Writes a small real file, with its folders, because the reveal tests depend on the files
        // existing. One test deletes such a file to see the missing case.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "converted";
        return QString::fromStdString(path.string());
    }

    // Completes one item per entry (an empty result fails it) and reports the finished state.
    static void finish(TQCAppProgressWindowController& controller, const QStringList& results)
    {
        TQKitConversionList* list = controller.list();
        const auto items = engine::items(list);
        for (size_t i = 0; i < items.size(); ++i) {
            // Items beyond results.size() get an empty path and fail. For example, with two items
            // and {a, ""}, the first is completed as Converted with its path and the second as
            // Failed.
            const QString path = i < size_t(results.size()) ? results[int(i)] : QString();
            if (path.isEmpty())
                engine::completeItem(items[i], "Failed", 0x80);
            else
                engine::completeItem(items[i], "Converted", 0x42, path.toStdString());
        }
        // Setting the state and then notifying with it makes the window run its finishing work.
        // Most checks follow finish() without pumping events.
        int32_t finished = TQKitConversionList::Finished;
        engine::setListState(list, finished);
        engine::notify(list, 2, &finished);
    }

    std::unique_ptr<TQCAppProgressWindowController> startedWindow(int sources)
    {
        QStringList paths;
        for (int i = 0; i < sources; ++i)
            paths.append(addSource("source" + std::to_string(i) + ".wav"));
        auto controller = openWindow(paths);
        // EXPECT rather than ASSERT: the controller is returned even if starting timed out, and
        // the failure is still reported.
        EXPECT_TRUE(waitUntilStarted(*controller));
        return controller;
    }

    QList<QStringList> reveals_;
    QStringList sounds_;
};

TEST_F(ProgressWindowCompletionTest, TheTopLinkRevealsTheResultsByTheirFolders)
{
    struct Case {
        const char* what;
        std::vector<std::string> results;
        std::vector<std::string> revealed; // selected in the file manager
        std::string opened;                // else the folder opened ("" = the destination)
    };
    // Too many files to select one by one: their folder opens instead.
    std::vector<std::string> many;
    // 500 files in one folder are the case where the folder opens instead of selecting each file.
    for (int i = 0; i < 500; ++i)
        many.push_back("Album/track" + std::to_string(i) + ".m4a");
    const std::vector<Case> cases = {
        {"one result: that file", {"Album/a.m4a"}, {"Album/a.m4a"}, {}},
        {"one folder: its files", {"Album/a.m4a", "Album/b.m4a"}, {"Album/a.m4a", "Album/b.m4a"}, {}},
        {"two folders of one parent: the folders", {"Artist/One/a.m4a", "Artist/Two/b.m4a"}, {"Artist/One", "Artist/Two"}, {}},
        {"different parents: their common folder", {"A/One/a.m4a", "B/Two/b.m4a"}, {}, ""},
        {"500 files of one folder: that folder", many, {}, "Album"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reveals and OpenedUrls are fresh for each case, so each comparison sees that case's
        // click only.
        reveals_.clear();
        OpenedUrls opened;
        auto controller = startedWindow(int(c.results.size()));
        QStringList results;
        for (const std::string& path : c.results)
            results.append(result(path));
        finish(*controller, results);
        // The top line must have become a link before it can be clicked.
        ASSERT_TRUE(controller->statusTop()->hyperLinkEnabled());

        // Emitting clicked stands in for a click on the link.
        Q_EMIT controller->statusTop()->clicked();
        QStringList expected;
        for (const std::string& path : c.revealed)
            expected.append(QString::fromStdString((destination() / path).string()));
        // An empty `revealed` means a folder must open and nothing must be selected. Otherwise
        // exactly one reveal must list the expected paths and no folder may open.
        if (expected.isEmpty()) {
            EXPECT_TRUE(reveals_.isEmpty());
            const fs::path folder = c.opened.empty() ? destination() : destination() / c.opened;
            EXPECT_EQ(opened.urls, QStringList{QString::fromStdString(folder.string())});
        } else {
            EXPECT_EQ(reveals_, QList<QStringList>{expected});
            EXPECT_TRUE(opened.urls.isEmpty());
        }
        // The destination is emptied between cases because the cases reuse names such as
        // Album/a.m4a, and the 500 files would otherwise stay.
        fs::remove_all(destination());
        fs::create_directories(destination());
    }
}

// Why the tag services failed is longer than the window is wide: the headline says what it means
// and its tip gives the whole reason; a batch that got its tags keeps the usual headline.
TEST_F(ProgressWindowCompletionTest, TheHeadlineSaysWhenTagsFromTheNetworkWereMissing)
{
    const std::string why = "Converted (the tag services could not be read: MusicBrainz sent a web page instead of "
                            "its answer)";
    for (const bool failed : {true, false}) {
        auto controller = startedWindow(2);
        const auto items = engine::items(controller->list());
        engine::completeItem(items[0], "Converted", 0x42, result("a.m4a").toStdString());
        // Only in the failed round does the second item get the long message and an extra flag bit
        // alongside 0x42; both items have result files in both rounds.
        engine::completeItem(items[1], failed ? why : "Converted", 0x42 | (failed ? 0x100 : 0),
                             result("b.m4a").toStdString());
        int32_t finished = TQKitConversionList::Finished;
        engine::setListState(controller->list(), finished);
        engine::notify(controller->list(), 2, &finished);
        const QString headline = controller->statusTop()->text();
        if (failed) {
            // Both items still count as converted. The headline states the missing tags, and its
            // tooltip carries the full message.
            EXPECT_EQ(headline, u"Converted 2 of 2 files, without tags from the network"_s);
            EXPECT_TRUE(controller->statusTop()->toolTip().contains(QString::fromStdString(why)))
                << controller->statusTop()->toolTip().toStdString();
        } else {
            EXPECT_TRUE(headline.startsWith(u"Converted 2 of 2 files to \""_s)) << headline.toStdString();
        }
        EXPECT_TRUE(controller->statusTop()->hyperLinkEnabled());
    }
}

TEST_F(ProgressWindowCompletionTest, RevealingResultsThatAreGoneSaysSo)
{
    auto controller = startedWindow(1);
    finish(*controller, {result("gone.m4a")});
    // The file is removed after the finish, so the reveal finds nothing and must ask exactly one
    // question with that title and message.
    fs::remove(destination() / "gone.m4a");
    controller->showSuccessfullyConvertedItemsInFinder();
    ASSERT_EQ(scriptedResponder().titles(), QStringList{u"Show in File Manager"_s});
    EXPECT_EQ(scriptedResponder().requests().front().message, u"Could not find converted files."_s);
}

TEST_F(ProgressWindowCompletionTest, TheSoundPlaysOnlyWhenSwitchedOnAndNothingElseConverts)
{
    struct Case {
        bool playSound;
        int runningProcesses;
        bool heard;
    };
    // Three cases: the sound is off; the sound is on but two other processes are running; the
    // sound is on and nothing else runs. Only the last case is heard.
    for (const Case& c : {Case{false, 0, false}, Case{true, 2, false}, Case{true, 0, true}}) {
        SCOPED_TRACE(::testing::Message() << c.playSound << " " << c.runningProcesses);
        sounds_.clear();
        changeGeneral([&](TQGeneralSettingsRecord& r) { r.playSound = c.playSound; });
        engine::setProcessCount(c.runningProcesses);
        auto controller = startedWindow(1);
        finish(*controller, {result("a.m4a")});
        EXPECT_EQ(sounds_, c.heard ? QStringList{u"TQCAppProgressWindowController_Finished"_s} : QStringList());
    }
}

TEST_F(ProgressWindowCompletionTest, TheWindowClosesByItselfOnlyWhenEverythingSucceededAndNoSheetIsOpen)
{
    struct Case {
        const char* what;
        bool closeProgress;
        bool oneFails;
        bool sheetOpen;
        bool closes;
    };
    const Case cases[] = {
        {"all converted", true, false, false, true},
        {"one failed", true, true, false, false},
        {"a sheet is open", true, false, true, false},
        {"the setting is off", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delegate_.closed.clear();
        changeGeneral([&](TQGeneralSettingsRecord& r) { r.closeProgress = c.closeProgress; });
        auto controller = startedWindow(2);
        // The sheet is created in every case but attached and opened only when sheetOpen is set.
        // It is deleted at the end of each case.
        auto* sheet = new QDialog(controller->window());
        if (c.sheetOpen) {
            ASSERT_TRUE(TQKitWindowSheet::of(controller->window())->attach(sheet));
            sheet->open();
        }
        // For oneFails the second result is empty, so finish() fails that item.
        finish(*controller, {result("a.m4a"), c.oneFails ? QString() : result("b.m4a")});
        // A close is both reported to the delegate and seen as the window hiding; in the other
        // cases neither happens.
        EXPECT_EQ(delegate_.closed.size(), c.closes ? 1 : 0);
        EXPECT_EQ(controller->window()->isVisible(), !c.closes);
        delete sheet;
    }
}

TEST_F(ProgressWindowCompletionTest, AFakeLyrebookReceivesTheExportableFiles)
{
    // A desktop entry whose program writes the files it was given to a file.
    const fs::path received = home_.path() / "received.txt";
    const fs::path program = home_.path() / "fake-lyrebook.sh";
    // The script writes to a .part file and then renames it, so that pumpUntil on `received` only
    // sees the complete list.
    std::ofstream(program) << "#!/bin/sh\nfor f in \"$@\"; do echo \"$f\"; done > '" << received.string() << ".part'\n"
                           << "mv '" << received.string() << ".part' '" << received.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    const fs::path applications = home_.path() / ".local/share/applications";
    fs::create_directories(applications);
    std::ofstream(applications / "com.telquor.Lyrebook.desktop")
        << "[Desktop Entry]\nType=Application\nName=Lyrebook\nExec=\"" << program.string() << "\" %F\n";
    TQTagSettingsRecord tags;
    TQKitTagSettingsLoad(&tags);
    // Saving with launchLyrebook set makes the window hand the results to that program once the
    // batch finishes.
    tags.launchLyrebook = true;
    TQKitTagSettingsSave(&tags, 0);

    auto controller = startedWindow(2);
    const QString song = result("Album/song.m4a");
    finish(*controller, {song, result("Album/cover.cue")});
    // The results open by themselves at the end; the bottom line became the link to Lyrebook.
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(received); }));
    std::ifstream in(received);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    // Of the two results only the .m4a file reaches the program; the .cue file is left out.
    EXPECT_EQ(lines, std::vector<std::string>{song.toStdString()});
    EXPECT_EQ(controller->statusBottom()->text(), u"Edit Tags"_s);
    EXPECT_TRUE(controller->statusBottom()->hyperLinkEnabled());
}

TEST_F(ProgressWindowCompletionTest, WithoutLyrebookTheProductPageOpensOnceByItselfAndOnEveryRequest)
{
    OpenedUrls opened;
    auto controller = startedWindow(1);
    finish(*controller, {result("song.m4a")});
    controller->showSuccessfullyConvertedItemsInLyrebookOrForceOpeningPage(false);
    controller->showSuccessfullyConvertedItemsInLyrebookOrForceOpeningPage(false);
    // The page opens by itself at most once per process, so this round may add nothing.
    EXPECT_LE(opened.urls.size(), 1); // an earlier window of this process may have shown it already
    const qsizetype automatic = opened.urls.size();
    controller->showSuccessfullyConvertedItemsInLyrebookOrForceOpeningPage(true);
    controller->showSuccessfullyConvertedItemsInLyrebookOrForceOpeningPage(true);
    // Forced requests open the page each time: two calls add exactly two URLs to whatever opened
    // by itself.
    ASSERT_EQ(opened.urls.size(), automatic + 2);
    EXPECT_TRUE(opened.urls.last().startsWith(u"https://"_s));
}

TEST_F(ProgressWindowCompletionTest, TheFinishedWindowHasNoBlankBand)
{
    auto controller = startedWindow(1);
    QWidget* window = controller->window();
    // The height and the bar's position are taken while the batch runs, to compare against the
    // finished layout.
    const int runningMinimum = window->minimumHeight();
    const int barTop = controller->progressIndicator()->y();
    controller->detailsList().collapse();
    finish(*controller, {result("song.m4a")});
    // The bottom line moves up into the place of the hidden bar, and the closed window shrinks.
    EXPECT_EQ(controller->statusBottom()->y(), barTop);
    const QRect details = controller->detailsButton()->geometry();
    EXPECT_EQ(details.y(), barTop);
    EXPECT_LT(details.right(), controller->statusBottom()->x());
    // The details button sits between the background's menu button and the bottom line.
    EXPECT_GT(details.left(), controller->srcFilesPanel()->partWithTag(TQCAppProgressWindowBackground::kTagMenuButton)->geometry().right());
    EXPECT_LT(window->minimumHeight(), runningMinimum);
    EXPECT_EQ(window->height(), window->minimumHeight());
    // The finished window's minimum height is the file list's top plus 7.
    EXPECT_EQ(window->minimumHeight(), controller->srcFilesPanel()->listTop() + 7);
    EXPECT_TRUE(controller->srcFilesPanel()->finishedLayoutState());
}

TEST_F(ProgressWindowCompletionTest, TheDetailsListOpensByItselfWhenAnItemFailsAndItsSizeIsRemembered)
{
    // With the stored choice set to closed, the list starts closed, so the test can see it open by
    // itself.
    TQCAppProgressWindowDetailsList::setExpandInitially(false);
    auto controller = startedWindow(2);
    QWidget* window = controller->window();
    TQCAppProgressWindowDetailsList& details = controller->detailsList();
    EXPECT_FALSE(details.isExpanded());
    EXPECT_TRUE(controller->detailsButton()->isEnabled());
    // Two rows allow the window to grow by four rows of the table, no more.
    const int rowHeight = controller->tableView()->verticalHeader()->defaultSectionSize();
    // With two items the list may grow by four table rows plus 2. With a row height of 20, for
    // example, the maximum is the minimum height plus 82.
    EXPECT_EQ(details.maxSize().height(), window->minimumHeight() + 4 * rowHeight + 2);

    // The second item fails, so the list opens and the window grows to its maximum height.
    finish(*controller, {result("a.m4a"), QString()});
    EXPECT_TRUE(details.isExpanded());
    EXPECT_EQ(window->height(), details.maxSize().height());

    // The size, once the resizing pauses, is what the next window starts with.
    window->resize(700, window->height());
    // The width is saved only after resizing pauses, so the test waits for the setting to read
    // 700.
    ASSERT_TRUE(pumpUntil([] { return TQKitSettingReadInt("TQCSetting", "ProgressWindowSizeWidth", 0) == 700; }));
    auto next = openWindow({addSource("next.wav")});
    EXPECT_EQ(next->window()->width(), 700);
    // The next window takes the saved width but starts at its own minimum height.
    EXPECT_EQ(next->window()->height(), next->window()->minimumHeight());
}

TEST_F(ProgressWindowCompletionTest, TheDetailsButtonTogglesTheListAndRemembersTheChoice)
{
    auto controller = startedWindow(3);
    TQCAppProgressWindowDetailsList& details = controller->detailsList();
    EXPECT_TRUE(details.isExpanded()); // a first window opens its list when the list is ready
    controller->detailsButton()->click();
    EXPECT_FALSE(details.isExpanded());
    // Each click of the button also stores the choice for later windows.
    EXPECT_FALSE(TQCAppProgressWindowDetailsList::expandInitially());
    controller->detailsButton()->click();
    EXPECT_TRUE(details.isExpanded());
    EXPECT_TRUE(TQCAppProgressWindowDetailsList::expandInitially());

    // While a sheet is open the button does nothing.
    auto* sheet = new QDialog(controller->window());
    ASSERT_TRUE(TQKitWindowSheet::of(controller->window())->attach(sheet));
    sheet->open();
    controller->detailsButton()->click();
    EXPECT_TRUE(details.isExpanded());
    EXPECT_TRUE(TQCAppProgressWindowDetailsList::expandInitially());
    delete sheet;

    // A batch where every item succeeded leaves a closed list closed.
    controller->detailsButton()->click();
    finish(*controller, {result("a.m4a"), result("b.m4a"), result("c.m4a")});
    EXPECT_FALSE(details.isExpanded());
}

TEST_F(ProgressWindowCompletionTest, TheTipsOfAFinishedWindowComeOneAtATimeInTheirOrder)
{
    // 430 switches the tips on; TearDown switches them off again.
    useOnlineFeatures(430);
    struct Tip {
        const char* id;
        QString title, message, button;
    };
    const std::vector<Tip> tips = {
        {"ProgressWindowTopLink", {}, u"\nClick here to access converted files in the file manager.\n"_s,
         u"Show in File Manager"_s},
        {"ProgressWindowLyrebookLink", u"Edit Tags"_s,
         u"Start Lyrebook to clean up tags, rename converted files and make your playlists completely flawless in quick "
         u"and easy way."_s,
         u"Start Lyrebook..."_s},
        {"ProgressWindowiTunesLink", {}, u"\nClick here to export converted files to Rhythmbox\n"_s, u"Export to Rhythmbox"_s},
        {"ProgressWindowZoomButton", {}, u"\nClick on this button\nto show or hide details of conversion\n"_s,
         u"Hide details"_s},
    };
    auto controller = startedWindow(1);
    // Each tip shows on the offer after its twentieth.
    for (const Tip& tip : tips)
        TQKitSettingWriteInt("TQKitIntroToolTips", (std::string(tip.id) + ".offered").c_str(), 20);
    finish(*controller, {result("a.m4a")}); // shows the first tip
    const std::vector<QWidget*> anchors = {controller->statusTop(), controller->statusBottom(),
                                           controller->sendToiTunesLink(), controller->detailsButton()};
    const auto visibleTips = [&] {
        QList<QFrame*> shown;
        for (QFrame* tip : controller->window()->findChildren<QFrame*>(u"introToolTip"_s))
            if (tip->isVisible())
                shown.append(tip);
        return shown;
    };
    for (size_t i = 0; i < tips.size(); ++i) {
        SCOPED_TRACE(tips[i].id);
        // Asking again while a tip is visible must not add a second one, so exactly one is shown
        // each round.
        controller->showIntroductoryToolTips(); // nothing new while a tip shows
        const QList<QFrame*> shown = visibleTips();
        ASSERT_EQ(shown.size(), 1);
        // The tips appear in order on the top line, the bottom line, the export link and the
        // details button.
        EXPECT_EQ(shown.first()->parentWidget(), anchors[i]);
        EXPECT_TRUE(TQKitIntroToolTipWasShown(QString::fromLatin1(tips[i].id)));
        QStringList labels, buttons;
        for (const QLabel* label : shown.first()->findChildren<QLabel*>())
            labels.append(label->text());
        for (const QPushButton* button : shown.first()->findChildren<QPushButton*>())
            buttons.append(button->text());
        // A tip without a title shows its message alone.
        const QStringList expected = tips[i].title.isEmpty()
                                         ? QStringList{tips[i].message}
                                         : QStringList{u"<b>%1</b>"_s.arg(tips[i].title), tips[i].message};
        EXPECT_EQ(labels, expected);
        EXPECT_EQ(buttons, (QStringList{tips[i].button, u"Close"_s}));
        if (i == 0) {
            // The tip's button does what the top link does.
            shown.first()->findChildren<QPushButton*>().first()->click();
            ASSERT_TRUE(pumpUntil([&] { return !reveals_.isEmpty(); }));
            EXPECT_EQ(reveals_.first(), QStringList{QString::fromStdString((destination() / "a.m4a").string())});
        } else {
            // Closing each of the other tips lets the next one in order show.
            shown.first()->close();
        }
    }
    // Every tip has been shown: no more come.
    controller->showIntroductoryToolTips();
    EXPECT_TRUE(visibleTips().isEmpty());
}

TEST_F(ProgressWindowCompletionTest, WithAnotherVersionParameterNoTipIsOffered)
{
    useOnlineFeatures(429);
    TQKitSettingWriteInt("TQKitIntroToolTips", "ProgressWindowTopLink.offered", 20);
    auto controller = startedWindow(1);
    finish(*controller, {result("a.m4a")});
    controller->showIntroductoryToolTips();
    EXPECT_TRUE(controller->window()->findChildren<QFrame*>(u"introToolTip"_s).isEmpty());
    // With 429 no tip is offered, and the offer counter stays at 20.
    EXPECT_EQ(TQKitSettingReadInt("TQKitIntroToolTips", "ProgressWindowTopLink.offered", 0), 20);
}

} // namespace
} // namespace sonvale::test
