// The whole application on the real conversion engine: main interface, delegate and launch,
// driven like a person would, with the conversion services started next to this executable.

#include "app/controls/TQNSTextFieldLink.h"
#include "app/help/TQCAppUserGuideWindow.h"
#include "app/launch/TQCAppDelegate.h"
#include "app/launch/TQCAppMainInterface.h"
#include "app/main-window/TQCAppMainWindow.h"
#include "app/main-window/TQCAppMainWindowController.h"
#include "app/progress-window/TQCAppProgressWindowBackground.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "app/progress-window/TQCAppProgressWindowPrompts.h"
#include "app/progress-window/TQCAppProgressWindowTableCellViewStatus.h"
#include "app/progress-window/TQCAppProgressWindowTableDataRecord.h"
#include "app/progress-window/TQCAppProgressWindowTableView.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConverter.h"
#include "platform/tqkit-ui/TQKitAppMain.h"
#include "platform/tqkit-ui/TQKitLastWindowWatcher.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitMenu.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQTaskInfoRecord.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/ProgressWindowTestSupport.h"
#include "tests/app/support/Sources.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace sonvale::test;

namespace {

// Fixture that brings the application up the way a launch does, through the loaded main interface
// and its delegate, and not by building the main window on its own. Each test drives it through
// delegate_, the controller the delegate exposes, and the visible top-level windows.
class TQCAppWholeApplicationTest : public MainWindowFixture {
protected:
    // The order matters. The artwork setting is written first, holding the present time under the
    // prompt's key, so a finished batch puts no question; several tests check that the responder
    // saw no request at all. The window is shown before applicationDidFinishLaunching, and events
    // are pumped before the controller is fetched.
    TQCAppWholeApplicationTest()
    {
        // The generated files carry no artwork; the offer to look it up was declined for today.
        TQKitSettingWriteInt64("TQCSettingConfirmation", TQCAppProgressWindowPrompts::kLoadArtworksKey,
                               static_cast<int64_t>(std::time(nullptr)));
        delegate_ = TQCAppLoadMainInterface();
        delegate_->window()->show();
        delegate_->applicationDidFinishLaunching();
        pumpEvents();
        // The static_cast relies on the loaded delegate being a TQCAppDelegate. appController_ is
        // borrowed from it and is only usable while delegate_ lives.
        appController_ = static_cast<TQCAppDelegate*>(delegate_.get())->mainWindowController();
    }

    // Progress windows are found by object name among the visible top-level widgets, so one that
    // is hidden or closed is not counted. The order is that of QApplication::topLevelWidgets.
    QList<QWidget*> progressWindows() const
    {
        QList<QWidget*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"progressWindow"_s && widget->isVisible())
                windows.append(widget);
        }
        return windows;
    }

    // Hidden files are listed too, so any hidden leftover beside the results makes the exact-list
    // checks fail.
    QStringList defaultFolderFiles() const { return QDir(defaultFolder()).entryList(QDir::Files | QDir::Hidden); }

    // delegate_ owns the application delegate for the whole test; appController_ points into it
    // and owns nothing.
    std::unique_ptr<TQKitAppDelegate> delegate_;
    TQCAppMainWindowController* appController_;
};

