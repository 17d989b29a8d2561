// Import from Music on the main window: the playlist sheet over a Rhythmbox library written by the
// test, dragged tracks, and no Music control at all without a library.

#include "app/progress-window/TQCAppProgressWindowController.h"
#include "platform/tqkit-ui/TQKitMusicPlaylistSheet.h"
#include "platform/tqkit/TQKitMusicLibrary.h"
#include "platform/tqkit/TQKitProgressTracker.h"
#include "platform/tqkit/TQTaskInfoRecord.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/RhythmboxLibraryWriter.h"
#include "tests/app/support/Sources.h"
#include "tests/app/support/TQKitEngineStandIn.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace sonvale::test;

namespace {

class TQCAppMusicImportTest : public MainWindowFixture {
protected:
    // Clears the engine's started lists and items before each test, so checks on startedLists()
    // only see this test's batches.
    TQCAppMusicImportTest() { engine::reset(); }

    // A library with the playlist "Road Trip" of two tracks and one whose file is gone, an empty
    // playlist, and an automatic one (a query, not a list of tracks).
    void writeLibrary()
    {
        // one.wav and two.wav are real files. gone.wav is only a path that homePath builds and
        // nothing writes, so the library names a track with no file behind it. "Road Trip" lists
        // the tracks in the order two, one, gone, and later checks expect two then one.
        one_ = makeWav(u"one.wav"_s);
        two_ = makeWav(u"two.wav"_s);
        const QString gone = homePath(u"gone.wav"_s);
        writeRhythmboxLibrary({{one_, {{u"title"_s, u"One"_s}}}, {two_, {{u"title"_s, u"Two"_s}}}, {gone, {}}},
                              {{u"Empty"_s, {}},
                               {u"My Top Rated"_s, {}, u"automatic"_s},
                               {u"Road Trip"_s, {two_, one_, gone}}});
    }
    // The location the library records for `path`. The tests use it as the track id that the
    // pasteboard and the search dictionary are expected to carry.
    QString id(const QString& path) const { return rhythmboxLocation(path); }
    // Collects the menu items whose text, with its mnemonic ampersand removed, begins with "Import
    // from". The text is copied into a QString first because remove() changes its string in place.
    QList<QAction*> importItems() const
    {
        QList<QAction*> items;
        for (QAction* item : window_->menuItems())
            if (QString(item->text()).remove(u'&').startsWith(u"Import from"_s))
                items.append(item);
        return items;
    }
    // Found by object name. It is null while no sheet is open, which the tests check before using
    // it.
    QDialog* sheet() const { return window_->findChild<QDialog*>(u"musicPlaylistSheet"_s); }

    QString one_, two_;
};

TEST_F(TQCAppMusicImportTest, ThePlaylistSheetStartsABatchOfItsTracksWithTheirIds)
{
    load();
    writeLibrary();
    controller_->importFromMusicAndStartConversionWithWindow(window_.get());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->findChild<QWidget*>(u"importFromMusicView"_s));
    auto* playlists = sheet()->findChild<QListWidget*>(u"playlists"_s);
    ASSERT_TRUE(pumpUntil([&] { return playlists->count() > 0; })); // read on a worker
    // Only two rows appear for the three playlists the library holds, and the automatic one is not
    // among them. Row 0 is "Empty" and row 1 is "Road Trip", which is why the next test selects
    // row 0 and this one selects row 1.
    ASSERT_EQ(playlists->count(), 2);
    playlists->setCurrentRow(1);
    sheet()->accept();

    ASSERT_TRUE(waitForBatches(1));
    TQCAppProgressWindowController* batch = controller_->progressWindowControllers().first();
    // The sources keep the playlist's order, two then one. The track whose file is gone is left
    // out.
    EXPECT_EQ(TQKitSourceTexts(batch->srcPaths()), (QStringList{two_, one_}));
    // Each source path is mapped to its library id, keyed by path, so the comparison does not
    // depend on order.
    EXPECT_EQ(batch->tunesTrackSearchDict(), (QVariantMap{{one_, id(one_)}, {two_, id(two_)}}));
    TQTaskInfoRecord record;
    TQKitConversionListGetTaskInfo(batch->list(), &record);
    // The list's task info carries the playlist's name as its second name.
    EXPECT_EQ(record.secondName, "Road Trip");
}

