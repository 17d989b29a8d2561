/*
 * Tests batches converted on the converter's own threads through ConverterFixture and
 * InProcessItemRunner. Each test writes tone WAVs and other files under a temporary home and sets
 * BatchSettings or a TQTaskInfoRecord. It then runs a list to its end through a ListWatcher and
 * checks the destination's files, each item's completion text and flags, and what the watcher
 * recorded. Some tests prepare inputs by running InProcessItemRunner directly on an ItemJob.
 * Others answer the converter's tag requests through the watcher's tags hook, install a name
 * renderer through the converter options, or record one item's changes with ItemRecorder.
 */
#include "engine/TQKitConverter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "engine/TQKitConversionList.h"
#include "engine/TagReader.h"
#include "platform/tqkit/TQKitTagKeys.h"
#include "platform/tqkit/TQTaskInfoRecord.h"
#include "tests/engine/AudioProbe.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"
#include "tests/engine/DoneBytesLog.h"
#include "tests/engine/ListWatcher.h"
#include "tests/support/InProcessItemRunner.h"
#include "tests/support/TempHome.h"

namespace sonvale::engine {
namespace {

using ConverterTest = ConverterFixture;

// A folder with two good tones (one mono, in a subfolder), three bad files, an image and a text.
TEST_F(ConverterTest, AFolderOfGoodAndBadFilesConvertsTheGoodOnesAndSaysWhyTheOthersFailed)
{
    test::writeToneWav(source_ / "album" / "01 good.wav", {.seconds = 1});
    test::writeToneWav(source_ / "album" / "cd2" / "02 good.wav", {.seconds = 1, .channels = 1});
    test::writeRandomBytes(source_ / "album" / "noise.mp3", 30000);
    writeText(source_ / "album" / "empty.flac", "");
    // A FLAC cut in the middle: its header promises more than there is.
    {
        // This overwrites "01 good.wav" with a 4-second tone, which stays as the source converted
        // later, and codes it to FLAC outside the source folder.
        ItemJob job{.sourcePath = source_ / "album" / "01 good.wav", .outputPath = home_.path() / "whole.flac",
                    .settings = {OutputFormat::Flac, FlacOptions{}}};
        test::writeToneWav(job.sourcePath, {.seconds = 4});
        ASSERT_TRUE(InProcessItemRunner().run(job, std::atomic<bool>(false), nullptr).status.isOk());
        const std::string whole = contentsOf(job.outputPath);
        // Keeps only the first half of the bytes, so the header is intact but the audio stops
        // partway: a FLAC of N bytes becomes N/2.
        writeText(source_ / "album" / "truncated.flac", whole.substr(0, whole.size() / 2));
    }
    writeText(source_ / "album" / "cover.jpg", "jpeg bytes");
    writeText(source_ / "album" / "notes.txt", "liner notes");
    // Replicating folders keeps album/cd2 in the destination; copying images and texts brings
    // cover.jpg and notes.txt along.
    settings_.replicateFolders = true;
    settings_.copyImagesAndTexts = true;

    convert({(source_ / "album").string()});

    // Seven items: two tones, three bad files and two copies.
    EXPECT_EQ(TQKitConversionListItemCount(list_), 7u);
    EXPECT_EQ(TQKitConversionListSucceededCount(list_), 4u); // two tones, two copies
    EXPECT_EQ(filesUnder(destination_), (std::vector<std::string>{"album/01 good.mp3", "album/cd2/02 good.mp3",
                                                                  "album/cover.jpg", "album/notes.txt"}));
    EXPECT_EQ(completionOf("01 good.wav"), "Converted");
    // A converted item carries exactly these two flags, while each failed item below carries
    // kFailed alone.
    EXPECT_EQ(TQKitConversionListItemCompletion(list_, itemNamed("01 good.wav"), nullptr),
              Item::kCanShowResult | Item::kSucceeded);
    EXPECT_EQ(completionOf("cover.jpg"), "Copied");
    for (const char* bad : {"noise.mp3", "empty.flac", "truncated.flac"}) {
        EXPECT_EQ(completionOf(bad).rfind("Failed: ", 0), 0u) << bad << ": " << completionOf(bad);
        EXPECT_EQ(TQKitConversionListItemCompletion(list_, itemNamed(bad), nullptr), Item::kFailed);
    }
    EXPECT_EQ(completionOf("truncated.flac"), "Failed: the file is truncated or damaged");
    // The mono source stays mono in its result.
    EXPECT_EQ(test::AudioProbe::of(destination_ / "album" / "cd2" / "02 good.mp3").channels, 1);
}

TEST_F(ConverterTest, StatesArriveInOrderAndFinishedExactlyOnce)
{
    // Five half-second tones, converted to FLAC below.
    for (int i = 0; i < 5; ++i)
        test::writeToneWav(source_ / ("t" + std::to_string(i) + ".wav"), {.seconds = 0.5});
    TQKitConversionListCreate(&list_);
    // The watcher is attached before settings and sources, so the scanning reports are counted
    // too.
    test::ListWatcher watcher(list_);
    settings_.output = {OutputFormat::Flac, FlacOptions{}};
    startConverter();
    TQKitConversionListSetBatchSettings(list_, settings_);
    TQKitConversionListAddSources(list_, {source_.string()}, 0, 0);
    TQKitConversionStart(converter_, list_);
    ASSERT_TRUE(watcher.waitFinished());
    // The checks come after the converter is destroyed, so the counts include every report made up
    // to that point.
    TQKitConverterDestroy(&converter_); // no late reports after the end
    EXPECT_EQ(watcher.states(), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(watcher.count(12), 5) << "one per file found while scanning the folder";
    EXPECT_EQ(watcher.count(9), 1) << "the searching text while the folder is scanned";
    EXPECT_EQ(watcher.count(7), 1);
    EXPECT_EQ(watcher.count(8), 1);
    // With five items this is 1 + 5 + 4 = 10.
    EXPECT_EQ(watcher.count(4), 10) << "the top line again after the scan, as each item starts and as each but the "
                                       "last ends";
    EXPECT_TRUE(watcher.titles().empty()) << "a folder batch keeps the window's title";
    EXPECT_EQ(TQKitConversionListState(list_), 4);
    EXPECT_TRUE(TQKitConversionListHasResults(list_));
    std::vector<std::string> results;
    // The callback pushes each result path into the vector passed as context and returns true.
    TQKitConversionListEnumerateResults(
        list_, [](void* ctx, const char* path, void*) {
            static_cast<std::vector<std::string>*>(ctx)->push_back(path);
            return true;
        },
        &results, nullptr);
    EXPECT_EQ(results.size(), 5u);
}

// The window's progress line reads these sums on every render: they come from sizes learned when
// the items were added, and grow with the items' progress up to the total.
TEST_F(ConverterTest, ByteTotalsAreLearnedWhenItemsAreAddedAndDoneBytesRiseToThem)
{
    // sizes is the sum of six real file sizes, from tones of 0.2 s up to 1.2 s.
    uint64_t sizes = 0;
    for (int i = 0; i < 6; ++i) {
        const fs::path file = source_ / ("t" + std::to_string(i) + ".wav");
        test::writeToneWav(file, {.seconds = 0.2 * (i + 1)});
        sizes += fs::file_size(file);
    }
    // 5000 bytes that are not audio, named .mp3.
    writeText(source_ / "gone.mp3", std::string(5000, 'x'));
    TQKitConversionListCreate(&list_);
    TQKitConversionListSetBatchSettings(list_, settings_);
    TQKitConversionListAddSources(list_, {source_.string()}, 0, 0);
    // The total is known right after adding, before any converter exists.
    EXPECT_EQ(TQKitConversionListTotalBytes(list_), sizes + 5000);
    EXPECT_EQ(TQKitConversionListDoneBytes(list_), 0u);
    fs::remove(source_ / "gone.mp3"); // its item fails, and counts as done at its size
    EXPECT_EQ(TQKitConversionListTotalBytes(list_), sizes + 5000) << "sizes are read once";

    test::ListWatcher watcher(list_);
    // DoneBytesLog records the list's done-byte count as the watcher receives reports.
    const DoneBytesLog doneLog(watcher, list_);
    startConverter();
    TQKitConversionStart(converter_, list_);
    ASSERT_TRUE(watcher.waitFinished());
    EXPECT_EQ(completionOf("gone.mp3").rfind("Failed: ", 0), 0u);
    // At the end, done bytes equal the total, including the failed file's 5000.
    EXPECT_EQ(TQKitConversionListDoneBytes(list_), sizes + 5000);
    const std::vector<uint64_t> doneSeen = doneLog.seen();
    ASSERT_FALSE(doneSeen.empty());
    // No value seen along the way goes past the total.
    for (const uint64_t done : doneSeen)
        EXPECT_LE(done, sizes + 5000);
}

TEST_F(ConverterTest, AddingTheSameSourcesAgainAddsNothingAndAskedFilesCanBeRefused)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 0.2});
    test::writeToneWav(source_ / "b.wav", {.seconds = 0.2});
    writeText(source_ / "c.xyz", "not media");
    TQKitConversionListCreate(&list_);
    TQKitConversionListSetBatchSettings(list_, settings_);
    test::ListWatcher watcher(list_);
    // The accept hook refuses b.wav; c.xyz is not media and is never offered.
    watcher.accept = [](const std::string& name) { return name != "b.wav"; };
    TQKitConversionListAddSources(list_, {source_.string()}, 0, 0);
    // Adding the folder again along with a.wav creates no duplicate and asks nothing a second
    // time.
    TQKitConversionListAddSources(list_, {source_.string(), (source_ / "a.wav").string()}, 0, 0);
    EXPECT_EQ(TQKitConversionListItemCount(list_), 1u);
    // Each name is asked once, a.wav then b.wav, across both adds.
    EXPECT_EQ(watcher.askedToAccept(), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(TQKitConversionListFlags(list_, 0) & TQKitConversionList::kHasFolder, TQKitConversionList::kHasFolder);
}

TEST_F(ConverterTest, AFolderHoldingTheDestinationLeavesEarlierResultsOut)
{
    // Music holds the destination Music/Sonvale, and "Sonvale Live" shares its prefix but is a
    // separate folder whose file must still convert.
    const fs::path music = home_.path() / "Music";
    test::writeToneWav(music / "Front_Left.wav", {.seconds = 0.2});
    test::writeToneWav(music / "Sonvale" / "Front_Left.wav", {.seconds = 0.2}); // an earlier result
    test::writeToneWav(music / "Sonvale Live" / "Encore.wav", {.seconds = 0.2});
    fs::create_directories(home_.path() / "elsewhere");
    // elsewhere/link points at Music/Sonvale; the second case names the destination through this
    // link.
    fs::create_directory_symlink(music / "Sonvale", home_.path() / "elsewhere" / "link");
    const struct {
        fs::path destination; // as the batch names it
        std::vector<std::string> results;
    } cases[] = {
        {music / "Sonvale", {"Encore.mp3", "Front_Left.mp3"}},
        {home_.path() / "elsewhere" / "link", {"Encore.mp3", "Front_Left.mp3"}},
    };
    for (const auto& c : cases) {
        // Each case starts with Sonvale holding only the earlier-result WAV.
        fs::remove_all(music / "Sonvale");
        test::writeToneWav(music / "Sonvale" / "Front_Left.wav", {.seconds = 0.2});
        settings_.destinationFolder = c.destination;
        convert({music.string()});
        // Two items: the top-level Front_Left.wav and Encore.wav; the WAV inside the destination
        // is left out.
        EXPECT_EQ(TQKitConversionListItemCount(list_), 2u) << c.destination;
        std::vector<std::string> results;
        for (const auto& e : fs::directory_iterator(music / "Sonvale"))
            if (e.path().extension() == ".mp3")
                results.push_back(e.path().filename().string());
        std::sort(results.begin(), results.end());
        EXPECT_EQ(results, c.results) << c.destination;
        // Frees the list, so the next case's convert() creates a new one.
        releaseList();
    }
}

TEST_F(ConverterTest, FilesThatAreNotMediaAreLeftOutCopiedOrTriedAsTheBatchSays)
{
    test::writeToneWav(source_ / "album" / "song.wav", {.seconds = 0.3});
    writeText(source_ / "album" / "data.xyz", "no audio here");
    struct Case {
        bool acceptNonMedia, copyNotConverted;
        size_t items;
        std::vector<std::string> files;
        const char* dataCompletion;
    };
    // Three cases: neither flag leaves data.xyz out; copying yields "Copied" and a copied file;
    // accepting tries it, and it fails with no output.
    for (const Case& c : {Case{false, false, 1, {"song.mp3"}, ""}, Case{false, true, 2, {"data.xyz", "song.mp3"}, "Copied"},
                          Case{true, false, 2, {"song.mp3"}, "Failed: "}}) {
        fs::remove_all(destination_);
        fs::create_directories(destination_);
        // Releases the previous case's list by hand, since convert() creates a new one into list_.
        watcher_.reset();
        if (list_)
            TQKitConversionListRelease(list_);
        settings_.acceptNonMediaFiles = c.acceptNonMedia;
        settings_.copyNotConvertedFiles = c.copyNotConverted;
        convert({(source_ / "album").string()});
        EXPECT_EQ(TQKitConversionListItemCount(list_), c.items);
        EXPECT_EQ(filesUnder(destination_), c.files);
        if (c.items == 2) {
            // rfind(prefix, 0) == 0 tests for a prefix, so "Failed: " matches any reason.
            EXPECT_EQ(completionOf("data.xyz").rfind(c.dataCompletion, 0), 0u) << completionOf("data.xyz");
        }
    }
}

// One overwrite case; the instantiation below pairs policy 0 with overwrite, 1 with skip and 2
// with new version.
struct PolicyCase {
    const char* name;
    int policy;
    bool backup;
    std::vector<std::string> files; // in the destination afterwards
    const char* keptOldAs;          // where the old result's bytes are, or ""
    const char* completion;
};

// Each PolicyCase runs as a separate instance of the converter fixture.
class OverwritePolicyTest : public ConverterTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(OverwritePolicyTest, ExistingResultsAreTreatedAsThePolicySays)
{
    const PolicyCase& c = GetParam();
    test::writeToneWav(source_ / "song.wav", {.seconds = 0.3});
    writeText(destination_ / "song.mp3", "old result");
    // "song (1).mp3" is already taken, so a new version has to become "song (2).mp3".
    writeText(destination_ / "song (1).mp3", "an older version");
    settings_.overwritePolicy = c.policy;
    settings_.backupPreviousVersion = c.backup;
    convert({(source_ / "song.wav").string()});
    EXPECT_EQ(filesUnder(destination_), c.files);
    // An empty keptOldAs means the old bytes are not looked for.
    if (*c.keptOldAs) {
        EXPECT_EQ(contentsOf(destination_ / c.keptOldAs), "old result");
    }
    EXPECT_EQ(completionOf("song.wav"), c.completion);
    // A single-file batch reports one title, the file's name with its full path, whereas a folder
    // batch reports none.
    ASSERT_EQ(watcher_->titles().size(), 1u);
    EXPECT_EQ(watcher_->titles()[0].title, "song.wav");
    EXPECT_EQ(watcher_->titles()[0].path, (source_ / "song.wav").string());
}

// The last argument names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Policies, OverwritePolicyTest,
    ::testing::Values(
        PolicyCase{"overwrite", 0, false, {"song (1).mp3", "song.mp3"}, "", "Converted"},
        PolicyCase{"overwrite_with_backup", 0, true, {"song (1).mp3", "song (backup).mp3", "song.mp3"}, "song (backup).mp3", "Converted"},
        PolicyCase{"skip", 1, false, {"song (1).mp3", "song.mp3"}, "song.mp3", "Skipped: the destination file exists"},
        PolicyCase{"new_version", 2, false, {"song (1).mp3", "song (2).mp3", "song.mp3"}, "song.mp3", "Converted"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConverterTest, SourcesOfOneBatchThatNameTheSameResultKeepBoth)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 0.3});
    // a.flac is made from a.wav beside it, so both sources name the result a.mp3.
    ItemJob flac{.sourcePath = source_ / "a.wav", .outputPath = source_ / "a.flac", .settings = {OutputFormat::Flac, FlacOptions{}}};
    ASSERT_TRUE(InProcessItemRunner().run(flac, std::atomic<bool>(false), nullptr).status.isOk());
    settings_.overwritePolicy = 0;
    convert({(source_ / "a.wav").string(), (source_ / "a.flac").string()});
    // Even under policy 0, the second source of the batch takes " (1)" rather than replacing the
    // first one's result.
    EXPECT_EQ(filesUnder(destination_), (std::vector<std::string>{"a (1).mp3", "a.mp3"}));
    EXPECT_EQ(TQKitConversionListSucceededCount(list_), 2u);
}

