/*
 * Checks how the conversion list expands sources that stand for several items, and what comes of
 * them once converted. A CUE sheet becomes one item per track over its image, and a playlist or
 * shortcut becomes its entries resolved beside it. Some tests only fill a list and read it back:
 * create it, give it the batch settings, add the sources, read the items, then call
 * `releaseList()` before the next list or `convert`. Others run `convert` and check the
 * destination's file names, tags, decoded samples and written playlists. `GatheringRunner`
 * replaces the item runner to count how many items run at once.
 */
#include <gtest/gtest.h>

#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numbers>

#include "engine/ItemConverter.h"
#include "engine/TagReader.h"
#include "engine/lists/SourcePlaylistReader.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"
#include "tests/support/InProcessItemRunner.h"

namespace sonvale::engine {
namespace {

// Sources that stand for several items: CUE sheets over disc images, source playlists and
// shortcuts.
class SourceListsTest : public ConverterFixture {
protected:
    // Unless a test overrides it, every result is default FLAC, so results decode losslessly and
    // samples can be compared exactly.
    void SetUp() override
    {
        ConverterFixture::SetUp();
        settings_.output = {OutputFormat::Flac, FlacOptions{}};
    }

    // A FLAC image of three tones, 21 s long, made by the engine from a generated WAV.
    fs::path writeImage(const fs::path& folder)
    {
        // The temporary WAV is written outside the album folder, so adding that folder finds only
        // the FLAC image and the sheet a test writes beside it.
        const fs::path wav = home_.path() / "image.wav";
        std::vector<double> samples;
        // Three 7 s tones at 440, 660 and 880 Hz follow one another, so the image is 21 s long and
        // each sheet track starts on a different tone.
        for (double frequency : {440.0, 660.0, 880.0}) {
            const auto part = test::toneSamples({.frequency = frequency, .seconds = 7, .amplitude = 0.4});
            samples.insert(samples.end(), part.begin(), part.end());
        }
        test::writeWav(wav, samples, 44100, 2);
        const fs::path image = folder / "image.flac";
        fs::create_directories(folder);
        // The image is made by `ItemConverter::run` directly, with no stop flag or progress, so it
        // exists before any list the test builds.
        ItemJob job{.sourcePath = wav, .outputPath = image, .settings = {OutputFormat::Flac, FlacOptions{}}};
        EXPECT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk());
        return image;
    }