// A file dragged onto the main window starts one batch aimed at the default folder. The real
// engine then writes dropped.m4a there, and the batch's window reports the result.
TEST_F(TQCAppWholeApplicationTest, ADroppedWavIsConvertedIntoTheDefaultFolderAndItsWindowSaysSo)
{
    QWidget* window = delegate_->window();
    const QString wav = makeWav(u"dropped.wav"_s);
    const auto drag = fileDrag({wav});
    // A point on the window's horizontal middle, 60 pixels below its top.
    const QPoint where(window->width() / 2, 60);
    QDragEnterEvent enter(where, Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
    // The events go to the native QWindow, as the desktop delivers them, so the widget-side
    // routing to a drop target is exercised too. Enter must come before drop.
    QCoreApplication::sendEvent(window->windowHandle(), &enter);
    QDropEvent drop(where, Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &drop);
    ASSERT_TRUE(drop.isAccepted());

    // The main window gathers sources for a short quiet time before it starts a batch, so the
    // progress window has to be waited for.
    ASSERT_TRUE(pumpUntil([&] { return !progressWindows().isEmpty(); }));
    ASSERT_EQ(appController_->progressWindowControllers().size(), 1);
    TQCAppProgressWindowController* batch = appController_->progressWindowControllers().first();
    EXPECT_EQ(TQKitSourceTexts(batch->srcPaths()), QStringList{wav});
    TQTaskInfoRecord record;
    TQKitConversionListGetTaskInfo(batch->list(), &record);
    EXPECT_EQ(QString::fromStdString(record.destinationFolder), defaultFolder());

    // The real conversion is given up to two minutes. "Finished" in the bottom status marks the
    // end of the batch.
    ASSERT_TRUE(pumpUntil([&] { return batch->statusBottom()->text() == u"Finished"_s; }, 2min));
    EXPECT_EQ(progressWindows().size(), 1);
    EXPECT_EQ(defaultFolderFiles(), QStringList{u"dropped.m4a"_s});
    EXPECT_EQ(batch->statusTop()->text(), u"Converted 1 of 1 file to \"Sonvale\""_s);
    ASSERT_EQ(batch->tableView()->rowCount(), 1);
    // Column 1 of row 0 holds the status cell. If that column held another cell type, the cast
    // would give null and the test would stop here.
    auto* cell = qobject_cast<TQCAppProgressWindowTableCellViewStatus*>(batch->tableView()->cellView(0, 1));
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->objectValue()->completionStatusName().isEmpty());
    EXPECT_EQ(cell->textField()->text(), cell->objectValue()->completionStatusName());
    // No alert was raised at any point, not even the artwork offer the constructor declined.
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());

    // The screenshots are by-products; each check only asks that a file path came back.
    EXPECT_FALSE(saveScreenshot(batch->window(), u"app-progress-window-finished"_s).empty());
    EXPECT_FALSE(saveScreenshot(window, u"app-main-window-expanded"_s).empty());
    // The collapsed screenshot is taken only after events are pumped, so that the new layout has
    // been applied.
    appController_->setCollapsed(true, false);
    pumpEvents();
    EXPECT_FALSE(saveScreenshot(window, u"app-main-window-collapsed"_s).empty());
}