TEST_F(ConverterTest, TwoBatchesWritingIntoOneFolderAtOnceKeepTheirResultsApart)
{
    // Two 20-second tones of different pitch, each in its own list, started back to back into one
    // destination.
    test::writeToneWav(source_ / "low.wav", {.frequency = 440, .seconds = 20});
    test::writeToneWav(source_ / "high.wav", {.frequency = 1000, .seconds = 20});
    settings_.output = {OutputFormat::Flac, FlacOptions{}};
    startConverter();
    TQKitConversionList* lists[2] = {};
    std::unique_ptr<test::ListWatcher> watchers[2];
    for (int i = 0; i < 2; ++i) {
        TQKitConversionListCreate(&lists[i]);
        TQKitConversionListSetBatchSettings(lists[i], settings_);
        watchers[i] = std::make_unique<test::ListWatcher>(lists[i]);
        TQKitConversionListAddSources(lists[i], {(source_ / (i ? "high.wav" : "low.wav")).string()}, 0, 0);
    }
    TQKitConversionStart(converter_, lists[0]);
    TQKitConversionStart(converter_, lists[1]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(watchers[i]->waitFinished());
        watchers[i].reset();
        TQKitConversionListRelease(lists[i]);
    }
    // The probed pitch shows each FLAC holds its own source's audio, within 5 and 10 Hz.
    EXPECT_NEAR(test::AudioProbe::of(destination_ / "low.flac").frequency, 440, 5);
    EXPECT_NEAR(test::AudioProbe::of(destination_ / "high.flac").frequency, 1000, 10);
}

