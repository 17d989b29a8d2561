// Web page addresses entered in the Enter URL sheet, converted by the real engine from a server on
// the loopback interface: the table grows by the page's media, links back to the page, and a page
// without audio says so in words.

#include "app/controls/TQNSTextFieldLink.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "app/progress-window/TQCAppProgressWindowTableCellViewFileName.h"
#include "app/progress-window/TQCAppProgressWindowTableCellViewStatus.h"
#include "app/progress-window/TQCAppProgressWindowTableView.h"
#include "platform/system/XdgPaths.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/ProgressWindowTestSupport.h"
#include "tests/app/support/Sources.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/LoopbackServer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <fstream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace sonvale::test {
namespace {

// Fixture that serves a one-second tone WAV at two media paths and two HTML pages from the
// loopback server, and counts how many times the media are fetched.
class TQCAppWebPageConversionTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // One tone file is written into the temporary home and read back whole, so both media
        // paths serve the same bytes.
        const std::filesystem::path wav = home_.path() / "served.wav";
        writeToneWav(wav, {.seconds = 1.0});
        std::string song;
        {
            // The inner block closes the stream as soon as `song` holds the file's bytes.
            std::ifstream in(wav, std::ios::binary);
            song.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Each media handler increments `mediaRequests_`; the handlers bump it and the test body
        // reads it afterwards, which is why it is atomic.
        for (const char* path : {"/music/first.wav", "/music/second.wav"})
            server_.http.Get(path, [this, song](const httplib::Request&, httplib::Response& res) {
                ++mediaRequests_;
                res.set_content(song, "audio/wav");
            });
        // The live-session page names its media by relative `src`, which resolves against
        // `/music/` to the two served media paths; the notes page has no audio element at all.
        const std::pair<const char*, const char*> pages[] = {
            {"/music/live-session.html",
             R"(<html><head><title>Live Session</title></head><body>
                <audio src="first.wav"></audio><audio src="second.wav"></audio></body></html>)"},
            {"/music/notes.html", "<html><head><title>Notes</title></head><body><p>No audio.</p></body></html>"},
        };
        // `text` points at a string literal, which has static storage, so the captured pointer
        // outlives SetUp.
        for (const auto& [path, text] : pages)
            server_.http.Get(path, [text](const httplib::Request&, httplib::Response& res) {
                res.set_content(text, "text/html; charset=utf-8");
            });
        // All routes are registered before the server starts.
        server_.start();
    }
    // Restores an empty parameter file and reloads it, so a flag one test stores (as the no-pages
    // test does) does not reach the next test.
    void TearDown() override
    {
        // The parameters of the process go back to none set.
        std::filesystem::create_directories(sonvale::sonvaleDataDir());
        std::ofstream(sonvale::sonvaleDataDir() / "params.json") << "{}";
        TQKitRemoteParamsLoad();
    }

    // Enters `url` in the Enter URL sheet and waits for its batch to finish.
    TQCAppProgressWindowController* convertEntered(const QString& url)
    {
        // The rule fills the sheet's `urlTextField` only for the alert titled "Enter URL", and
        // answers every alert with the code of its first button.
        scriptedResponder().setRule([url](const TQKitAlertRequest& request) -> TQKitAlertAnswer {
            if (request.title == u"Enter URL"_s)
                request.accessoryView->findChild<QLineEdit*>(u"urlTextField"_s)->setText(url);
            return {request.buttons.first().code, false};
        });
        window_->enterURLButton()->click();
        // Returns null when no batch appears or it never finishes, so the caller's `ASSERT_NE`
        // stops the test.
        if (!waitForBatches(1))
            return nullptr;
        // Each test enters one address, so the first progress window controller is the batch it
        // started.
        TQCAppProgressWindowController* batch = controller_->progressWindowControllers().first();
        // Allows up to two minutes, because the engine fetches the page and its media over the
        // loopback server and converts them before "Finished" shows.
        if (!pumpUntil([&] { return batch->statusBottom()->text() == u"Finished"_s; }, 2min))
            return nullptr;
        return batch;
    }

    // Builds the full address of `path` on the loopback server's port.
    QString url(const char* path) const { return QString::fromStdString(server_.url(path)); }

    // `qobject_cast` gives null when the cell at that column is not a file-name cell, which the
    // callers assert against.
    TQCAppProgressWindowTableCellViewFileName* nameCell(TQCAppProgressWindowController* batch, int row) const
    {
        return qobject_cast<TQCAppProgressWindowTableCellViewFileName*>(
            batch->tableView()->cellView(row, TQCAppProgressWindowTableView::FileNameColumn));
    }
    // Same as `nameCell`, for the status column; null when the cell is not a status cell.
    TQCAppProgressWindowTableCellViewStatus* statusCell(TQCAppProgressWindowController* batch, int row) const
    {
        return qobject_cast<TQCAppProgressWindowTableCellViewStatus*>(
            batch->tableView()->cellView(row, TQCAppProgressWindowTableView::StatusColumn));
    }

    LoopbackServer server_;
    // Number of media fetches, checked by the tests as 2 for the two-media page and 0 when pages
    // are turned off.
    std::atomic<int> mediaRequests_{0};
};