TEST_F(TQCAppWholeApplicationTest, FilesDroppedOrPastedOnAProgressWindowAreConvertedAsNewBatches)
{
    // A batch counts as done once its bottom status reads Finished.
    const auto finished = [](TQCAppProgressWindowController* batch) {
        return batch->statusBottom()->text() == u"Finished"_s;
    };
    // applicationOpenFiles is the path for files given at launch. The first batch must finish
    // before the drop, so that the second and third batches are counted from one.
    delegate_->applicationOpenFiles(sourcesOf({makeWav(u"first.wav"_s)}));
    ASSERT_TRUE(pumpUntil([&] { return appController_->progressWindowControllers().size() == 1; }));
    TQCAppProgressWindowController* first = appController_->progressWindowControllers().first();
    ASSERT_TRUE(pumpUntil([&] { return finished(first); }, 2min));

    // A drop anywhere on the window, here over its table, goes to the window's background.
    QWidget* window = first->window();
    const QString dropped = makeWav(u"dropped.wav"_s);
    const auto drag = fileDrag({dropped});
    // The point is the table's centre, mapped into window coordinates. This shows that a drop over
    // a child widget still reaches the window's background handling.
    const QPoint where = first->tableView()->mapTo(window, first->tableView()->rect().center());
    QDragEnterEvent enter(where, Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    // While the drag hovers, the source panel shows its highlight colour. This is checked before
    // the drop, which ends the hover.
    EXPECT_EQ(first->srcFilesPanel()->currentPanelColor(), first->srcFilesPanel()->backgroundHighlightColor());
    EXPECT_FALSE(saveScreenshot(window, u"app-progress-window-drop-hover"_s).empty());
    QDropEvent drop(where, Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &drop);
    ASSERT_TRUE(drop.isAccepted());
    // Each new batch is appended to progressWindowControllers, so last() is the batch just made.
    ASSERT_TRUE(pumpUntil([&] { return appController_->progressWindowControllers().size() == 2; }));
    TQCAppProgressWindowController* second = appController_->progressWindowControllers().last();
    EXPECT_EQ(TQKitSourceTexts(second->srcPaths()), QStringList{dropped});
    ASSERT_TRUE(pumpUntil([&] { return finished(second); }, 2min));

    // Paste from the first window's menu.
    const QString pasted = makeWav(u"pasted.wav"_s);
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    auto* clip = new QMimeData;
    clip->setUrls({QUrl::fromLocalFile(pasted)});
    QApplication::clipboard()->setMimeData(clip);
    QAction* paste = nullptr;
    // The paste item is found by its action selector and not by its text. If several items
    // matched, the last one would win.
    for (QAction* item : first->ctxmenu()->actions()) {
        if (TQKitMenuItemAction(item) == "paste:")
            paste = item;
    }
    ASSERT_NE(paste, nullptr);
    // With file URLs on the clipboard, the window's own validation must approve the item before it
    // is triggered.
    ASSERT_TRUE(first->validateMenuItem(paste));
    paste->trigger();
    ASSERT_TRUE(pumpUntil([&] { return appController_->progressWindowControllers().size() == 3; }));
    TQCAppProgressWindowController* third = appController_->progressWindowControllers().last();
    EXPECT_EQ(TQKitSourceTexts(third->srcPaths()), QStringList{pasted});
    ASSERT_TRUE(pumpUntil([&] { return finished(third); }, 2min));

    // QDir sorts by name by default, so the three results compare in alphabetical order.
    EXPECT_EQ(defaultFolderFiles(), (QStringList{u"dropped.m4a"_s, u"first.m4a"_s, u"pasted.m4a"_s}));
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());
}

// Given as a launch gives them: a playlist alone converts its entries although the playlist option
// is off, and files named in Latin-1 convert by path and by file address, their results keeping the
// bytes of their names.
TEST_F(TQCAppWholeApplicationTest, ALonePlaylistAndLatin1NamesByPathOrAddressConvert)
{
    namespace fs = std::filesystem;
    // The home folder in local 8-bit bytes. It serves as the std::filesystem path and as the base
    // of the percent-encoded file address.
    const QByteArray folder = QFile::encodeName(homePath(u"given"_s));
    const fs::path given = folder.toStdString();
    fs::create_directories(given);
    writeWav(given / "listed.wav", 0.1);
    // The playlist names listed.wav relative to itself. Only the playlist is given, so a
    // listed.m4a in the results shows that its entry was followed.
    std::ofstream(given / "mix.m3u") << "listed.wav\n";
    // Both names hold a byte that is not valid UTF-8. They are written as raw bytes through
    // std::filesystem.
    writeWav(given / "caf\xe9 path.wav", 0.1);
    writeWav(given / "caf\xe9 address.wav", 0.1);
    // The address percent-encodes the folder, keeping its slashes, and writes the name's odd byte
    // in encoded form. Converting it therefore needs the address decoded back to the raw bytes.
    const QByteArray address = "file://" + folder.toPercentEncoding("/") + "/caf%E9%20address.wav";
    QStringList arguments;
    // Each argument is made into text relative to the folder, as a command line would give it. The
    // set is then resolved into one open request against that folder.
    for (const QByteArray& argument : {QByteArray("mix.m3u"), QByteArray("caf\xe9 path.wav"), address})
        arguments.append(TQKitArgumentText(argument, folder));
    delegate_->applicationOpenFiles(TQKitOpenRequestFromArguments(arguments, QDir(homePath(u"given"_s))));

    ASSERT_TRUE(pumpUntil([&] { return appController_->progressWindowControllers().size() == 1; }));
    TQCAppProgressWindowController* batch = appController_->progressWindowControllers().first();
    ASSERT_TRUE(pumpUntil([&] { return batch->statusBottom()->text() == u"Finished"_s; }, 2min));
    // The results are read as raw byte names, because in a QString the odd byte turns into a
    // replacement mark and the names could not be compared.
    std::set<std::string> results;
    for (const auto& entry : fs::directory_iterator(QFile::encodeName(defaultFolder()).toStdString()))
        results.insert(entry.path().filename().string());
    for (const char* expected : {"listed.m4a", "caf\xe9 path.m4a", "caf\xe9 address.m4a"})
        EXPECT_EQ(results.count(expected), 1u) << expected;
    // Three sources give three results, so the summary uses the plural "files".
    EXPECT_EQ(batch->statusTop()->text(), u"Converted 3 of 3 files to \"Sonvale\""_s);
    QStringList names; // a name that is not UTF-8 shows a replacement mark where its byte is
    // Column 0 holds the file-name cell. Rows with no cell or no value are skipped, not counted.
    for (int row = 0; row < batch->tableView()->rowCount(); ++row)
        if (const auto* cell = batch->tableView()->cellView(row, 0); cell && cell->objectValue())
            names.append(cell->objectValue()->fileName());
    EXPECT_TRUE(names.contains(u"caf\uFFFD path.wav"_s)) << names.join(u", "_s).toStdString();
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());
}