TEST_F(ConverterTest, ASourceIsNeverReplacedByItsOwnResult)
{
    // song.mp3 is made first by converting a WAV, so the source is already an MP3.
    ItemJob job{.sourcePath = home_.path() / "t.wav", .outputPath = source_ / "song.mp3",
                .settings = {OutputFormat::Mp3, Mp3Options{}}};
    test::writeToneWav(job.sourcePath, {.seconds = 0.5});
    ASSERT_TRUE(InProcessItemRunner().run(job, std::atomic<bool>(false), nullptr).status.isOk());
    const std::string original = contentsOf(source_ / "song.mp3");
    // The destination is the source's own folder, and policy 0 would otherwise replace song.mp3.
    settings_.asSourceFolder = true;
    settings_.overwritePolicy = 0;
    convert({(source_ / "song.mp3").string()});
    EXPECT_EQ(contentsOf(source_ / "song.mp3"), original);
    // The result takes "song (1).mp3", and the source's bytes stay unchanged.
    EXPECT_EQ(filesUnder(source_), (std::vector<std::string>{"song (1).mp3", "song.mp3"}));
}

// A pattern whose tags are all missing would name every result "-": each keeps its source's name.
TEST_F(ConverterTest, ARenamePatternWithoutAnyValueKeepsTheSourcesName)
{
    test::writeToneWav(source_ / "first.wav", {.seconds = 0.3});
    test::writeToneWav(source_ / "second.wav", {.seconds = 0.3});
    settings_.output = {OutputFormat::Mp3, Mp3Options{}};
    settings_.renameFiles = true;
    settings_.fileNamePattern = "{{artist}} - {{title}}";
    convert({(source_ / "first.wav").string(), (source_ / "second.wav").string()});
    // Both results keep their sources' names instead of sharing one empty-valued name.
    EXPECT_EQ(filesUnder(destination_), (std::vector<std::string>{"first.mp3", "second.mp3"}));
}

