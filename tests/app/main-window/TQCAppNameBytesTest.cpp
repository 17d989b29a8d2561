// Names that are not UTF-8 (a Latin-1 file and folder) on every route a source takes into a batch:
// dropped from the file manager on the main window and on a progress window, pasted, opened with
// Sonvale from the desktop (the command line), imported from the music library; and a Latin-1
// destination folder. The real engine converts them; the results keep the bytes of the names, and
// their rows open and reveal the files they name.

#include "app/controls/TQControlPathPicker.h"
#include "app/controls/TQNSTextFieldLink.h"
#include "app/main-window/TQCAppMainWindowPanelDstDir.h"
#include "app/progress-window/TQCAppProgressWindowBackground.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "app/progress-window/TQCAppProgressWindowTableCellViewStatus.h"
#include "app/progress-window/TQCAppProgressWindowTableDataRecord.h"
#include "app/progress-window/TQCAppProgressWindowTableView.h"
#include "platform/tqkit-ui/TQKitAppMain.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"
#include "platform/tqkit/TQKitSettingsStore.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/ProgressWindowTestSupport.h"
#include "tests/app/support/RhythmboxLibraryWriter.h"
#include "tests/app/support/Sources.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace sonvale::test;

namespace {

namespace fs = std::filesystem;

const QByteArray kLatin1File = "Caf\xe9 Noir.wav";
const QByteArray kLatin1Folder = "Chanson\xe9";

enum class Route { DropOnMainWindow, DropOnProgressWindow, Paste, OpenWith };

class TQCAppNameBytesTest : public MainWindowFixture, public ::testing::WithParamInterface<Route> {
protected:
    QByteArray homeBytes(const QByteArray& relative) const
    {
        return QByteArray::fromStdString(home_.path().string()) + '/' + relative;
    }
    // The Latin-1 file, and the Latin-1 folder holding one file of a UTF-8 name.
    void writeSources()
    {
        writeWav(homeBytes(kLatin1File).toStdString(), 0.1);
        fs::create_directory(homeBytes(kLatin1Folder).toStdString());
        writeWav(homeBytes(kLatin1Folder + "/piste.wav").toStdString(), 0.1);
    }
    // What a file manager puts on a drag or the clipboard: file URLs with the bytes percent-encoded.
    std::unique_ptr<QMimeData> fileManagerData() const
    {
        auto data = std::make_unique<QMimeData>();
        QByteArray list;
        for (const QByteArray& name : {kLatin1File, kLatin1Folder})
            list += "file://" + homeBytes(name).toPercentEncoding("/") + "\r\n";
        data->setData(u"text/uri-list"_s, list);
        return data;
    }
    bool dropOn(QWidget* panel, const QMimeData* data)
    {
        QWindow* window = panel->window()->windowHandle();
        const QPoint where = panel->mapTo(panel->window(), panel->rect().center());
        QDragEnterEvent enter(where, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDropEvent drop(where, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }
    // Makes the settings be read from their file again, as at a launch: the store is kept per
    // settings folder, so pointing at another folder and back gives a fresh one.
    void reopenSettingsFile()
    {
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        const TempDir elsewhere;
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(elsewhere.path().string()));
        TQKitSettingsStore::shared();
        qputenv("XDG_CONFIG_HOME", config);
    }
    TQCAppProgressWindowController* finishedBatch(int count)
    {
        if (!waitForBatches(count))
            return nullptr;
        TQCAppProgressWindowController* batch = controller_->progressWindowControllers().at(count - 1);
        return pumpUntil([&] { return batch->progressIndicator()->isHidden(); }, 2min) ? batch : nullptr;
    }

    // Every row of `batch` converted its source; its result keeps the bytes of the source's name,
    // and the row's links and Open reach the result and the source by their bytes.
    void expectRowsReachTheirFiles(TQCAppProgressWindowController* batch, const QList<QByteArray>& sources)
    {
        expectRowsReachTheirFiles(batch, sources, defaultFolder().toUtf8());
    }
    void expectRowsReachTheirFiles(TQCAppProgressWindowController* batch, const QList<QByteArray>& sources,
                                   const QByteArray& destination)
    {
        ASSERT_NE(batch, nullptr);
        EXPECT_TRUE(batch->statusTop()->text().startsWith(u"Converted %1 of %1 file"_s.arg(sources.size())))
            << batch->statusTop()->text().toStdString();
        TQCAppProgressWindowTableView* table = batch->tableView();
        ASSERT_EQ(table->rowCount(), sources.size());
        QStringList reveals;
        TQKitSetRevealRecorder([&reveals](const QStringList& paths) { reveals += paths; });
        // A player of the results, which Open hands them to through the desktop's opener.
        const fs::path applications = home_.path() / ".local/share/applications";
        fs::create_directories(applications);
        std::ofstream(applications / "player.desktop")
            << "[Desktop Entry]\nType=Application\nName=Player\nExec=true %U\nMimeType=audio/mp4;audio/mpeg;\n";
        OpenedUrls opened;
        QList<QByteArray> rowSources;
        for (int row = 0; row < table->rowCount(); ++row) {
            auto* status = qobject_cast<TQCAppProgressWindowTableCellViewStatus*>(table->cellView(row, 1));
            ASSERT_NE(status, nullptr);
            const QList<QUrl> results = status->URLs();
            ASSERT_EQ(results.size(), 1) << row;
            const QByteArray result = TQKitPathBytes(TQKitUrlText(results.first()));
            const QByteArray source = TQKitPathBytes(status->objectValue()->filePath());
            rowSources.append(source);
            EXPECT_TRUE(result.startsWith(destination + '/')) << result.toStdString();
            EXPECT_EQ(fs::path(result.toStdString()).stem(), fs::path(source.toStdString()).stem());
            EXPECT_TRUE(fs::is_regular_file(result.toStdString())) << result.toStdString();

            reveals.clear();
            opened.requests.clear();
            status->openResult();
            status->hyperlinkPressed();
            table->cellView(row, 0)->hyperlinkPressed();
            ASSERT_EQ(opened.requests.size(), 1);
            EXPECT_EQ(opened.requests.first().toEncoded(), "file://" + result.toPercentEncoding("/"));
            ASSERT_EQ(reveals.size(), 2);
            EXPECT_EQ(TQKitPathBytes(reveals[0]), result);
            EXPECT_EQ(TQKitPathBytes(reveals[1]), source);
        }
        TQKitSetRevealRecorder({});
        std::sort(rowSources.begin(), rowSources.end());
        QList<QByteArray> expected = sources;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rowSources, expected);
        EXPECT_TRUE(scriptedResponder().titles().isEmpty()) << scriptedResponder().titles().join(u", "_s).toStdString();
    }
};

TEST_P(TQCAppNameBytesTest, ALatin1FileAndFolderConvertAndTheirRowsReachTheResults)
{
    load();
    writeSources();
    const std::unique_ptr<QMimeData> data = fileManagerData();
    int batches = 1;
    switch (GetParam()) {
    case Route::DropOnMainWindow:
        ASSERT_TRUE(dropOnSourcePanel(data.get()));
        break;
    case Route::DropOnProgressWindow: {
        controller_->startConversionWithFiles(sourcesOf({makeWav(u"first.wav"_s)}));
        TQCAppProgressWindowController* first = finishedBatch(1);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(dropOn(first->srcFilesPanel(), data.get()));
        batches = 2;
        break;
    }
    case Route::Paste: {
        auto* copy = new QMimeData;
        copy->setData(u"text/uri-list"_s, data->data(u"text/uri-list"_s));
        QApplication::clipboard()->setMimeData(copy);
        controller_->paste(nullptr);
        break;
    }
    case Route::OpenWith: {
        // The desktop's opener gives a path or a file URL, as bytes, to a launch that hands them on.
        const QByteArray workingFolder = QByteArray::fromStdString(home_.path().string());
        const QStringList arguments{TQKitArgumentText(kLatin1File, workingFolder),
                                    TQKitArgumentText("file://" + homeBytes(kLatin1Folder).toPercentEncoding("/"),
                                                      workingFolder)};
        controller_->startConversionWithFilesAccumulate(
            TQKitOpenRequestFromArguments(arguments, QDir(QString::fromStdString(home_.path().string()))));
        break;
    }
    }
    expectRowsReachTheirFiles(finishedBatch(batches), {homeBytes(kLatin1File), homeBytes(kLatin1Folder + "/piste.wav")});
}

INSTANTIATE_TEST_SUITE_P(Routes, TQCAppNameBytesTest,
                         ::testing::Values(Route::DropOnMainWindow, Route::DropOnProgressWindow, Route::Paste,
                                           Route::OpenWith),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             switch (info.param) {
                             case Route::DropOnMainWindow: return "DropOnMainWindow";
                             case Route::DropOnProgressWindow: return "DropOnProgressWindow";
                             case Route::Paste: return "Paste";
                             case Route::OpenWith: return "OpenWith";
                             }
                             return "";
                         });