    // Returns the items' source paths in list order; an item for a CUE track reports its image's
    // path, so three tracks of one image read as three equal paths.
    std::vector<std::string> itemPaths() const
    {
        std::vector<Item*> items;
        // Reads the list in `list_`, so call it only between creating that list and releasing it.
        TQKitConversionListGetItems(list_, items);
        std::vector<std::string> paths;
        for (const Item* item : items)
            paths.push_back(item->sourcePath());
        return paths;
    }
};

// Track boundaries that fall between CD frames of different lengths, far enough in for the later
// tracks to seek: 7 s + 28 frames and 14 s + 9 frames.
const char* kSheet = "PERFORMER \"Nora Vale\"\n"
                     "TITLE \"Northern Lights\"\n"
                     "FILE \"image.flac\" WAVE\n"
                     "  TRACK 01 AUDIO\n    TITLE \"Morning Tide\"\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"Harbour\"\n    PERFORMER \"Ilse Moor\"\n    INDEX 01 00:07:28\n"
                     "  TRACK 03 AUDIO\n    TITLE \"Last Light\"\n    INDEX 00 00:14:00\n    INDEX 01 00:14:09\n";

TEST_F(SourceListsTest, ACueSheetSplitsItsImageIntoTracksThatJoinToTheImageSampleForSample)
{
    const fs::path album = source_ / "album";
    const fs::path image = writeImage(album);
    writeText(album / "image.cue", kSheet);

    // This first list is only inspected, not converted; it must be released before `convert`
    // below.
    TQKitConversionListCreate(&list_);
    settings_.cueSheets = true;
    TQKitConversionListSetBatchSettings(list_, settings_);
    TQKitConversionListAddSources(list_, {album.string()}, 0, 0);
    // Exactly three items, all on the image: the sheet itself is no item, and the image found in
    // the same folder adds none of its own.
    EXPECT_EQ(itemPaths(), std::vector<std::string>(3, image.string())) << "the image is not converted whole too";
    // Pending and extra counts together must also be three, so no further item is counted apart
    // from the listed ones.
    EXPECT_EQ(TQKitConversionListPendingCount(list_) + TQKitConversionListExtraCount(list_), 3u);
    releaseList();

    convert({album.string()});
    // The track numbers start the names, so `filesUnder` yields track 1, 2, 3 in this order, and
    // the loop below indexes it by track.
    ASSERT_EQ(filesUnder(destination_),
              (std::vector<std::string>{"01 - Morning Tide.flac", "02 - Harbour.flac", "03 - Last Light.flac"}));
    const std::pair<std::string, std::string> expected[] = {
        {"Morning Tide", "Nora Vale"}, {"Harbour", "Ilse Moor"}, {"Last Light", "Nora Vale"}};
    test::DecodedAudio joined;
    for (int i = 0; i < 3; ++i) {
        const fs::path track = destination_ / filesUnder(destination_)[size_t(i)];
        const TagSet tags = TagReader::read(track);
        EXPECT_EQ(tags.value("TITLE"), expected[i].first);
        EXPECT_EQ(tags.value("ARTIST"), expected[i].second);
        EXPECT_EQ(tags.value("ALBUM"), "Northern Lights");
        EXPECT_EQ(std::atoi(tags.value("TRACKNUMBER").c_str()), i + 1);
        const test::DecodedAudio part = test::decodeAudio(track);
        // Decoded samples are interleaved over both channels, so the joined vector and the image's
        // samples compare value for value.
        joined.samples.insert(joined.samples.end(), part.samples.begin(), part.samples.end());
    }
    const test::DecodedAudio whole = test::decodeAudio(image);
    ASSERT_EQ(joined.samples.size(), whole.samples.size());
    // Exact equality: a track cut one frame early or late would shift or drop samples and fail
    // here, even with matching sizes.
    EXPECT_TRUE(joined.samples == whole.samples);
    // Track 2 starts at 7 s + 28 frames: sample 7 * 44100 + 28 * 588.
    EXPECT_EQ(test::decodeAudio(destination_ / "01 - Morning Tide.flac").samples.size(), size_t(2 * (7 * 44100 + 28 * 588)));
}

// Resampled, each track hears the image's audio before its start, as the image resampled whole does:
// the tracks join to that, their first samples too.
TEST_F(SourceListsTest, TheTracksOfAResampledImageJoinAsTheImageResampledWhole)
{
    const fs::path album = source_ / "album";
    std::vector<double> samples;
    // 21 s at 44.1 kHz is 926100 frames, each pushed as a left value and its negation on the
    // right.
    for (int64_t frame = 0; frame < 21 * 44100; ++frame) {
        const double t = frame / 44100.0;
        // Two partials, 440 Hz and 3150 Hz with a phase offset, so the comparison covers more than
        // one plain tone.
        const double value = 0.3 * std::sin(2 * std::numbers::pi * 440 * t) + 0.2 * std::sin(2 * std::numbers::pi * 3150 * t + 1);
        samples.insert(samples.end(), {value, -value});
    }
    test::writeWav(album / "image.wav", samples, 44100, 2, 24);
    // The sheet is the shared one with its FILE line pointing at the WAV; 10 is the length of
    // "image.flac".
    writeText(album / "image.cue", std::string(kSheet).replace(std::string(kSheet).find("image.flac"), 10, "image.wav"));
    // The output is resampled to 48 kHz, so each track's start moves from 588-sample to 640-sample
    // CD frames.
    settings_.output = {OutputFormat::Flac, FlacOptions{.sampleRate = 48000, .sampleSize = 3}};
    settings_.cueSheets = true;
    convert({album.string()});
    const std::vector<std::string> tracks = filesUnder(destination_);
    ASSERT_EQ(tracks.size(), 3u);
    std::vector<std::vector<double>> parts;
    for (const std::string& track : tracks)
        parts.push_back(test::decodeAudio(destination_ / track).samples);
    // The destination is emptied so that the whole-image result is the only file the second run
    // leaves.
    fs::remove_all(destination_);
    fs::create_directories(destination_);
    settings_.cueSheets = false;
    // The WAV is given on its own with sheets off, so it converts whole into one file: the
    // reference the tracks must join to.
    convert({(album / "image.wav").string()});
    ASSERT_EQ(filesUnder(destination_).size(), 1u);
    const std::vector<double> whole = test::decodeAudio(destination_ / filesUnder(destination_)[0]).samples;
    // Tracks start on CD frames: 588 samples at 44.1 kHz, 640 at 48 kHz.
    size_t at = 0;
    for (size_t track = 0; track < parts.size(); ++track) {
        SCOPED_TRACE(tracks[track]);
        ASSERT_LE(at + parts[track].size(), whole.size());
        double error = 0, signal = 0;
        // Only the first 1024 interleaved values (512 frames) of each track are compared, where a
        // track resampled without the audio before its start would differ most.
        for (size_t i = 0; i < std::min<size_t>(parts[track].size(), 2 * 512); ++i) {
            error += std::pow(parts[track][i] - whole[at + i], 2);
            signal += std::pow(whole[at + i], 2);
        }
        // Error energy against signal energy, in dB: below -90 means the track's opening matches
        // the whole-resampled image almost exactly.
        EXPECT_LT(10 * std::log10(error / signal), -90) << "the track's first samples";
        // Each track's length advances `at`, so the next track is compared against the whole at
        // its own starting sample.
        at += parts[track].size();
    }
    // The tracks' lengths together equal the whole result's, so no samples are lost or added at
    // the boundaries.
    EXPECT_EQ(at, whole.size());
}

// Given as single files, a sheet is split even with the CUE option off, and an image given beside
// its sheet is not converted whole as well; in a folder the option decides.
TEST_F(SourceListsTest, ASheetGivenOnItsOwnOrBesideItsImageIsAlwaysSplit)
{
    const fs::path album = source_ / "album";
    const std::string image = writeImage(album).string();
    const std::string sheet = (album / "image.cue").string();
    writeText(sheet, kSheet);
    // Each case gives sources in some order and the item paths the list must then hold; only the
    // last two give the image or the folder without the sheet as a source.
    const struct {
        std::vector<std::string> sources;
        std::vector<std::string> items;
    } cases[] = {
        {{sheet}, std::vector<std::string>(3, image)},
        {{image, sheet}, std::vector<std::string>(3, image)},
        {{sheet, image}, std::vector<std::string>(3, image)},
        {{image}, {image}},
        {{album.string()}, {image}},
    };
    for (const auto& c : cases) {
        TQKitConversionListCreate(&list_);
        // `settings_` are as the fixture set them here; this test never sets `cueSheets`.
        TQKitConversionListSetBatchSettings(list_, settings_);
        TQKitConversionListAddSources(list_, c.sources, 0, 0);
        // The message names the first source and how many follow, telling the two orders of image
        // and sheet apart.
        EXPECT_EQ(itemPaths(), c.items) << c.sources.front() << " and " << c.sources.size() - 1 << " more";
        releaseList();
    }
    // Converting the lone sheet gives the three named tracks, not one whole image.
    convert({sheet});
    EXPECT_EQ(filesUnder(destination_),
              (std::vector<std::string>{"01 - Morning Tide.flac", "02 - Harbour.flac", "03 - Last Light.flac"}));
}

// A track's number counts the sheet's tracks (not a total the image's own tags carry), the sheet's
// remarks reach every track, the image's lyrics none, and a "/" in a title stays in the file's name.
TEST_F(SourceListsTest, CueTracksTakeTheSheetsNumbersRemarksAndTitlesAsTheyStand)
{
    const fs::path album = source_ / "album";
    const fs::path image = writeImage(album);
    {
        TagLib::FLAC::File file(image.c_str());
        file.xiphComment(true)->addField("TRACKNUMBER", "1");
        // The image's own TRACKTOTAL of 12 must not reach the tracks; their totals count the
        // sheet's two tracks.
        file.xiphComment(true)->addField("TRACKTOTAL", "12");
        // LYRICS tagged on the whole image, which the check below must not find on a track.
        file.xiphComment(true)->addField("LYRICS", "the words of the whole disc");
        file.save();
    }
    writeText(album / "image.cue", "REM GENRE Jazz\nREM DATE 1999\nREM DISCNUMBER 1\nREM TOTALDISCS 2\n"
                                   "REM COMMENT \"Ripped with care\"\nTITLE \"Northern Lights\"\n"
                                   "FILE \"image.flac\" WAVE\n"
                                   "  TRACK 01 AUDIO\n    TITLE \"Back/Forth\"\n    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n    TITLE \"Harbour\"\n    INDEX 01 00:07:28\n");
    settings_.cueSheets = true;
    convert({album.string()});
    // In the file name the title's "/" becomes "-", while the TITLE tag read below keeps "/".
    ASSERT_EQ(filesUnder(destination_), (std::vector<std::string>{"01 - Back-Forth.flac", "02 - Harbour.flac"}));
    const TagSet tags = TagReader::read(destination_ / "02 - Harbour.flac");
    EXPECT_EQ(tags.value("TRACKNUMBER"), "2/2");
    // The number comes from REM DISCNUMBER and the total from REM TOTALDISCS, joined as "1/2".
    EXPECT_EQ(tags.value("DISCNUMBER"), "1/2");
    EXPECT_EQ(tags.value("COMMENT"), "Ripped with care");
    EXPECT_EQ(tags.value("DATE"), "1999");
    EXPECT_EQ(tags.value("GENRE"), "Jazz");
    // Tag values are compared as strings, so an absent LYRICS reads as empty here.
    EXPECT_EQ(tags.value("LYRICS"), "") << "the image's lyrics are no one track's";
    EXPECT_EQ(TagReader::read(destination_ / "01 - Back-Forth.flac").value("TITLE"), "Back/Forth");
}

// Holds every item until `expected` of them run at once (or a generous time has passed), then
// converts them in-process.
class GatheringRunner final : public ItemRunner {
public:
    // `expected` is how many items must be running before any of them starts converting.
    explicit GatheringRunner(int expected) : expected_(expected) {}