TEST_F(ConverterTest, NamesFromHostileTagsStayInsideTheDestination)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 0.3});
    settings_.renameFiles = true;
    settings_.fileNamePattern = "{{artist}}";
    settings_.organizeFolders = true;
    settings_.folderPattern = "{{album}}";
    TQKitConverterOptions options;
    // The renderer returns raw tag values with no cleaning, so whatever keeps the names inside the
    // destination has to come from the converter.
    options.renderer = [](const std::string& pattern, const TagSet& tags, bool) {
        return pattern == "{{artist}}" ? tags.value("ARTIST") : tags.value("ALBUM");
    };
    startConverter(options);
    TQKitConversionListCreate(&list_);
    TQKitConversionListSetBatchSettings(list_, settings_);
    test::ListWatcher tagger(list_);
    // For requests of type 17, the watcher answers with an artist made of parent steps and an
    // album starting at the root and holding a control byte.
    tagger.tags = [](uint32_t type, TQKitTagList& tags) {
        if (type == 17)
            tags = {{"artist", "../../../../etc/passwd"}, {"album", "/../..\x01/."}};
    };
    TQKitConversionListAddSources(list_, {(source_ / "a.wav").string()}, 0, 0);
    TQKitConversionStart(converter_, list_);
    ASSERT_TRUE(tagger.waitFinished());
    const auto files = filesUnder(destination_);
    ASSERT_EQ(files.size(), 1u);
    // Exactly one file, and no ".." anywhere in its path relative to the destination.
    for (const auto& f : files)
        EXPECT_EQ(f.find(".."), std::string::npos) << f;
    EXPECT_EQ(completionOf("a.wav"), "Converted");
}

