// The General and Tags pages on the real conversion engine: what the pages save is what the next
// batch does with names, folders, playlists, companions, sources, tags and artwork.

#include "app/controls/TQNSTextFieldLink.h"
#include "app/pattern-editor/TQTagLibTextComposePopUpButton.h"
#include "app/preferences/TQCAppPreferencesPanelGeneralV2.h"
#include "app/preferences/TQCAppPreferencesPanelGeneralV2PlaylistSettingsView.h"
#include "app/preferences/TQCAppPreferencesPanelTags.h"
#include "app/preferences/TQPreferencesDialogController.h"
#include "app/preferences/TQPreferencesDialogEntryPoints.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "platform/tqkit/TQGeneralSettingsRecord.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/Sources.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/support/InProcessItemRunner.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLineEdit>

#include <taglib/mp4file.h>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace sonvale::test {
namespace {

// A 1000 x 1000 PNG cover: big enough to be limited.
std::vector<char> pngCover()
{
    // The image is encoded to PNG in memory through a QBuffer, and the bytes are returned as a
    // char vector, the picture form the engine's tag set takes.
    QImage image(1000, 1000, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// An MP3 with title, artist, album, track "3/12", a cover and the date given, as a tagger leaves it.
void writeTaggedMp3(const QString& path, const std::string& artist = "Nora Vale", const std::string& date = {})
{
    // A temporary WAV beside the target is converted to MP3 by the in-process engine runner with
    // replacement tags, then deleted so it never shows up among the test's sources.
    const std::string wav = path.toStdString() + ".wav";
    writeToneWav(wav, {.frequency = 440.0, .seconds = 0.4});
    engine::ItemJob job{.sourcePath = wav, .outputPath = path.toStdString(),
                        .settings = {engine::OutputFormat::Mp3, engine::Mp3Options{}}};
    // The tag set pairs the text fields with one picture and its MIME type.
    job.replacementTags = engine::TagSet{
        {{"TITLE", "Largo"}, {"ARTIST", artist}, {"ALBUM", "Paper Boats"}, {"TRACKNUMBER", "3/12"}},
        {pngCover(), "image/png"}};
    // DATE is added only when a date is given, so the default MP3 has no date tag at all.
    if (!date.empty())
        job.replacementTags->fields.emplace_back("DATE", date);
    // An ASSERT in a void helper returns only from the helper. The calling test goes on, and its
    // later checks then fail on the missing file.
    ASSERT_TRUE(engine::InProcessItemRunner().run(job, std::atomic<bool>(false), nullptr).status.isOk());
    std::filesystem::remove(wav);
}

// Fields read back from a converted M4A. Empty strings, zero numbers and a null image mean the
// item was absent.
struct M4aTags {
    std::string title, artist, album;
    int track = 0, tracks = 0;
    QImage cover;
    QByteArray coverFormat; // "png" or "jpeg"
};

// An invalid or tagless file returns the default-constructed tags. A stripped or missing result
// therefore reads as empty rather than failing here.
M4aTags readM4a(const QString& path)
{
    M4aTags tags;
    TagLib::MP4::File file(path.toUtf8().constData());
    if (!file.isValid() || !file.tag())
        return tags;
    const TagLib::MP4::Tag* tag = file.tag();
    tags.title = tag->title().to8Bit(true);
    tags.artist = tag->artist().to8Bit(true);
    tags.album = tag->album().to8Bit(true);
    // "trkn" holds track and total as an int pair, so the source's "3/12" reads back as 3 and 12.
    if (tag->contains("trkn")) {
        const auto pair = tag->item("trkn").toIntPair();
        tags.track = pair.first;
        tags.tracks = pair.second;
    }
    // Only the first cover is examined. Any format other than PNG is reported as "jpeg".
    if (tag->contains("covr")) {
        const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
        if (!covers.isEmpty()) {
            const TagLib::ByteVector data = covers.front().data();
            const QByteArray bytes(data.data(), qsizetype(data.size()));
            tags.cover.loadFromData(bytes);
            tags.coverFormat = covers.front().format() == TagLib::MP4::CoverArt::PNG ? "png" : "jpeg";
        }
    }
    return tags;
}

// Every file under `folder`, relative to it, sorted.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    // Hidden files are included and subdirectories are walked, so stray output anywhere below the
    // folder is caught.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // Sorting makes the list comparable with the expected literals, whatever order the iterator
    // visits files in.
    files.sort();
    return files;
}

class TQCAppPreferencesGeneralTagsConversionTest : public MainWindowFixture {
protected:
    // Closes the dialog even when an ASSERT ends the test while a page is open.
    ~TQCAppPreferencesGeneralTagsConversionTest() override { TQPreferencesDialogClose(); }

    // Shows the page by label, with an optional sub-page, and casts the selected view controller.
    // qobject_cast yields null on a type mismatch, which is why callers ASSERT the result.
    template <typename Page>
    Page* openPage(const QString& label, const QString& subPage = {})
    {
        TQPreferencesDialogShowPageWithLabel(label, subPage);
        return qobject_cast<Page*>(TQPreferencesDialogController::findViewController()->selectedViewController());
    }

    // Converts `sources` in a new batch and waits until it has finished.
    void convert(const QStringList& sources)
    {
        // The batch count is taken first, so the new batch is the one that brings the count to
        // before + 1, and it is read with last().
        const qsizetype before = controller_->progressWindowControllers().size();
        controller_->startConversionWithFiles(sourcesOf(sources));
        ASSERT_TRUE(waitForBatches(int(before) + 1));
        TQCAppProgressWindowController* batch = controller_->progressWindowControllers().last();
        // If "Finished" does not appear within two minutes, the status text it stopped at is
        // printed.
        ASSERT_TRUE(pumpUntil([&] { return batch->statusBottom()->text() == u"Finished"_s; }, 2min))
            << batch->statusBottom()->text().toStdString();
    }
};

// With no page touched, the defaults keep every tag and the cover's 1000-pixel PNG unchanged.
TEST_F(TQCAppPreferencesGeneralTagsConversionTest, AFreshSettingsFolderCarriesTagsAndCoverFromMp3ToM4a)
{
    const QString mp3 = homePath(u"largo.mp3"_s);
    writeTaggedMp3(mp3);
    load();
    convert({mp3});

    ASSERT_EQ(filesUnder(defaultFolder()), QStringList{u"largo.m4a"_s});
    const M4aTags tags = readM4a(QDir(defaultFolder()).filePath(u"largo.m4a"_s));
    EXPECT_EQ(tags.title, "Largo");
    EXPECT_EQ(tags.artist, "Nora Vale");
    EXPECT_EQ(tags.album, "Paper Boats");
    EXPECT_EQ(tags.track, 3);
    EXPECT_EQ(tags.tracks, 12);
    EXPECT_EQ(tags.cover.size(), QSize(1000, 1000));
    EXPECT_EQ(tags.coverFormat, "png");
}

TEST_F(TQCAppPreferencesGeneralTagsConversionTest, TheTagsPageConvertsAndLimitsArtworkOrStripsEverything)
{
    const QString mp3 = homePath(u"largo.mp3"_s);
    writeTaggedMp3(mp3);
    load();
    auto* tags = openPage<TQCAppPreferencesPanelTags>(u"Tags"_s);
    ASSERT_NE(tags, nullptr);
    // setCurrentIndex does not emit activated, which Qt sends only on user choice. The signal is
    // emitted by hand so the page stores the choice.
    tags->artworkFormat()->click();
    tags->artworkFormatPopup()->setCurrentIndex(0); // JPEG
    Q_EMIT tags->artworkFormatPopup()->activated(0);
    tags->artworkSize()->click();
    // findText returns −1 if no "300" item exists. That would select nothing, and the 300 × 300
    // check below would fail.
    const int index = tags->artworkSizePopup()->findText(u"300"_s);
    tags->artworkSizePopup()->setCurrentIndex(index);
    Q_EMIT tags->artworkSizePopup()->activated(index);
    TQPreferencesDialogClose();
    convert({mp3});
    const M4aTags converted = readM4a(QDir(defaultFolder()).filePath(u"largo.m4a"_s));
    EXPECT_EQ(converted.title, "Largo");
    EXPECT_EQ(converted.coverFormat, "jpeg");
    EXPECT_EQ(converted.cover.size(), QSize(300, 300));

    tags = openPage<TQCAppPreferencesPanelTags>(u"Tags"_s);
    tags->stripTags()->click();
    TQPreferencesDialogClose();
    // The first result is removed so the second run writes a fresh file, and the checks read that
    // run's output.
    QFile::remove(QDir(defaultFolder()).filePath(u"largo.m4a"_s));
    convert({mp3});
    const M4aTags stripped = readM4a(QDir(defaultFolder()).filePath(u"largo.m4a"_s));
    // Stripped tags read back as the defaults of M4aTags: empty title, track 0 and no cover.
    EXPECT_EQ(stripped.title, "");
    EXPECT_EQ(stripped.track, 0);
    EXPECT_TRUE(stripped.cover.isNull());
}

TEST_F(TQCAppPreferencesGeneralTagsConversionTest, PatternsOrganizeAndRenameTheResults)
{
    const QString mp3 = homePath(u"largo.mp3"_s);
    writeTaggedMp3(mp3);
    // Tags that try to climb out of the destination only name folders inside it.
    const QString hostile = homePath(u"Sources/hostile.mp3"_s);
    QDir().mkpath(homePath(u"Sources"_s));
    // An artist of "../../.." feeds path-climbing text into the {{artist}} folder token.
    writeTaggedMp3(hostile, "../../..");
    load();
    auto* general = openPage<TQCAppPreferencesPanelGeneralV2>(u"General"_s, u"destination"_s);
    ASSERT_NE(general, nullptr);
    general->organizeDestinationFolders()->click();
    general->renamedDestinationFiles()->click();
    TQPatternPopUpSetSelected(general->organizeDestinationFoldersPopupButton(), "{{artist}}/{{album}}");
    TQPatternPopUpSetSelected(general->renameDestinationFilesPopupButton(), "{{title}} ({{artist}})");
    general->clickStubWithSaveEditing();
    TQPreferencesDialogClose();
    convert({mp3});
    // Folders come from {{artist}}/{{album}} and the name from "{{title}} ({{artist}})".
    EXPECT_EQ(filesUnder(defaultFolder()), QStringList{u"Nora Vale/Paper Boats/Largo (Nora Vale).m4a"_s});

    QDir(defaultFolder()).removeRecursively();
    // The destination is emptied first, and the whole home is then listed, so a file written
    // outside the destination would still be found.
    convert({hostile});
    const QStringList results = filesUnder(homePath(QString()));
    const QStringList converted = results.filter(u".m4a"_s);
    ASSERT_EQ(converted.size(), 1) << results.join(u", "_s).toStdString();
    EXPECT_TRUE(converted.first().startsWith(u"Music/Sonvale/"_s)) << converted.first().toStdString();
    // No "../" may remain in the result's path relative to the home.
    EXPECT_FALSE(converted.first().contains(u"../"_s));
}

// A folder pattern with the year token names the folder by the year of the source's whole date.
TEST_F(TQCAppPreferencesGeneralTagsConversionTest, TheYearTokenNamesAFolderByTheYearOfTheDate)
{
    const QString mp3 = homePath(u"largo.mp3"_s);
    // The date is a full timestamp, and {{year}} must take only its year, 2019.
    writeTaggedMp3(mp3, "Nora Vale", "2019-05-03T07:00:00Z");
    load();
    auto* general = openPage<TQCAppPreferencesPanelGeneralV2>(u"General"_s, u"destination"_s);
    ASSERT_NE(general, nullptr);
    general->organizeDestinationFolders()->click();
    TQPatternPopUpSetSelected(general->organizeDestinationFoldersPopupButton(), "{{artist}}/{{year}} - {{album}}");
    general->clickStubWithSaveEditing();
    TQPreferencesDialogClose();
    convert({mp3});
    // Renaming is off, so the file keeps the source's base name.
    EXPECT_EQ(filesUnder(defaultFolder()), QStringList{u"Nora Vale/2019 - Paper Boats/largo.m4a"_s});
}

// Organized folders with images and texts copied: a second run that skips existing files places
// nothing anew, and the copies, whose help says where they go, are skipped beside their tracks.
TEST_F(TQCAppPreferencesGeneralTagsConversionTest, OrganizedCopiesAreSkippedBesideTheirTracksOnASecondRun)
{
    const QString album = homePath(u"Album Folder"_s);
    QDir().mkpath(album);
    writeTaggedMp3(album + u"/largo.mp3"_s);
    // An 8 × 8 JPEG beside the track serves as the companion image to be copied.
    QImage(8, 8, QImage::Format_RGB32).save(album + u"/cover.jpg"_s, "JPEG");
    load();
    auto* general = openPage<TQCAppPreferencesPanelGeneralV2>(u"General"_s, u"source"_s);
    ASSERT_NE(general, nullptr);
    general->ccopyImagesAndTexts()->click();
    EXPECT_TRUE(general->ccopyImagesAndTexts()->toolTip().contains(u"beside the converted tracks"_s));
    // Tab 1 holds the destination options, where organizing is switched on.
    general->tabView()->setCurrentIndex(1);
    general->organizeDestinationFolders()->click();
    EXPECT_FALSE(general->organizeDestinationFolders()->toolTip().contains(u"no effect"_s));
    TQPatternPopUpSetSelected(general->organizeDestinationFoldersPopupButton(), "{{artist}}/{{album}}");
    // Overwrite item 1 is Skip, so the second run leaves existing files in place.
    general->overwriteSettingPopupButton()->setCurrentIndex(1); // Skip
    general->clickStubWithSaveEditing();
    TQPreferencesDialogClose();
    // The sorted order puts cover.jpg before largo.m4a.
    const QStringList organized{u"Nora Vale/Paper Boats/cover.jpg"_s, u"Nora Vale/Paper Boats/largo.m4a"_s};
    convert({album});
    EXPECT_EQ(filesUnder(defaultFolder()), organized);

    convert({album});
    EXPECT_EQ(filesUnder(defaultFolder()), organized);
    TQCAppProgressWindowController* second = controller_->progressWindowControllers().last();
    // "Skipped 2 files" counts the track and the copied cover.
    EXPECT_TRUE(second->statusTop()->text().startsWith(u"Skipped 2 files"_s)) << second->statusTop()->text().toStdString();
}

TEST_F(TQCAppPreferencesGeneralTagsConversionTest, ReplicatedFoldersGetTheirCompanionsAndTheSourcesGoToTheBin)
{
    const QString album = homePath(u"Album Folder"_s);
    // The track sits one level down, in "Disc 1", so replication must rebuild that folder, while
    // the companions lie at the album root.
    QDir().mkpath(album + u"/Disc 1"_s);
    writeToneWav((album + u"/Disc 1/one.wav"_s).toStdString(), {.seconds = 0.3});
    QImage(8, 8, QImage::Format_RGB32).save(album + u"/cover.jpg"_s, "JPEG");
    QFile notes(album + u"/notes.txt"_s);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("liner notes\n");
    notes.close();
    load();
    auto* general = openPage<TQCAppPreferencesPanelGeneralV2>(u"General"_s, u"source"_s);
    ASSERT_NE(general, nullptr);
    general->ccopyImagesAndTexts()->click();
    // Tab 1 holds replication and tab 2 the move to the bin. Check boxes store on click, so no
    // save call comes before closing.
    general->tabView()->setCurrentIndex(1);
    general->replicateDirectoryStructure()->click();
    general->tabView()->setCurrentIndex(2);
    general->moveToTrashSourceFiles()->click();
    TQPreferencesDialogClose();
    convert({album});

    // Replication starts at the dropped folder itself, so every path keeps the "Album Folder/"
    // prefix.
    EXPECT_EQ(filesUnder(defaultFolder()), (QStringList{u"Album Folder/Disc 1/one.m4a"_s,
                                                        u"Album Folder/cover.jpg"_s, u"Album Folder/notes.txt"_s}));
    EXPECT_FALSE(QFile::exists(album + u"/Disc 1/one.wav"_s));
    // The source must be gone from the album and present in the Trash under the temporary home.
    EXPECT_TRUE(QFile::exists(homePath(u".local/share/Trash/files/one.wav"_s)));
}

TEST_F(TQCAppPreferencesGeneralTagsConversionTest, EachPlaylistFormatOfThePopoverWritesItsPlaylist)
{
    const QString wav = homePath(u"tone.wav"_s);
    writeToneWav(wav.toStdString(), {.seconds = 0.3});
    load();
    auto* general = openPage<TQCAppPreferencesPanelGeneralV2>(u"General"_s, u"destination"_s);
    ASSERT_NE(general, nullptr);
    // The popover is only checked for the settings view and then closed. The formats below are
    // driven through a separate view.
    general->createPlaylistButton()->click(); // opens the playlist settings at the link
    QWidget* popover = visibleTopLevelWidget(u"popover"_s);
    ASSERT_NE(popover, nullptr);
    EXPECT_NE(popover->findChild<TQCAppPreferencesPanelGeneralV2PlaylistSettingsView*>(), nullptr);
    popover->close();
    TQPreferencesDialogClose();

    // The view is created on its own and owned here. Its commits store the playlist options that
    // the next batch reads.
    std::unique_ptr<TQCAppPreferencesPanelGeneralV2PlaylistSettingsView> view(
        TQCAppPreferencesPanelGeneralV2PlaylistSettingsView::view());
    view->playlistNameField()->setText(u"Evening"_s);
    view->commitEditing();

    // The extensions follow the popup's item order: formats 16, 128, 32, 8 and 64.
    const QString extensions[] = {u"m3u8"_s, u"m3u"_s, u"pls"_s, u"xspf"_s, u"wpl"_s};
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        view->playlistFormatPopupButton()->setCurrentIndex(index);
        // The activated signal is emitted by hand so the view stores the chosen format.
        Q_EMIT view->playlistFormatPopupButton()->activated(index);
        // Emptying the destination each round leaves only this format's playlist to find.
        QDir(defaultFolder()).removeRecursively();
        convert({wav});
        const QString playlist = QDir(defaultFolder()).filePath(u"Evening."_s + extensions[index]);
        ASSERT_TRUE(QFile::exists(playlist)) << filesUnder(defaultFolder()).join(u", "_s).toStdString();
        QFile file(playlist);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Each playlist must name the converted track.
        EXPECT_TRUE(file.readAll().contains("tone.m4a"));
    }

    // A name that climbs out of the destination still names a playlist inside it.
    view->playlistNameField()->setText(u"../../Evening"_s);
    view->commitEditing();
    QDir(defaultFolder()).removeRecursively();
    convert({wav});
    // The whole home is searched, so a playlist written outside the destination would also be
    // counted.
    const QStringList playlists = filesUnder(homePath(QString())).filter(u"Evening"_s);
    ASSERT_EQ(playlists.size(), 1) << playlists.join(u", "_s).toStdString();
    EXPECT_TRUE(playlists.first().startsWith(u"Music/Sonvale/"_s)) << playlists.first().toStdString();
}

} // namespace
} // namespace sonvale::test