TEST_F(TQCAppWebPageConversionTest, APageWithTwoMediaGrowsTheTableAndEachRowLinksToThePage)
{
    load();
    QApplication::clipboard()->clear();
    const QString page = url("/music/live-session.html");
    TQCAppProgressWindowController* batch = convertEntered(page);
    ASSERT_NE(batch, nullptr);

    // The page's second medium joined the list while it ran; the table shows both.
    ASSERT_EQ(batch->tableView()->rowCount(), 2);
    EXPECT_EQ(batch->statusTop()->text(), u"Converted 2 of 2 files to \"Sonvale\""_s);
    // Exactly two files reach the output folder; on failure the message lists every entry found
    // there.
    EXPECT_EQ(QDir(defaultFolder()).entryList(QDir::Files).size(), 2) << QDir(defaultFolder()).entryList().join(u", "_s).toStdString();
    // Each medium is fetched exactly once.
    EXPECT_EQ(mediaRequests_.load(), 2);

    // At the end `opened.urls` must hold the page address twice, once for each pressed link.
    OpenedUrls opened;
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        TQCAppProgressWindowTableCellViewFileName* name = nameCell(batch, row);
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->hyperlinkEnabled());
        // Each row's link points at the page the medium came from, not at the medium's own
        // address.
        EXPECT_EQ(name->URLs(), QList<QUrl>{QUrl(page)});
        // Pressing the link is what adds the page address to `opened`.
        name->hyperlinkPressed();
        EXPECT_FALSE(statusCell(batch, row)->textField()->text().startsWith(u"Failed"_s));
    }
    EXPECT_EQ(opened.urls, (QStringList{page, page}));
}

TEST_F(TQCAppWebPageConversionTest, APageWithoutAudioFailsInWordsShownWhole)
{
    load();
    QApplication::clipboard()->clear();
    TQCAppProgressWindowController* batch = convertEntered(url("/music/notes.html"));
    ASSERT_NE(batch, nullptr);
    // A page without audio still gets one row, for its own address.
    ASSERT_EQ(batch->tableView()->rowCount(), 1);
    TQNSTextFieldLink* status = statusCell(batch, 0)->textField();
    EXPECT_EQ(status->text(), u"Failed: no audio found on this web page"_s);
    // The widened column reaches the cell with the next layout pass.
    EXPECT_TRUE(pumpUntil([&] { return !status->isTruncated(); })) << "the finished batch widens the column for it";
}

// "TQCAppNoYD" set: the worker passes the flag and the page fails before any of its media is asked for.
TEST_F(TQCAppWebPageConversionTest, TheNoPagesParameterStopsThePageBeforeItsMedia)
{
    std::filesystem::create_directories(sonvale::sonvaleDataDir());
    // Stores the "TQCAppNoYD" flag before `load()`, so the app starts with it set; TearDown writes
    // "{}" back.
    std::ofstream(sonvale::sonvaleDataDir() / "params.json") << R"({"TQCAppNoYD": 1})";
    // Asserted, so the test never runs on with the flag unread.
    ASSERT_TRUE(TQKitRemoteParamsLoad());
    load();
    QApplication::clipboard()->clear();
    TQCAppProgressWindowController* batch = convertEntered(url("/music/live-session.html"));
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(batch->tableView()->rowCount(), 1);
    EXPECT_EQ(statusCell(batch, 0)->textField()->text(),
              u"Failed: the address is a web page, and taking audio from web pages is turned off"_s);
    // No media request at all shows the page failed before any of its media was asked for.
    EXPECT_EQ(mediaRequests_.load(), 0);
    // Nothing was written to the output folder.
    EXPECT_TRUE(QDir(defaultFolder()).entryList(QDir::Files).isEmpty());
}

// A batch of the two pages as a person sees it, in every look (build/screenshots/): the page's two
// rows, and the failing page's status whole at the window's first size.
class TQCAppWebPageScreenshotTest : public TQCAppWebPageConversionTest,
                                    public ::testing::WithParamInterface<ScreenshotLook> {};

// Both pages go in through `startConversionWithFiles`, without the Enter URL sheet, as one batch.
TEST_P(TQCAppWebPageScreenshotTest, TheRowsOfTwoPages)
{
    const ScreenshotLookScope look(GetParam());
    load();
    controller_->startConversionWithFiles(sourcesOf({url("/music/live-session.html"), url("/music/notes.html")}));
    ASSERT_TRUE(waitForBatches(1));
    TQCAppProgressWindowController* batch = controller_->progressWindowControllers().first();
    ASSERT_TRUE(pumpUntil([&] { return batch->statusBottom()->text() == u"Finished"_s; }, 2min));
    // Lets the layout settle after "Finished" before columns are measured and the window is
    // grabbed.
    pumpEvents();
    // Three rows: two for the live-session page's media and one for the failing notes page.
    ASSERT_EQ(batch->tableView()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        TQNSTextFieldLink* status = statusCell(batch, row)->textField();
        EXPECT_FALSE(status->isTruncated()) << status->text().toStdString();
    }
    // `saveScreenshot` returns the saved path, which is empty when saving failed; the file name
    // ends with the look's suffix.
    EXPECT_FALSE(saveScreenshot(batch->window(), u"web-page-batch-"_s + screenshotLookSuffix(GetParam())).empty());
}

// Runs the screenshot test once per entry of `kScreenshotLooks`, each named by
// `screenshotLookName`.
INSTANTIATE_TEST_SUITE_P(Looks, TQCAppWebPageScreenshotTest, ::testing::ValuesIn(kScreenshotLooks),
                         [](const auto& info) { return screenshotLookName(info.param); });

} // namespace
} // namespace sonvale::test