// The folder's cover sorts before its tracks, and still waits to learn where they went; on a second
// run that skips existing files, the tracks' results of the first run still say where that is.
TEST_F(ConverterTest, CopiedImagesAndTextsGoBesideTheirTracksInOrganizedFolders)
{
    for (const char* name : {"track 1.wav", "track 2.wav"})
        test::writeToneWav(source_ / "album" / name, {.seconds = 0.3});
    writeText(source_ / "album" / "folder.png", "png bytes");
    writeText(source_ / "album" / "notes.txt", "liner notes");
    settings_.copyImagesAndTexts = true;
    settings_.organizeFolders = true;
    settings_.folderPattern = "{{artist}}/{{album}}";
    startConverter();
    // The first run overwrites; the second skips, so every item reads "Skipped" while the same
    // four files stay in place.
    for (const int overwritePolicy : {0, 1}) {
        SCOPED_TRACE(overwritePolicy == 0 ? "first run" : "second run, skipping");
        settings_.overwritePolicy = overwritePolicy;
        TQKitConversionListCreate(&list_);
        TQKitConversionListSetBatchSettings(list_, settings_);
        test::ListWatcher tagger(list_);
        tagger.tags = [](uint32_t type, TQKitTagList& tags) {
            if (type == 17)
                tags = {{"artist", "Nora Vale"}, {"album", "Northern Lights"}};
        };
        TQKitConversionListAddSources(list_, {(source_ / "album").string()}, 0, 0);
        TQKitConversionStart(converter_, list_);
        ASSERT_TRUE(tagger.waitFinished());
        EXPECT_EQ(filesUnder(destination_),
                  (std::vector<std::string>{"Nora Vale/Northern Lights/folder.png", "Nora Vale/Northern Lights/notes.txt",
                                            "Nora Vale/Northern Lights/track 1.mp3",
                                            "Nora Vale/Northern Lights/track 2.mp3"}));
        for (const char* name : {"track 1.wav", "track 2.wav", "folder.png", "notes.txt"})
            EXPECT_EQ(completionOf(name).starts_with("Skipped"), overwritePolicy == 1) << name;
        // list_ is set to null, so TearDown does not release it again.
        TQKitConversionListRelease(list_);
        list_ = nullptr;
    }
}