TEST_F(TQCAppWholeApplicationTest, QuitWhileConvertingAsksThenStopsTheConversionAndEndsTheApplication)
{
    const QString wav = homePath(u"long.wav"_s);
    writeWav(wav.toStdString(), 300.0); // long enough to be converting still when the quit comes
    delegate_->applicationOpenFiles(sourcesOf({wav}));
    ASSERT_TRUE(pumpUntil([&] { return !appController_->progressWindowControllers().isEmpty(); }));
    // The list is retained so it outlives the batch window that the quit closes; it is released at
    // the end of the test.
    TQKitConversionList* list = appController_->progressWindowControllers().first()->list();
    TQKitConversionListRetain(list);
    // The test waits until the converter runs at least one process, so the quit arrives in the
    // middle of a conversion.
    ASSERT_TRUE(pumpUntil([&] {
        return appController_->converter() && TQKitConverterProcessCount(appController_->converter()) > 0;
    }));
    EXPECT_FALSE(saveScreenshot(appController_->progressWindowControllers().first()->window(),
                                u"app-progress-window-converting"_s)
                     .empty());

    // While a conversion runs, the first answer is 0. After the question is answered and the
    // conversion stopped, the main window hides, and the same call then answers 1.
    EXPECT_EQ(delegate_->applicationShouldTerminate(), 0);
    ASSERT_TRUE(pumpUntil([&] { return !delegate_->window()->isVisible(); }, 1min));
    // The single title shows that exactly one question was put, the in-progress one.
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"The conversion is in progress"_s});
    EXPECT_TRUE(progressWindows().isEmpty());
    EXPECT_EQ(appController_->converter(), nullptr); // gone, with every conversion it ran
    EXPECT_TRUE(TQKitConversionListIsStopped(list));
    // Nothing succeeded, and no long.m4a was left behind.
    EXPECT_EQ(TQKitConversionListSucceededCount(list), 0u);
    EXPECT_FALSE(defaultFolderFiles().contains(u"long.m4a"_s)) << defaultFolderFiles().join(u", "_s).toStdString();
    // With every window gone, the application ends after its last window.
    EXPECT_TRUE(delegate_->applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_EQ(delegate_->applicationShouldTerminate(), 1);
    TQKitConversionListRelease(list);
}