    ItemOutcome run(const ItemJob& job, const std::atomic<bool>& stop, const Progress& progress) override
    {
        {
            // The count and the wait share `mutex_`, so a newcomer's increment and notify cannot
            // slip between a waiter's check and its sleep.
            std::unique_lock lock(mutex_);
            // `mostAtOnce_` keeps the peak of `running_`, which is what the test reads afterwards.
            mostAtOnce_ = std::max(mostAtOnce_, ++running_);
            // Wakes the items already waiting so they recheck the count this item just raised.
            gathered_.notify_all();
            // If fewer than `expected_` items ever run together, each waits the full 60 s and then
            // goes on, so the test ends with a low peak instead of hanging.
            gathered_.wait_for(lock, std::chrono::seconds(60), [&] { return running_ >= expected_; });
        }
        // The conversion runs with the lock released, so the gathered items convert in parallel.
        ItemOutcome outcome = inner_.run(job, stop, progress);
        // `running_` drops only after the conversion, so items still running count toward any
        // later item's wait.
        std::lock_guard lock(mutex_);
        --running_;
        return outcome;
    }
    int mostAtOnce() const
    {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }

private:
    const int expected_;
    InProcessItemRunner inner_;
    // Mutable so that the const `mostAtOnce()` can lock it.
    mutable std::mutex mutex_;
    std::condition_variable gathered_;
    int running_ = 0;
    int mostAtOnce_ = 0;
};

// An audiobook of 150 chapters, a fifth of a second each, in one image: more tracks than a disc
// holds, every one its own result of its own length.
TEST_F(SourceListsTest, ASheetOfMoreThan99TracksSplitsIntoEveryTrack)
{
    // 15 CD frames of 588 samples make 8820 samples, 0.2 s at 44.1 kHz, per chapter.
    constexpr int kChapters = 150, kFramesEach = 15, kSamplesEach = kFramesEach * 588;
    const fs::path wav = home_.path() / "book.wav";
    // 150 × 0.2 + 1 = 31 s of tone: one second more than the chapters' nominal length, which the
    // last chapter takes.
    test::writeToneWav(wav, {.frequency = 330, .seconds = kChapters * 0.2 + 1, .amplitude = 0.3});
    const fs::path image = source_ / "book" / "book.flac";
    fs::create_directories(image.parent_path());
    ItemJob job{.sourcePath = wav, .outputPath = image, .settings = {OutputFormat::Flac, FlacOptions{}}};
    ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk());
    // The sheet and the image sit in the book folder; the WAV stays outside it under home.
    writeText(source_ / "book" / "book.cue", test::chapterSheet("book.flac", kChapters, kFramesEach));