TEST_F(ConverterTest, TagsAnsweredByTheApplicationAreWrittenAndTheItemFolderIsEmptiedThenRemoved)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 0.3});
    // M4A output.
    settings_.output = {OutputFormat::M4a, M4aOptions{}};
    startConverter();
    TQKitConversionListCreate(&list_);
    TQKitConversionListSetBatchSettings(list_, settings_);
    test::ListWatcher watcher(list_);
    std::map<uint32_t, TQKitTagList> seen;
    std::string itemFolder;
    watcher.tags = [&](uint32_t type, TQKitTagList& tags) {
        seen[type] = tags;
        if (type != 17)
            return;
        // Takes the item folder from the second entry of the type-17 request and places a fake PNG
        // there.
        itemFolder = tags[1].second;
        writeText(fs::path(itemFolder) / "art.png", "\x89PNG fake picture");
        // This replaces the tags outright: title, track "3/12" and a path to the artwork file.
        tags = {{TQKitTagName(1), "From the application"}, {TQKitTagName(7), "3/12"},
                {"_PATH_ARTWORK", (fs::path(itemFolder) / "art.png").string()}};
    };
    TQKitConversionListAddSources(list_, {(source_ / "a.wav").string()}, 0, 0);
    TQKitConversionStart(converter_, list_);
    ASSERT_TRUE(watcher.waitFinished());
    // Exactly two request types are seen; for type 16 the first entry is the source's local path
    // and the second is _PATH_TEMP.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[16][0], (std::pair<std::string, std::string>{"_PATH_LOCAL", (source_ / "a.wav").string()}));
    EXPECT_EQ(seen[16][1].first, "_PATH_TEMP");
    // The artwork file is gone once the item has finished.
    EXPECT_FALSE(fs::exists(fs::path(itemFolder) / "art.png"));
    // The folder itself goes once its worker has nothing left to do.
    EXPECT_TRUE(becomesTrue([&] { return !fs::exists(itemFolder); }));
    const TagSet written = TagReader::read(destination_ / "a.m4a");
    EXPECT_EQ(written.value("TITLE"), "From the application");
    EXPECT_EQ(written.value("TRACKNUMBER"), "3/12");
    // The written file carries a PNG cover taken from the answered path.
    EXPECT_EQ(written.artwork.mimeType, "image/png");
}