TEST_F(TQCAppMusicImportTest, CancellingOrAnEmptyPlaylistStartsNothing)
{
    load();
    writeLibrary();
    controller_->importFromMusicAndStartConversionWithWindow(window_.get());
    sheet()->reject();
    // The answered sheet is let go first. Otherwise sheet() could find the rejected one instead of
    // the sheet the second call opens.
    pumpEvents(); // the answered sheet goes
    controller_->importFromMusicAndStartConversionWithWindow(window_.get());
    auto* playlists = sheet()->findChild<QListWidget*>(u"playlists"_s);
    ASSERT_TRUE(pumpUntil([&] { return playlists->count() > 0; }));
    // Row 0 is the empty playlist, so accepting it must start no batch, just as cancelling did.
    playlists->setCurrentRow(0);
    sheet()->accept();
    settle();
    EXPECT_TRUE(controller_->progressWindowControllers().isEmpty());
}

// A library the reader refuses does not leave the sheet silently empty: it says why.
TEST_F(TQCAppMusicImportTest, TheSheetSaysWhyALibraryCannotBeRead)
{
    load();
    writeLibrary();
    // The library file is overwritten with a document that declares an entity of its own. The
    // reader refuses such a document, and the reason is expected in the sheet's "trackCount"
    // label.
    QFile database(QString::fromStdString(TQKitMusicLibraryPath().string()));
    ASSERT_TRUE(database.open(QIODevice::WriteOnly | QIODevice::Truncate));
    database.write("<?xml version=\"1.0\"?><!DOCTYPE rhythmdb [<!ENTITY a \"a\">]><rhythmdb>&a;</rhythmdb>");
    database.close();
    controller_->importFromMusicAndStartConversionWithWindow(window_.get());
    ASSERT_NE(sheet(), nullptr);
    auto* why = sheet()->findChild<QLabel*>(u"trackCount"_s);
    ASSERT_TRUE(pumpUntil([&] { return why->text().contains(u"cannot be read"_s); })) << why->text().toStdString();
    EXPECT_TRUE(why->text().contains(u"declares entities of its own"_s)) << why->text().toStdString();
    // A refused library lists no playlists at all.
    EXPECT_EQ(sheet()->findChild<QListWidget*>(u"playlists"_s)->count(), 0);
}

TEST_F(TQCAppMusicImportTest, DroppedTracksAreFoundInTheLibraryByTheWorker)
{
    load();
    writeLibrary();
    // The drag data is built from the library while it is intact. The drop then hands only the
    // playlist name and track ids to the main window.
    std::unique_ptr<QMimeData> drag(TQKitMusicMakePasteboard(TQKitMusicImportPlaylist(u"Road Trip"_s)));
    ASSERT_TRUE(dropOnSourcePanel(drag.get()));

    ASSERT_TRUE(waitForBatches(1));
    TQCAppProgressWindowController* batch = controller_->progressWindowControllers().first();
    // The pasteboard dictionary holds the playlist name and the ids of two and one in playlist
    // order. The track whose file is gone has no id in it.
    EXPECT_EQ(batch->tunesPasteboardDict(),
              (QVariantMap{{u"playlist"_s, u"Road Trip"_s}, {u"tracks"_s, QStringList{id(two_), id(one_)}}}));
    // The ids are turned into files on a worker, so the search dictionary and the items are
    // checked only once the engine has started the list.
    ASSERT_TRUE(pumpUntil([&] { return engine::startedLists().size() == 1; }));
    EXPECT_EQ(batch->tunesTrackSearchDict(), (QVariantMap{{one_, id(one_)}, {two_, id(two_)}}));
    std::vector<std::string> sources;
    for (TQKitConversionListItem* item : engine::items(batch->list())) {
        std::string path;
        // The function fills `path` and its return value is what is collected. The order of the
        // items must match the playlist.
        sources.push_back(TQKitConversionListItemPath(item, path));
    }
    EXPECT_EQ(sources, (std::vector<std::string>{two_.toStdString(), one_.toStdString()}));
    TQTaskInfoRecord record;
    TQKitConversionListGetTaskInfo(batch->list(), &record);
    EXPECT_EQ(record.secondName, "Road Trip");
    // A successful drop raises no alert.
    EXPECT_TRUE(scriptedResponder().titles().isEmpty());
}