// A Latin-1 folder dropped on the destination panel becomes the destination: the results land in it
// under their own names, their rows and the destination button reach them there, and the choice
// outlives a restart.
TEST_F(TQCAppNameBytesTest, ALatin1DestinationFolderDroppedOnTheMainWindowTakesTheResults)
{
    load();
    writeSources();
    const QByteArray destination = homeBytes("Sortie\xe9");
    fs::create_directory(destination.toStdString());
    QMimeData drag;
    drag.setData(u"text/uri-list"_s, "file://" + destination.toPercentEncoding("/") + "\r\n");
    ASSERT_TRUE(dropOn(window_->dstDirPanel(), &drag));
    EXPECT_EQ(TQKitPathBytes(controller_->destinationFolder()->path()), destination);
    {
        OpenedUrls opened;
        window_->destinationFolderButton()->click();
        ASSERT_EQ(opened.requests.size(), 1);
        EXPECT_EQ(opened.requests.first().toEncoded(), "file://" + destination.toPercentEncoding("/"));
    }

    controller_->startConversionWithFiles(sourcesOf({TQKitPathText(homeBytes(kLatin1File)), makeWav(u"tr\u00e8s.wav"_s)}));
    expectRowsReachTheirFiles(finishedBatch(1), {homeBytes(kLatin1File), homeBytes("tr\xc3\xa8s.wav")}, destination);

    // The next launch reads the settings file afresh.
    reopenSettingsFile();
    TQControlPathPicker picker;
    picker.reload();
    EXPECT_EQ(TQKitPathBytes(picker.path()), destination);
}