TEST_F(ConverterTest, TheBatchRecordNamesAndFilesResultsByItsPatterns)
{
    ItemJob tagging{.sourcePath = home_.path() / "t.wav", .outputPath = source_ / "x.flac",
                    .settings = {OutputFormat::Flac, FlacOptions{}}};
    // The source x.flac is tagged first with these replacement tags.
    tagging.replacementTags = TagSet{{{"TITLE", "Morning Tide"}, {"ARTIST", "AC/DC"}, {"ALBUM", "Live"},
                                      {"TRACKNUMBER", "3/12"}}, {}};
    test::writeToneWav(tagging.sourcePath, {.seconds = 0.3});
    ASSERT_TRUE(InProcessItemRunner().run(tagging, std::atomic<bool>(false), nullptr).status.isOk());

    TQTaskInfoRecord record;
    // The record is initialised before the destination is set from its characters and length.
    TQKitTaskInfoInit(&record);
    const std::string destination = destination_.string();
    TQKitTaskInfoSetDestination(&record, destination.c_str(), destination.size());
    record.formatCode = 1;
    record.transferTags = true;
    record.organizeDestinationFolders = true;
    record.destinationFolderPattern = "{{artist}}/{{album}}";
    record.renameDestinationFiles = true;
    record.fileNamePattern = "{{trackNumber}} - {{title}}";
    startConverter();
    TQKitConversionListCreate(&list_);
    TQKitConversionListSetTaskInfo(list_, &record);
    test::ListWatcher watcher(list_);
    TQKitConversionListAddSources(list_, {(source_ / "x.flac").string()}, 0, 0);
    record.renameDestinationFiles = false; // the list keeps its own copy
    std::vector<Item*> items;
    TQKitConversionListGetItems(list_, items);
    ASSERT_EQ(items.size(), 1u);
    // The recorder is attached before start, so it sees every change of status.
    ItemRecorder recorder(list_, items[0]);
    TQKitConversionStart(converter_, list_);
    ASSERT_TRUE(watcher.waitFinished());
    // The track number 3/12 becomes "03", and the slash in the artist tag becomes "-", so it does
    // not make an extra folder.
    EXPECT_EQ(filesUnder(destination_), (std::vector<std::string>{"AC-DC/Live/03 - Morning Tide.mp3"}));
    EXPECT_TRUE(recorder.statuses().count(Item::Organizing)) << "placing the result in its organized folder";
    TQTaskInfoRecord back;
    TQKitTaskInfoInit(&back);
    // Read back after the record was altered, the list still reports its own copy's pattern and
    // renaming.
    TQKitConversionListGetTaskInfo(list_, &back);
    EXPECT_EQ(back.fileNamePattern, "{{trackNumber}} - {{title}}");
    EXPECT_TRUE(back.renameDestinationFiles);
}

} // namespace
} // namespace sonvale::engine