    convert({(source_ / "book" / "book.cue").string()});
    const std::vector<std::string> results = filesUnder(destination_);
    // One result per chapter, beyond the 99 tracks a disc can number.
    ASSERT_EQ(results.size(), size_t(kChapters));
    EXPECT_EQ(TQKitConversionListSucceededCount(list_), size_t(kChapters));
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
        char name[32];
        // `%02d` pads chapters 1 to 9; from 100 the number takes three digits, as "100 -
        // Chapter.flac".
        std::snprintf(name, sizeof name, "%02d - Chapter.flac", chapter);
        const fs::path result = destination_ / name;
        // Decoded samples are interleaved over two channels, so halving them counts frames.
        const size_t samples = test::decodeAudio(result).samples.size() / 2;
        // The last chapter starts at 149 × 0.2 = 29.8 s and runs to the image's end at 31 s, so it
        // holds 1.2 × 44100 = 52920 frames, not 8820.
        EXPECT_EQ(samples, chapter < kChapters ? size_t(kSamplesEach) : size_t(1.2 * 44100)) << name;
        // The total after the slash is the sheet's 150 tracks.
        EXPECT_EQ(TagReader::read(result).value("TRACKNUMBER"), std::to_string(chapter) + "/150");
    }
}

TEST_F(SourceListsTest, TheTracksOfOneImageConvertAtOnce)
{
    // Image and sheet lie directly in `source_`.
    writeImage(source_);
    writeText(source_ / "image.cue", kSheet);
    settings_.cueSheets = true;
    // Each track's item waits until three run together, so the peak reaches 3 only if the three
    // tracks of one image are not run one after another.
    auto runner = std::make_shared<GatheringRunner>(3);
    // Three workers, enough for all three tracks at once.
    startConverter({.runner = runner, .workers = 3});
    convert({(source_ / "image.cue").string()});
    EXPECT_EQ(runner->mostAtOnce(), 3);
    EXPECT_EQ(TQKitConversionListSucceededCount(list_), 3u);
}