// With the main window closed first, stopping and closing the last progress window ends the
// application: nothing is left running unseen.
TEST_F(TQCAppWholeApplicationTest, ClosingTheLastProgressWindowWhileConvertingEndsTheApplicationAtOnce)
{
    // quit is set only when the watcher fires and the delegate agrees that this last window
    // closing ends the application.
    bool quit = false;
    const TQKitLastWindowWatcher watcher([&] {
        if (TQKitAppLastWindowClosed(*delegate_))
            quit = true;
    });
    const QString wav = homePath(u"long.wav"_s);
    writeWav(wav.toStdString(), 300.0);
    delegate_->applicationOpenFiles(sourcesOf({wav}));
    ASSERT_TRUE(pumpUntil([&] {
        return appController_->converter() && TQKitConverterProcessCount(appController_->converter()) > 0;
    }));
    // Closing only the main window must not end the application while a progress window is still
    // open.
    delegate_->window()->close();
    pumpEvents();
    ASSERT_FALSE(quit) << "a progress window is still open";
    ASSERT_EQ(progressWindows().size(), 1);

    // Closing the converting window puts the Stop conversion question. The responder's answer lets
    // the close go ahead, and it was the last window.
    progressWindows().first()->close();
    ASSERT_TRUE(pumpUntil([&] { return quit; }, 10s));
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"Stop conversion"_s});
    // The application has begun quitting, not just closing a window.
    EXPECT_TRUE(appController_->appQuitInProgress());
    // The conversion was stopped, not waited for (bench/quit-latency measures how soon it ends).
    EXPECT_FALSE(defaultFolderFiles().contains(u"long.m4a"_s)) << defaultFolderFiles().join(u", "_s).toStdString();
}

// With the main window closed, Ctrl+Q in a progress window takes the way of Quit: the question about
// the open windows, then every window closed and the application ended.
TEST_F(TQCAppWholeApplicationTest, CtrlQInAProgressWindowQuitsOnceTheMainWindowIsClosed)
{
    // The delegate is the running one for this test only. The scope guard clears it on every exit,
    // including an early return from a failed assertion.
    TQKitAppSetRunningDelegate(delegate_.get());
    const auto forget = qScopeGuard([] { TQKitAppSetRunningDelegate(nullptr); });
    bool quit = false;
    const TQKitLastWindowWatcher watcher([&] {
        if (TQKitAppLastWindowClosed(*delegate_))
            quit = true;
    });
    delegate_->applicationOpenFiles(sourcesOf({makeWav(u"one.wav"_s)}));
    ASSERT_TRUE(pumpUntil([&] { return appController_->progressWindowControllers().size() == 1; }));
    TQCAppProgressWindowController* batch = appController_->progressWindowControllers().first();
    // The batch finishes first, so the only question expected is the one about closing all
    // windows, with no stop question mixed in.
    ASSERT_TRUE(pumpUntil([&] { return batch->statusBottom()->text() == u"Finished"_s; }, 2min));
    delegate_->window()->close();
    pumpEvents();
    ASSERT_FALSE(delegate_->window()->isVisible());
    ASSERT_FALSE(quit) << "a progress window is still open";

    QWidget* progress = batch->window();
    // The shortcut is sent to the progress window only after it has become active.
    QApplication::setActiveWindow(progress);
    ASSERT_TRUE(pumpUntil([&] { return progress->isActiveWindow(); }));
    QTest::keyClick(progress, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return quit; }, 10s));
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"Close all windows and exit"_s});
    EXPECT_TRUE(appController_->appQuitInProgress());
    EXPECT_TRUE(progressWindows().isEmpty());
}

// Close All closes Help too, as Quit does, so that no window is left to keep the process.
TEST_F(TQCAppWholeApplicationTest, CloseAllWithHelpOpenClosesEveryWindowAndEndsTheApplication)
{
    bool quit = false;
    const TQKitLastWindowWatcher watcher([&] {
        if (TQKitAppLastWindowClosed(*delegate_))
            quit = true;
    });
    // A QPointer, because the guide may be deleted when it closes; the check after the quit
    // accepts either a deleted or a hidden guide.
    const QPointer<QWidget> guide = TQCAppUserGuideWindow::showGuide();
    QApplication::setActiveWindow(guide);
    ASSERT_TRUE(pumpUntil([&] { return guide->isActiveWindow(); }));
    // Ctrl+Alt+W is the Close All key sent to the active guide window.
    QTest::keyClick(guide, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(pumpUntil([&] { return quit; }, 10s));
    EXPECT_TRUE(!guide || !guide->isVisible());
    EXPECT_FALSE(delegate_->window()->isVisible());
    EXPECT_TRUE(appController_->appQuitInProgress());
}

} // namespace
