/*
 * Checks what the engine does once a batch's items finish. It covers the result playlist in each
 * type and sort order, merging into an existing playlist, the converted copy of a source playlist,
 * sources and split images moved to the Trash, and tags filled from a lookup service or from file
 * names. Each test sets fields of settings_ on the ConverterFixture, calls convert on source
 * paths, and then inspects the destination, the sources and the fixture home's Trash. Tests that
 * convert twice call releaseList between the runs.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "engine/Batch.h"
#include "engine/ItemConverter.h"
#include "engine/TagReader.h"
#include "engine/lists/SourcePlaylistReader.h"
#include "tests/engine/AudioProbe.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"

namespace sonvale::engine {
namespace {

// What a batch leaves behind once its items are done: the playlist of its results, and its
// converted sources in the Trash.
class BatchEndTest : public ConverterFixture {
protected:
    void SetUp() override
    {
        ConverterFixture::SetUp();
        // Titles and track numbers come from the names: "2 - Alpha" is track 2, "Alpha".
        for (const char* name : {"1 - Bravo.wav", "2 - Alpha.wav", "3 - Charlie.wav"})
            test::writeToneWav(source_ / "album" / name, {.seconds = 0.2});
        // The names make title order (Alpha, Bravo, Charlie) differ from track order (Bravo,
        // Alpha, Charlie), so a playlist shows which key it was sorted by.
        settings_.tagsFromPaths = true;
        settings_.createPlaylist = true;
    }

    // Reads a playlist back with the engine's own reader. Remote entries are listed by URL and
    // local ones by file name only, so the expected lists do not depend on folder layout. A failed
    // read is recorded with the path, and the test goes on.
    std::vector<std::string> playlistFiles(const fs::path& playlist) const
    {
        lists::SourcePlaylist read;
        EXPECT_TRUE(lists::SourcePlaylistReader().readFile(playlist, read).isOk()) << playlist;
        std::vector<std::string> names;
        for (const auto& entry : read.entries)
            names.push_back(entry.state == lists::PlaylistEntry::State::Remote ? entry.url
                                                                                : entry.path.filename().string());
        return names;
    }

    // The Trash follows the freedesktop layout under the fixture's home, so a trashed source is
    // found by its name in files/.
    fs::path trashed(const std::string& name) const { return home_.path() / ".local/share/Trash/files" / name; }
};

TEST_F(BatchEndTest, EveryPlaylistTypeIsWrittenInItsSortOrderAndReadsBack)
{
    struct Case {
        int type;
        const char* extension;
        int sortOrder;
        std::vector<std::string> order;
    };
    // Each row holds a playlist type, an extension, a sort order and the entries expected. 0x100
    // goes with the descending rows: the xspf row, title descending, gives Charlie, Bravo, Alpha.
    const Case cases[] = {
        {16, "m3u8", 2, {"2 - Alpha.mp3", "1 - Bravo.mp3", "3 - Charlie.mp3"}},      // title
        {128, "m3u", 8 | 0x100, {"3 - Charlie.mp3", "2 - Alpha.mp3", "1 - Bravo.mp3"}}, // track number, descending
        {32, "pls", 1, {"1 - Bravo.mp3", "2 - Alpha.mp3", "3 - Charlie.mp3"}},      // order of conversion
        {8, "xspf", 2 | 0x100, {"3 - Charlie.mp3", "1 - Bravo.mp3", "2 - Alpha.mp3"}},
        {64, "wpl", 11, {"1 - Bravo.mp3", "2 - Alpha.mp3", "3 - Charlie.mp3"}},     // file name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        settings_.playlistType = c.type;
        settings_.playlistSortOrder = c.sortOrder;
        settings_.playlistName = std::string("Mix ") + c.extension;
        // A folder for each case keeps one case's playlist from being merged into, or replacing,
        // another's.
        settings_.destinationFolder = destination_ / c.extension;
        convert({(source_ / "album").string()});
        EXPECT_EQ(playlistFiles(fs::path(settings_.destinationFolder) / ("Mix " + std::string(c.extension) + "." + c.extension)),
                  c.order);
        EXPECT_TRUE(list_->batch().finishingProblems().empty());
        releaseList();
    }
}

// Sorted by year, a playlist reads the year of each date as the names' {{year}} does, whatever
// form the date takes.
TEST_F(BatchEndTest, APlaylistSortedByYearReadsEveryFormOfDate)
{
    // By name the files would read compact, day first, iso, slashed. By year (2015, 2017, 2018,
    // 2019) they read as expected below, so the test passes only if every form's year is read.
    const std::pair<const char*, const char*> dated[] = {
        {"compact", "20150503"}, {"iso", "2017-06-01"}, {"slashed", "2018/02"}, {"day first", "03/05/2019"}};
    for (const auto& [name, date] : dated) {
        // The same tone is rewritten and converted to FLAC each time, with only TITLE and DATE
        // differing, so the tags are the only thing that tells the files apart.
        test::writeToneWav(source_ / "tone.wav", {.seconds = 0.2});
        const ItemJob job{.sourcePath = source_ / "tone.wav", .outputPath = source_ / "dated" / (std::string(name) + ".flac"),
                          .settings = {OutputFormat::Flac, FlacOptions{}},
                          .replacementTags = TagSet{{{"TITLE", name}, {"DATE", date}}, {}}};
        fs::create_directories(source_ / "dated");
        ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk()) << name;
    }
    settings_.tagsFromPaths = false;
    settings_.playlistSortOrder = 7; // year
    settings_.playlistName = "By year";
    convert({(source_ / "dated").string()});
    EXPECT_EQ(playlistFiles(destination_ / "By year.m3u8"),
              (std::vector<std::string>{"compact.mp3", "iso.mp3", "slashed.mp3", "day first.mp3"}));
}

TEST_F(BatchEndTest, MergingKeepsTheExistingEntriesFirstAndAnUnnamedPlaylistIsNamedAfterTheSource)
{
    test::writeToneWav(destination_ / "old.mp3", {.seconds = 0.1});
    // The existing playlist already has the name the unnamed playlist gets, the source folder's,
    // and holds a remote entry and a local entry that must stay ahead of the new results.
    writeText(destination_ / "album.m3u8", "http://radio.example/live\nold.mp3\n");
    settings_.mergePlaylist = true;
    convert({(source_ / "album").string()});
    EXPECT_EQ(playlistFiles(destination_ / "album.m3u8"),
              (std::vector<std::string>{"http://radio.example/live", "old.mp3", "1 - Bravo.mp3", "2 - Alpha.mp3",
                                        "3 - Charlie.mp3"}));
    releaseList();

    settings_.mergePlaylist = false;
    settings_.overwritePolicy = 0;
    // The same results are written again, and the old remote and local entries must be gone.
    convert({(source_ / "album").string()});
    EXPECT_EQ(playlistFiles(destination_ / "album.m3u8"),
              (std::vector<std::string>{"1 - Bravo.mp3", "2 - Alpha.mp3", "3 - Charlie.mp3"}))
        << "without merging the playlist is replaced";
}

// With the Skip policy, a second run over a source playlist that gained a track lists what the
// first run converted beside the new track, in the result playlist as in the converted copy of the
// source playlist: a skipped item is listed by the result in its place, with that result's title
// and length. A track the source playlist lists twice is listed twice.
TEST_F(BatchEndTest, ASecondRunThatSkipsItsResultsKeepsBothPlaylistsWhole)
{
    const fs::path album = source_ / "album";
    // Under policy 1 the second run leaves the first run's results in place and reports them as
    // skipped.
    settings_.overwritePolicy = 1;
    settings_.acceptPlaylists = true;
    settings_.acceptedPlaylistType = 16; // M3U8
    settings_.playlistName = "Results";
    settings_.playlistSortOrder = 2; // title
    // Alpha is listed twice: the converted copy keeps the duplicate, while Results lists each
    // result once, sorted by title.
    writeText(album / "mix.m3u", "2 - Alpha.wav\n1 - Bravo.wav\n2 - Alpha.wav\n");
    convert({(album / "mix.m3u").string()});
    EXPECT_EQ(playlistFiles(destination_ / "mix.m3u8"),
              (std::vector<std::string>{"2 - Alpha.mp3", "1 - Bravo.mp3", "2 - Alpha.mp3"}));
    EXPECT_EQ(playlistFiles(destination_ / "Results.m3u8"), (std::vector<std::string>{"2 - Alpha.mp3", "1 - Bravo.mp3"}));
    // The first run's text is kept so that the second run's Results can be compared with it byte
    // for byte.
    const std::string firstResults = contentsOf(destination_ / "Results.m3u8");
    releaseList();

    writeText(album / "mix.m3u", "2 - Alpha.wav\n1 - Bravo.wav\n2 - Alpha.wav\n3 - Charlie.wav\n");
    convert({(album / "mix.m3u").string()});
    EXPECT_EQ(completionOf("1 - Bravo.wav"), "Skipped: the destination file exists");
    EXPECT_EQ(completionOf("3 - Charlie.wav"), "Converted");
    EXPECT_EQ(playlistFiles(destination_ / "mix.m3u8"),
              (std::vector<std::string>{"2 - Alpha.mp3", "1 - Bravo.mp3", "2 - Alpha.mp3", "3 - Charlie.mp3"}));
    EXPECT_EQ(playlistFiles(destination_ / "Results.m3u8"),
              (std::vector<std::string>{"2 - Alpha.mp3", "1 - Bravo.mp3", "3 - Charlie.mp3"}));
    const std::string secondResults = contentsOf(destination_ / "Results.m3u8");
    // Charlie sorts after Alpha and Bravo by title, so the new file must begin with the old text
    // exactly, titles and lengths included.
    EXPECT_EQ(secondResults.substr(0, firstResults.size()), firstResults)
        << "the skipped results are listed as the first run listed them";
    EXPECT_TRUE(list_->batch().finishingProblems().empty());
}

TEST_F(BatchEndTest, ConvertedSourcesGoToTheBinAndFailedOnesStay)
{
    // 20000 random bytes under a .wav name cannot be decoded, so this item fails and its source
    // must stay.
    test::writeRandomBytes(source_ / "album" / "4 - Broken.wav", 20000);
    settings_.createPlaylist = false;
    settings_.moveSourcesToBin = true;
    convert({(source_ / "album").string()});
    EXPECT_EQ(filesUnder(source_), std::vector<std::string>{"album/4 - Broken.wav"});
    for (const char* name : {"1 - Bravo.wav", "2 - Alpha.wav", "3 - Charlie.wav"})
        EXPECT_TRUE(fs::exists(trashed(name))) << name;
    EXPECT_FALSE(fs::exists(trashed("4 - Broken.wav")));
    // Three results and no playlist, since createPlaylist is off.
    EXPECT_EQ(filesUnder(destination_).size(), 3u);
}

TEST_F(BatchEndTest, ASplitImageGoesToTheBinWithItsSheetOnlyWhenEveryTrackConverted)
{
    const fs::path album = source_ / "disc";
    // The image is 3 s long. image.cue starts track 2 at 1 s, while beyond.cue starts it at 9 s,
    // past the end, so that track fails.
    test::writeToneWav(album / "image.wav", {.seconds = 3});
    writeText(album / "image.cue", "FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n");
    writeText(album / "beyond.cue", "FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    INDEX 01 00:09:00\n");
    settings_.createPlaylist = false;
    settings_.cueSheets = true;
    settings_.moveSourcesToBin = true;
    settings_.overwritePolicy = 0;
    convert({(album / "beyond.cue").string()});
    EXPECT_EQ(filesUnder(album), (std::vector<std::string>{"beyond.cue", "image.cue", "image.wav"}))
        << "a track beyond the image's end failed: the image and its sheet stay";
    releaseList();

    // Every track of image.cue converts, so the image and that sheet go to the Trash; beyond.cue
    // was not converted in this run and stays.
    convert({(album / "image.cue").string()});
    EXPECT_EQ(filesUnder(album), std::vector<std::string>{"beyond.cue"});
    EXPECT_TRUE(fs::exists(trashed("image.wav")));
    EXPECT_TRUE(fs::exists(trashed("image.cue")));
}

// A lookup service that knows one album; the converter asks it while the item shows status 7.
class OneAlbumLookup final : public TagLookup {
public:
    // Records each file asked about under the mutex, so that asked() reads a consistent set. Every
    // answer offers ALBUM together with a TITLE the source already has, which tells filling apart
    // from overwriting.
    TagLookupAnswer lookUp(const TagLookupRequest& request, const std::atomic<bool>&) override
    {
        std::lock_guard lock(mutex_);
        asked_.insert(fs::path(request.sourcePath).filename().string());
        return {{{{"ALBUM", "Found Album"}, {"TITLE", "Not this title"}}, {}}, {}};
    }
    std::set<std::string> asked() const
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> asked_;
};

TEST_F(BatchEndTest, TagsFromTheLookupServiceFillOnlyWhatTheSourceLacks)
{
    auto lookup = std::make_shared<OneAlbumLookup>();
    startConverter({.tagLookup = lookup});
    settings_.tagsFromPaths = false;
    settings_.tagsFromNetwork = true;
    settings_.createPlaylist = false;
    test::writeToneWav(source_ / "single.wav", {.seconds = 0.2});
    // The source is made first as a FLAC carrying only TITLE, so its missing ALBUM is what the
    // lookup has to fill.
    TagSet own{{{"TITLE", "Own Title"}}, {}};
    ItemJob tagging{.sourcePath = source_ / "single.wav", .outputPath = source_ / "tagged.flac",
                    .settings = {OutputFormat::Flac, FlacOptions{}}, .replacementTags = own};
    ASSERT_TRUE(ItemConverter::run(tagging, nullptr, nullptr).status.isOk());

    Item* item = listWithOneItem({(source_ / "tagged.flac").string()});
    ASSERT_TRUE(item);
    // The recorder and watcher are attached before the conversion starts, so no status change or
    // finish is missed.
    ItemRecorder recorder(list_, item);
    test::ListWatcher watcher(list_);
    TQKitConversionStart(converter_, list_);
    ASSERT_TRUE(watcher.waitFinished());

    // Only the list's item is looked up; single.wav went through ItemConverter::run directly,
    // outside the list.
    EXPECT_EQ(lookup->asked(), std::set<std::string>{"tagged.flac"});
    EXPECT_TRUE(recorder.statuses().count(Item::LoadingTags));
    const TagSet written = TagReader::read(destination_ / "tagged.mp3");
    EXPECT_EQ(written.value("TITLE"), "Own Title");
    EXPECT_EQ(written.value("ALBUM"), "Found Album");
}

// A renaming pattern the settings keep (renaming off) says nothing of how the sources are named;
// with tags not transferred, what the names told is still written.
TEST_F(BatchEndTest, TagsFromNamesReadTheUsualLayoutsAndAreWrittenEvenWithoutTransfer)
{
    struct Row {
        const char* stem;
        std::map<std::string, std::string> expected; // as FFmpeg reads them back
    };
    // Read by the pattern set below, the first stem would give artist "07" and album "Mira Holt";
    // the expected tags show the pattern is ignored while renaming is off.
    const Row rows[] = {
        {"07 - Mira Holt - Low Tide", {{"track", "7"}, {"artist", "Mira Holt"}, {"title", "Low Tide"}}},
        {"03 - Morning Tide", {{"track", "3"}, {"title", "Morning Tide"}}},
        {"Nora Vale - Harbour", {{"artist", "Nora Vale"}, {"title", "Harbour"}}},
    };
    settings_.createPlaylist = false;
    settings_.renameFiles = false;
    settings_.fileNamePattern = "{{artist}} - {{album}} - {{title}}";
    settings_.output = {OutputFormat::Flac, FlacOptions{}};
    const fs::path folder = source_ / "Harbour Lights";
    for (const Row& row : rows)
        test::writeToneWav(folder / (std::string(row.stem) + ".wav"), {.seconds = 0.2});
    for (const bool transfer : {true, false}) {
        settings_.transferTags = transfer;
        // Each pass writes to its own folder, so the second pass does not meet the first one's
        // results.
        const fs::path results = destination_ / (transfer ? "transfer" : "names only");
        settings_.destinationFolder = results;
        convert({folder.string()});
        releaseList();
        for (const Row& row : rows) {
            auto tags = test::ffmpegTags(results / (std::string(row.stem) + ".flac"));
            auto expected = row.expected;
            // Every row takes its album from the folder name.
            expected["album"] = "Harbour Lights";
            // Unexpected tags are dropped except artist, so a row whose name has no artist fails
            // if an artist is written anyway.
            std::erase_if(tags, [&](const auto& tag) { return !expected.count(tag.first) && tag.first != "artist"; });
            EXPECT_EQ(tags, expected) << row.stem << (transfer ? "" : ", tags not transferred");
        }
    }
}

} // namespace
} // namespace sonvale::engine