TEST_F(SourceListsTest, ASheetInLatin1ReadsCorrectlyAndABrokenSheetFailsAsItsOwnItem)
{
    const fs::path image = writeImage(source_);
    writeText(source_ / "latin.cue", "FILE \"image.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Caf\xE9 No\xEBl\"\n"
                                     "    INDEX 01 00:00:00\n");
    // This sheet names an image that does not exist.
    writeText(source_ / "broken.cue", "FILE \"nowhere.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    settings_.cueSheets = true;
    // Both sheets go into one conversion, so the broken one must fail alone without stopping the
    // Latin-1 sheet's track.
    convert({(source_ / "latin.cue").string(), (source_ / "broken.cue").string()});
    EXPECT_EQ(TagReader::read(destination_ / "01 - Café Noël.flac").value("TITLE"), "Café Noël");
    // `rfind` from position 0 tests that the completion text starts with "Failed: ".
    EXPECT_EQ(completionOf("broken.cue").rfind("Failed: ", 0), 0u) << completionOf("broken.cue");
}

// A Latin-1 list and sheet beside files whose names are Latin-1 on the disk: each entry and image is
// found by those bytes, converts, and its result keeps them.
TEST_F(SourceListsTest, ALatin1ListAndSheetFindTheFilesTheyNameInLatin1)
{
    const fs::path folder = source_ / "old";
    // The file name on disk holds the raw Latin-1 byte, which the list's entry must match byte for
    // byte.
    test::writeToneWav(folder / "caf\xE9.wav", {.seconds = 0.2});
    // The image is renamed to a Latin-1 name after it is made, and the sheet below names it in
    // those bytes.
    fs::rename(writeImage(folder), folder / "\xC9t\xE9.flac");
    writeText(folder / "old.m3u", "#EXTINF:0,Caf\xE9\ncaf\xE9.wav\n");
    writeText(folder / "disc.cue", "TITLE \"\xC9t\xE9\"\nFILE \"\xC9t\xE9.flac\" WAVE\n"
                                   "  TRACK 01 AUDIO\n    TITLE \"Matin\"\n    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n    TITLE \"Soir\"\n    INDEX 01 00:07:00\n");
    convert({(folder / "old.m3u").string(), (folder / "disc.cue").string()});

    // The playlist's one entry comes first, then the sheet's two tracks, each on the renamed
    // image.
    EXPECT_EQ(itemPaths(), (std::vector<std::string>{(folder / "caf\xE9.wav").string(), (folder / "\xC9t\xE9.flac").string(),
                                                     (folder / "\xC9t\xE9.flac").string()}));
    EXPECT_EQ(TQKitConversionListSucceededCount(list_), 3u);
    // The WAV's result keeps its Latin-1 byte name, and the playlist is written converted beside
    // the results.
    EXPECT_EQ(filesUnder(destination_),
              (std::vector<std::string>{"01 - Matin.flac", "02 - Soir.flac", "caf\xE9.flac", "old.m3u"}));
    // The album tag from the Latin-1 sheet reads back as "Été".
    EXPECT_EQ(TagReader::read(destination_ / "02 - Soir.flac").value("ALBUM"), "Été");
    lists::SourcePlaylist converted;
    ASSERT_TRUE(lists::SourcePlaylistReader().readFile(destination_ / "old.m3u", converted).isOk());
    ASSERT_EQ(converted.entries.size(), 1u);
    // The written playlist names the result by the same Latin-1 bytes, so the entry resolves to
    // the converted file.
    EXPECT_EQ(converted.entries[0].path, destination_ / "caf\xE9.flac");
}

TEST_F(SourceListsTest, EachPlaylistKindAndShortcutGivesItsEntriesResolvedBesideIt)
{
    test::writeToneWav(source_ / "songs" / "a.wav", {.seconds = 0.2});
    test::writeToneWav(source_ / "songs" / "b b.wav", {.seconds = 0.2});
    const std::string a = (source_ / "songs" / "a.wav").string(), b = (source_ / "songs" / "b b.wav").string();
    const std::string missing = (source_ / "songs" / "gone.wav").string();
    // The shortcuts carry `a` as an absolute file URL; the playlists give relative paths.
    const std::string aUrl = "file://" + a;
    const std::map<std::string, std::string> lists{
        {"list.m3u", "#EXTM3U\nsongs/a.wav\nsongs/b b.wav\nsongs/gone.wav\n"},
        {"list.m3u8", "songs/a.wav\n" + b + "\nsongs/gone.wav\n"},
        {"list.pls", "[playlist]\nFile1=songs/a.wav\nFile2=songs/b b.wav\nFile3=songs/gone.wav\nNumberOfEntries=3\n"},
        {"list.xspf", "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>"
                      "<track><location>songs/a.wav</location></track><track><location>songs/b%20b.wav</location>"
                      "</track><track><location>songs/gone.wav</location></track></trackList></playlist>"},
        {"list.wpl", "<?wpl version=\"1.0\"?><smil><body><seq><media src=\"songs\\a.wav\"/>"
                     "<media src=\"songs\\b b.wav\"/><media src=\"songs/gone.wav\"/></seq></body></smil>"},
        {"list.asx", "<asx version=\"3.0\"><entry><ref href=\"songs/a.wav\"/></entry><entry><ref href=\"songs/b%20b.wav\"/>"
                     "</entry><entry><ref href=\"songs/gone.wav\"/></entry></asx>"},
        {"link.url", "[InternetShortcut]\nURL=" + aUrl + "\n"},
        {"link.desktop", "[Desktop Entry]\nType=Link\nName=a\nURL=" + aUrl + "\n"},
        {"link.webloc", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>URL</key><string>" + aUrl +
                        "</string></dict></plist>"},
        {"link.ram", aUrl + "\n"},
    };
    // Both options on, so every kind here is followed.
    settings_.acceptPlaylists = true;
    settings_.acceptShortcuts = true;
    // `std::map` visits the files in name order; each gets a fresh list with only that file as its
    // source.
    for (const auto& [name, text] : lists) {
        SCOPED_TRACE(name);
        writeText(source_ / name, text);
        TQKitConversionListCreate(&list_);
        TQKitConversionListSetBatchSettings(list_, settings_);
        TQKitConversionListAddSources(list_, {(source_ / name).string()}, 0, 0);
        // A shortcut yields its one target; a list yields all three entries, the missing file
        // included rather than dropped.
        const auto expected = name.starts_with("link") ? std::vector<std::string>{a}
                                                       : std::vector<std::string>{a, b, missing};
        EXPECT_EQ(itemPaths(), expected);
        releaseList();
    }
    // A list that names itself and its own folder ends: lists met inside it are not followed.
    writeText(source_ / "songs" / "loop.m3u", "loop.m3u\n.\n");
    TQKitConversionListCreate(&list_);
    TQKitConversionListSetBatchSettings(list_, settings_);
    TQKitConversionListAddSources(list_, {(source_ / "songs" / "loop.m3u").string()}, 0, 0);
    // The items are the list itself once, then `a` and `b` from the folder; the list is not
    // followed a second time.
    EXPECT_EQ(itemPaths(), (std::vector<std::string>{(source_ / "songs" / "loop.m3u").string(), a, b}));
    // The list's own item carries a problem in its origin.
    EXPECT_FALSE(itemNamed("loop.m3u")->origin().problem.empty());
    releaseList();

}

// A playlist or shortcut given on its own is followed whatever the options say; in a folder the
// options decide, and one not accepted is no item at all (a list is no audio file).
TEST_F(SourceListsTest, AListGivenOnItsOwnIsAlwaysFollowedAndOneInAFolderOnlyWhenAccepted)
{
    test::writeToneWav(source_ / "songs" / "a.wav", {.seconds = 0.2});
    const std::string a = (source_ / "songs" / "a.wav").string();
    writeText(source_ / "songs" / "mix.m3u", "a.wav\n");
    writeText(source_ / "songs" / "link.url", "[InternetShortcut]\nURL=file://" + a + "\n");
    const std::string mix = (source_ / "songs" / "mix.m3u").string();
    const std::string link = (source_ / "songs" / "link.url").string();
    // `accept` sets both the playlist and the shortcut option for the case.
    const struct {
        bool accept;
        std::vector<std::string> sources;
        std::vector<std::string> expected;
    } cases[] = {
        {false, {mix}, {a}},
        {false, {link}, {a}},
        {false, {(source_ / "songs").string()}, {a}},
        {true, {(source_ / "songs").string()}, {a}}, // a.wav once: listed and found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sources.front() + (c.accept ? " accepted" : " not accepted"));
        settings_.acceptPlaylists = settings_.acceptShortcuts = c.accept;
        TQKitConversionListCreate(&list_);
        TQKitConversionListSetBatchSettings(list_, settings_);
        TQKitConversionListAddSources(list_, c.sources, 0, 0);
        EXPECT_EQ(itemPaths(), c.expected);
        std::vector<Item*> items;
        TQKitConversionListGetItems(list_, items);
        // Every item must carry a playlist origin, except in the folder given without acceptance,
        // where the lists are not read.
        const bool listed = c.sources.front() != (source_ / "songs").string() || c.accept;
        for (const Item* item : items)
            EXPECT_EQ(item->origin().playlist.empty(), !listed) << item->sourcePath();
        releaseList();
    }

    // Converted from a lone playlist with the option off, as the option's help promises.
    settings_.acceptPlaylists = false;
    // With shortcuts left accepted from the last case and playlists off, the lone playlist still
    // converts its entry.
    convert({mix});
    EXPECT_EQ(completionOf("a.wav"), "Converted");
}

TEST_F(SourceListsTest, AConvertedPlaylistListsTheResultsAndEveryMissingEntryFailsOnItsOwn)
{
    test::writeToneWav(source_ / "songs" / "a.wav", {.seconds = 0.2});
    test::writeToneWav(source_ / "songs" / "b.wav", {.seconds = 0.2});
    // Two of the four entries name files that do not exist.
    writeText(source_ / "mix.pls", "[playlist]\nFile1=songs/b.wav\nFile2=songs/gone.wav\nFile3=songs/a.wav\n"
                                   "File4=songs/also gone.wav\nNumberOfEntries=4\n");
    settings_.acceptPlaylists = true;
    // Written playlists are XSPF, so the result is named "mix.xspf".
    settings_.acceptedPlaylistType = 8; // XSPF
    convert({(source_ / "mix.pls").string()});

    // Each missing entry fails as its own item.
    for (const char* name : {"gone.wav", "also gone.wav"})
        EXPECT_EQ(completionOf(name).rfind("Failed: ", 0), 0u) << name << ": " << completionOf(name);
    EXPECT_EQ(completionOf("a.wav"), "Converted");
    lists::SourcePlaylist written;
    ASSERT_TRUE(lists::SourcePlaylistReader().readFile(destination_ / "mix.xspf", written).isOk());
    std::vector<fs::path> paths;
    for (const auto& entry : written.entries)
        paths.push_back(entry.path);
    // The written list keeps the source's order, b before a, and leaves out the entries that
    // failed.
    EXPECT_EQ(paths, (std::vector<fs::path>{destination_ / "b.flac", destination_ / "a.flac"}));
}

TEST_F(SourceListsTest, APlaylistInAFolderListsItsTracksWhereverItsNameSorts)
{
    // One list name sorts before the tracks and one after, so the written list cannot depend on
    // meeting the list first.
    for (const char* listName : {"00 mix.m3u", "zz mix.m3u"}) {
        SCOPED_TRACE(listName);
        // Each round uses its own source folder, named by the list's stem.
        const fs::path folder = source_ / fs::path(listName).stem();
        test::writeToneWav(folder / "a.wav", {.seconds = 0.2});
        test::writeToneWav(folder / "b.wav", {.seconds = 0.2});
        writeText(folder / listName, "b.wav\na.wav\n");
        settings_.acceptPlaylists = true;
        settings_.acceptedPlaylistType = 8; // XSPF
        const fs::path results = destination_ / fs::path(listName).stem();
        // A separate destination per round keeps the two rounds' results apart.
        settings_.destinationFolder = results;
        convert({folder.string()});

        EXPECT_EQ(itemPaths().size(), 2u);
        lists::SourcePlaylist written;
        // The converted list keeps its stem and takes the chosen type's extension.
        const fs::path converted = results / (fs::path(listName).stem().string() + ".xspf");
        ASSERT_TRUE(lists::SourcePlaylistReader().readFile(converted, written).isOk()) << converted;
        std::vector<fs::path> paths;
        for (const auto& entry : written.entries)
            paths.push_back(entry.path);
        // The order is the list's, b before a, not the folder's.
        EXPECT_EQ(paths, (std::vector<fs::path>{results / "b.flac", results / "a.flac"}));
        releaseList();
    }
}

// Playlists of one folder that share tracks each get their converted copy, in their own order,
// and two that would be written to one name both are.
TEST_F(SourceListsTest, PlaylistsThatShareTracksAreEachWritten)
{
    const fs::path folder = source_ / "lists";
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        test::writeToneWav(folder / name, {.seconds = 0.2});
    writeText(folder / "all.m3u", "a.wav\nb.wav\nc.wav\n");
    writeText(folder / "fav.m3u", "c.wav\na.wav\n");
    // "l.pls" and "l.xspf" share a stem, so both converted lists would be written as "l.m3u8".
    writeText(folder / "l.pls", "[playlist]\nFile1=b.wav\nNumberOfEntries=1\n");
    writeText(folder / "l.xspf", "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
                                 "<trackList><track><location>c.wav</location></track></trackList></playlist>\n");
    settings_.acceptPlaylists = true;
    // Every list is written as M3U8 whatever its source kind.
    settings_.acceptedPlaylistType = 16; // every one as M3U8
    convert({folder.string()});

    // Tracks shared by several lists are converted once each.
    EXPECT_EQ(itemPaths().size(), 3u) << "each track converted once";
    const auto listed = [&](const fs::path& playlist) {
        lists::SourcePlaylist written;
        EXPECT_TRUE(lists::SourcePlaylistReader().readFile(playlist, written).isOk()) << playlist;
        std::vector<std::string> names;
        for (const auto& entry : written.entries)
            names.push_back(entry.path.filename().string());
        return names;
    };
    EXPECT_EQ(listed(destination_ / "all.m3u8"), (std::vector<std::string>{"a.flac", "b.flac", "c.flac"}));
    EXPECT_EQ(listed(destination_ / "fav.m3u8"), (std::vector<std::string>{"c.flac", "a.flac"}));
    EXPECT_EQ(listed(destination_ / "l.m3u8"), std::vector<std::string>{"b.flac"});
    // The second list bound for "l.m3u8" takes the name "l (2).m3u8" instead of overwriting the
    // first.
    EXPECT_EQ(listed(destination_ / "l (2).m3u8"), std::vector<std::string>{"c.flac"});
}

// A folder's files become rows in the order file managers show them: numbers by their value, case
// aside, a subfolder's files together.
TEST_F(SourceListsTest, AFoldersFilesComeInTheOrderFileManagersShow)
{
    const std::vector<std::string> names{"noise1.wav", "noise2.wav", "Noise3.wav", "noise10.wav", "noise010b.wav",
                                         "set/a.wav", "set 2/a.wav", "take 9.wav", "take 10.wav"};
    // Files are written in reverse order, so the order of creation cannot produce the expected
    // order.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        writeText(source_ / "mix" / *it, "not audio, never read");
    TQKitConversionListCreate(&list_);
    TQKitConversionListSetBatchSettings(list_, settings_);
    TQKitConversionListAddSources(list_, {(source_ / "mix").string()}, 0, 0);
    std::vector<std::string> expected;
    for (const std::string& name : names)
        expected.push_back((source_ / "mix" / name).string());
    // E.g. "noise2" before "noise10" by value, "Noise3" between them whatever its case, and
    // "set/a.wav" before "set 2/a.wav".
    EXPECT_EQ(itemPaths(), expected);
}

} // namespace
} // namespace sonvale::engine
