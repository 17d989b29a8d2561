// Import from Music on the real conversion engine: a playlist of a Rhythmbox library is converted
// and the results carry the library's tags, read back with TagLib; so do tracks dropped from the
// library.

#include "app/controls/TQNSTextFieldLink.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "platform/tqkit-ui/TQKitMusicPlaylistSheet.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/RhythmboxLibraryWriter.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>

#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/tag.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace sonvale::test;

namespace {

class TQCAppMusicImportConversionTest : public MainWindowFixture {
protected:
    // A library whose playlist "Evening" holds one track with tags that its file does not carry.
    void writeLibrary()
    {
        QDir().mkpath(homePath(u"Library"_s));
        const QString song = makeWav(u"Library/track07.wav"_s);
        writeRhythmboxLibrary({{song,
                                {{u"title"_s, u"Morning Tide"_s},
                                 {u"artist"_s, u"Nora Vale"_s},
                                 {u"album"_s, u"Northern Lights"_s},
                                 {u"track-number"_s, u"3"_s},
                                 {u"date"_s, u"729920"_s}}}}, // 15 June 1999
                              {{u"Evening"_s, {song}}});
    }

    // The one batch converts its one track; its result carries the library's tags.
    void expectConvertedWithLibraryTags()
    {
        ASSERT_TRUE(waitForBatches(1));
        TQCAppProgressWindowController* batch = controller_->progressWindowControllers().first();
        ASSERT_TRUE(pumpUntil([&] { return batch->progressIndicator()->isHidden(); }, 2min));
        EXPECT_TRUE(batch->statusTop()->text().startsWith(u"Converted 1 of 1 file"_s))
            << batch->statusTop()->text().toStdString();

        QStringList results;
        for (QDirIterator it(defaultFolder(), {u"*.m4a"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            results.append(it.next());
        ASSERT_EQ(results.size(), 1);
        const std::string file = results.first().toStdString();
        TagLib::MP4::File mp4(file.c_str());
        ASSERT_TRUE(mp4.isValid());
        EXPECT_EQ(mp4.tag()->title().to8Bit(true), "Morning Tide");
        EXPECT_EQ(mp4.tag()->artist().to8Bit(true), "Nora Vale");
        EXPECT_EQ(mp4.tag()->album().to8Bit(true), "Northern Lights");
        EXPECT_EQ(mp4.tag()->track(), 3u);
        EXPECT_EQ(mp4.tag()->year(), 1999u);
    }
};

TEST_F(TQCAppMusicImportConversionTest, APlaylistConvertsWithTheLibrarysTags)
{
    load();
    writeLibrary();
    controller_->importFromMusicAndStartConversionWithWindow(window_.get());
    auto* sheet = window_->findChild<QDialog*>(u"musicPlaylistSheet"_s);
    ASSERT_NE(sheet, nullptr);
    auto* playlists = sheet->findChild<QListWidget*>(u"playlists"_s);
    ASSERT_TRUE(pumpUntil([&] { return playlists->count() > 0; })); // read on a worker
    playlists->setCurrentRow(0);
    sheet->accept();
    expectConvertedWithLibraryTags();
}

TEST_F(TQCAppMusicImportConversionTest, DroppedTracksConvertWithTheLibrarysTags)
{
    load();
    writeLibrary();
    std::unique_ptr<QMimeData> drag(TQKitMusicMakePasteboard(TQKitMusicImportPlaylist(u"Evening"_s)));
    ASSERT_TRUE(dropOnSourcePanel(drag.get()));
    expectConvertedWithLibraryTags();
}

} // namespace