// The library's Latin-1 track is listed with the others and converts with them.
TEST_F(TQCAppNameBytesTest, ALatin1TrackOfTheMusicLibraryIsImported)
{
    load();
    writeSources();
    const QStringList utf8 = {makeWav(u"one.wav"_s), makeWav(u"two.wav"_s), makeWav(u"tr\u00e8s.wav"_s)};
    const QString latin1 = TQKitPathText(homeBytes(kLatin1File));
    writeRhythmboxLibrary({{utf8[0], {}}, {utf8[1], {}}, {utf8[2], {}}, {latin1, {}}},
                          {{u"Evening"_s, {utf8[0], latin1, utf8[1], utf8[2]}}});
    controller_->importFromMusicAndStartConversionWithWindow(window_.get());
    auto* sheet = window_->findChild<QDialog*>(u"musicPlaylistSheet"_s);
    ASSERT_NE(sheet, nullptr);
    auto* playlists = sheet->findChild<QListWidget*>(u"playlists"_s);
    ASSERT_TRUE(pumpUntil([&] { return playlists->count() > 0; })); // read on a worker
    auto* count = sheet->findChild<QLabel*>(u"trackCount"_s);
    EXPECT_TRUE(pumpUntil([&] { return count->text() == u"4 tracks"_s; })) << count->text().toStdString();
    sheet->accept();

    QList<QByteArray> sources{homeBytes(kLatin1File)};
    for (const QString& path : utf8)
        sources.append(path.toUtf8());
    expectRowsReachTheirFiles(finishedBatch(1), sources);
}

} // namespace