TEST_F(TQCAppMusicImportTest, DroppedTracksResolveInTheirOrderWithoutUnknownOrMissingOnesUntilStopped)
{
    // There is no load() here: the resolver is called directly, without a window.
    writeLibrary();
    // The dropped ids, in order: two, a track whose file is gone, a path the library does not
    // know, one, and two a second time.
    const QVariantMap dropped{{u"playlist"_s, u"Road Trip"_s},
                              {u"tracks"_s, QStringList{id(two_), id(homePath(u"gone.wav"_s)),
                                                        id(homePath(u"unknown.wav"_s)), id(one_), id(two_)}}};
    TQKitProgressTracker tracker;
    QVariantMap found;
    // The missing and unknown tracks are skipped and the repeated two is kept once, so the result
    // is two then one in their first order.
    EXPECT_EQ(TQKitSourceTexts(TQKitMusicResolveTracks(tracker, dropped, found)), (QStringList{two_, one_}));
    EXPECT_EQ(found, (QVariantMap{{one_, id(one_)}, {two_, id(two_)}}));
    // The tracker reaches 1.0 once every id has been handled.
    EXPECT_EQ(tracker.progress(), 1.0);
    // After Stop() the same input resolves to nothing, and `found` ends empty even though the
    // first call left two entries in it.
    tracker.Stop();
    EXPECT_TRUE(TQKitMusicResolveTracks(tracker, dropped, found).isEmpty());
    EXPECT_TRUE(found.isEmpty());
}

TEST_F(TQCAppMusicImportTest, DroppedTracksWithoutTheirFilesSayNothingWasFoundAndClose)
{
    load();
    writeLibrary();
    std::unique_ptr<QMimeData> drag(TQKitMusicMakePasteboard(TQKitMusicImportPlaylist(u"Road Trip"_s)));
    // The files are removed after the drag data is made but before the drop, so the library still
    // names the tracks while none of them can be converted.
    QFile::remove(one_);
    QFile::remove(two_);
    ASSERT_TRUE(dropOnSourcePanel(drag.get()));

    // Exactly one alert says nothing was found. The batch that was opened then closes, and no list
    // ever reaches the engine.
    ASSERT_TRUE(pumpUntil([&] { return scriptedResponder().requests().size() == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return controller_->progressWindowControllers().isEmpty(); }));
    EXPECT_TRUE(engine::startedLists().empty());
}

TEST_F(TQCAppMusicImportTest, WithoutALibraryDroppedTracksConvertAsPlainFiles)
{
    load();
    writeLibrary();
    std::unique_ptr<QMimeData> drag(TQKitMusicMakePasteboard(TQKitMusicImportPlaylist(u"Road Trip"_s)));
    // The library goes after the drag is built. The drop then falls back to the file paths it
    // carries, with no alert and no library data on the batch.
    std::filesystem::remove(TQKitMusicLibraryPath());
    ASSERT_TRUE(dropOnSourcePanel(drag.get()));

    ASSERT_TRUE(waitForBatches(1));
    EXPECT_TRUE(scriptedResponder().titles().isEmpty());
    TQCAppProgressWindowController* batch = controller_->progressWindowControllers().first();
    EXPECT_EQ(TQKitSourceTexts(batch->srcPaths()), (QStringList{two_, one_}));
    EXPECT_TRUE(batch->tunesPasteboardDict().isEmpty());
    EXPECT_TRUE(batch->tunesTrackSearchDict().isEmpty());
}

// Without a library no control names one; with Rhythmbox's, they name the player.
TEST_F(TQCAppMusicImportTest, WithoutALibraryNoMusicControlShows)
{
    load();
    EXPECT_FALSE(window_->browseButton()->isVisibleTo(window_.get()));
    // There are two import items, one in the menu bar and one on the Settings button. Both are
    // checked, not just the first found.
    ASSERT_EQ(importItems().size(), 2); // the menu bar's and the Settings button's
    for (const QAction* item : importItems())
        EXPECT_FALSE(item->isVisible()) << item->text().toStdString();
}

TEST_F(TQCAppMusicImportTest, WithALibraryTheMusicControlsNameThePlayer)
{
    // The library is written before load(), unlike the other tests, because this test checks what
    // the window shows as it comes up.
    writeLibrary();
    load();
    EXPECT_TRUE(window_->browseButton()->isVisibleTo(window_.get()));
    EXPECT_EQ(window_->browseButton()->text(), u"&Import from Rhythmbox..."_s);
    ASSERT_EQ(importItems().size(), 2);
    for (const QAction* item : importItems()) {
        EXPECT_TRUE(item->isVisible());
        EXPECT_EQ(item->text(), u"&Import from Rhythmbox..."_s);
    }
}

} // namespace
