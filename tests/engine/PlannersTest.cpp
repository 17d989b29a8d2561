/*
 * Tests three planning steps of a conversion batch. EncoderPlanner::plan turns an output format
 * with its options and a SourceInfo into an EncoderPlan, returning a Status, and checkSize
 * measures a frame count against the plan's maxAudioBytes. TaskInfoMapping::fromRecord turns a
 * TQTaskInfoRecord into BatchSettings. DestinationPlanner, built from BatchSettings and an
 * optional pattern renderer, answers pathFor with a Status and a path. The encoder tests reuse one
 * plan across calls, so each expectation reads the plan the call just before it filled.
 */
#include <gtest/gtest.h>

#include "engine/DestinationPlanner.h"
#include "engine/EncoderPlanner.h"
#include "engine/TagListNames.h"
#include "engine/TaskInfoMapping.h"
#include "platform/tqkit/TQKitPatternRenderer.h"

namespace sonvale::engine {
namespace {

// Two sources cover both branches of the planner: lossless 24-bit stereo at 96 kHz with no bit
// rate, and lossy mono at 160 kb/s with no bit depth.
SourceInfo flac96k() { return {.codecName = "flac", .sampleRate = 96000, .channels = 2, .bitsPerSample = 24}; }
SourceInfo mp3At160() { return {.codecName = "mp3", .sampleRate = 44100, .channels = 1, .bitRate = 160000}; }

TEST(EncoderPlannerTest, AutomaticAndAsSourceChoicesResolveAgainstTheSource)
{
    EncoderPlan plan;
    // A CBR rate of 0 leaves the rate to the planner, which then looks at the source.
    ASSERT_TRUE(EncoderPlanner::plan({OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 0}}, mp3At160(), plan).isOk());
    EXPECT_EQ(plan.bitRate, 160000) << "a lossy source keeps its rate";
    EXPECT_EQ(plan.channels, 1) << "as the source: mono stays mono";
    ASSERT_TRUE(EncoderPlanner::plan({OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 0}}, flac96k(), plan).isOk());
    EXPECT_EQ(plan.bitRate, 320000) << "lossless gets the top rate";
    EXPECT_EQ(plan.sampleRate, 48000) << "the highest MP3 rate not above the source's";
    // A 16 kb/s rate with channel mode 0 shows the rate alone decides the mode.
    ASSERT_TRUE(EncoderPlanner::plan({OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 16, .channelMode = 0}}, flac96k(), plan).isOk());
    EXPECT_EQ(plan.mp3ChannelMode, 3) << "below 24 kbps the result is mono";
    // The 192 kHz request is clamped to 96 kHz. The expected 256000 is 128000 for each of the two
    // FLAC channels.
    ASSERT_TRUE(EncoderPlanner::plan({OutputFormat::M4a, M4aOptions{.codec = 37, .sampleRate = 192000}}, flac96k(), plan).isOk());
    EXPECT_EQ(plan.sampleRate, 96000) << "AAC's highest rate";
    EXPECT_EQ(plan.bitRate, 256000) << "automatic AAC: 128 kb/s a channel from a lossless source";
    ASSERT_TRUE(EncoderPlanner::plan({OutputFormat::M4a, M4aOptions{.codec = 37}}, mp3At160(), plan).isOk());
    EXPECT_EQ(plan.bitRate, 160000) << "automatic AAC keeps a lossy source's rate";
    const SourceInfo mp3At150{.codecName = "mp3", .sampleRate = 44100, .channels = 2, .bitRate = 150000};
    // 150 kb/s is not an offered AAC rate, so the planner rounds up to the next one, 160 kb/s,
    // rather than down.
    ASSERT_TRUE(EncoderPlanner::plan({OutputFormat::M4a, M4aOptions{.codec = 37}}, mp3At150, plan).isOk());
    EXPECT_EQ(plan.bitRate, 160000) << "the offered rate at or above the source's";
    // PCM codec 0 follows the source's depth and the container's byte order: 24-bit FLAC gives
    // little-endian 24-bit for WAV, and the depthless MP3 gives big-endian 16-bit for AIFF.
    ASSERT_TRUE(EncoderPlanner::plan({OutputFormat::Wav, PcmOptions{.codec = 0}}, flac96k(), plan).isOk());
    EXPECT_EQ(plan.codec, AV_CODEC_ID_PCM_S24LE);
    ASSERT_TRUE(EncoderPlanner::plan({OutputFormat::Aiff, PcmOptions{.codec = 0}}, mp3At160(), plan).isOk());
    EXPECT_EQ(plan.codec, AV_CODEC_ID_PCM_S16BE) << "a lossy source counts as 16 bits";
    EXPECT_FALSE(EncoderPlanner::plan({OutputFormat::Aiff, PcmOptions{.codec = 7}}, mp3At160(), plan).isOk())
        << "a WAV-only codec is no AIFF codec";
    // A format paired with another format's options block is refused.
    EXPECT_FALSE(EncoderPlanner::plan({OutputFormat::Flac, Mp3Options{}}, mp3At160(), plan).isOk());
}

// Traced: 2700 s × 96000 × 6 channels × 3 bytes = 4,665,600,000 bytes, above AIFF's 32-bit limit
// of 4,294,967,295. As 16-bit stereo it needs 1,036,800,000 bytes and fits. WAV is not held to
// that limit here.
TEST(EncoderPlannerTest, AnAiffResultOverFourGigabytesFailsBeforeAnyWork)
{
    // 45 minutes of 6 channels at 24 bits and 96 kHz: 4.7 GB.
    const SourceInfo big{.codecName = "pcm_s24le", .sampleRate = 96000, .channels = 6, .bitsPerSample = 24,
                         .durationSeconds = 45 * 60, .durationIsExact = true};
    EncoderPlan plan;
    const Status aiff = EncoderPlanner::plan({OutputFormat::Aiff, PcmOptions{}}, big, plan);
    ASSERT_FALSE(aiff.isOk());
    // The message is matched by substring, so rewording it in the planner breaks this test.
    EXPECT_NE(aiff.message().find("the 4.3 GB of audio an AIFF file can hold"), std::string::npos) << aiff.message();
    EXPECT_TRUE(EncoderPlanner::plan({OutputFormat::Wav, PcmOptions{}}, big, plan).isOk());
    EXPECT_TRUE(EncoderPlanner::plan({OutputFormat::Aiff, PcmOptions{.codec = 4, .channels = 2}}, big, plan).isOk())
        << "as 16-bit stereo it fits";
}

// An AIFF holds audio up to the byte its 32-bit sizes allow, with room for the header and the tags:
// a source that fills it exactly is planned, one frame more is refused, and the encoder stops at the
// same frame. IMA ADPCM codes 64 samples of a channel in 34 bytes, more than 4 bits a sample.
TEST(EncoderPlannerTest, AnAiffResultIsRefusedFromItsFirstFrameOverTheLimit)
{
    // One row per output layout; a block is the smallest unit the codec writes, one frame for
    // plain PCM and 64 frames for IMA ADPCM.
    struct Row {
        const char* what;
        int32_t codec;
        int channels;
        int64_t bytesPerBlock;  // of all channels
        int64_t framesPerBlock;
    };
    for (const auto& [what, codec, channels, bytesPerBlock, framesPerBlock] :
         {Row{"8-bit mono", 1, 1, 1, 1}, Row{"16-bit stereo", 4, 2, 4, 1}, Row{"24-bit 5.1", 8, 6, 18, 1},
          Row{"IMA ADPCM stereo", 25, 2, 68, 64}}) {
        const SourceInfo source{.codecName = "pcm_s24le", .sampleRate = 44100, .channels = channels, .bitsPerSample = 24};
        EncoderPlan plan;
        ASSERT_TRUE(EncoderPlanner::plan({OutputFormat::Aiff, PcmOptions{.codec = codec}}, source, plan).isOk()) << what;
        // The limit sits within 32 MiB (33,554,432 bytes) below the 32-bit maximum, leaving room
        // for the header and the tags.
        ASSERT_GT(plan.maxAudioBytes, 0xffffffffLL - (32LL << 20)) << what;
        ASSERT_LT(plan.maxAudioBytes, 0xffffffffLL) << what;
        // Only whole blocks count. For IMA ADPCM stereo, maxAudioBytes / 68 whole blocks × 64
        // frames each; any partial block is dropped, so fits + 1 frames would start a block that
        // no longer fits.
        const int64_t fits = plan.maxAudioBytes / bytesPerBlock * framesPerBlock;
        EXPECT_TRUE(EncoderPlanner::checkSize(plan, fits).isOk()) << what;
        EXPECT_FALSE(EncoderPlanner::checkSize(plan, fits + 1).isOk()) << what;

        // With an exact duration, plan itself must reach the same frame limit as checkSize, so a
        // too-long AIFF is refused before any encoding starts.
        SourceInfo exact = source;
        exact.durationIsExact = true;
        exact.durationSeconds = double(fits) / source.sampleRate;
        EXPECT_TRUE(EncoderPlanner::plan({OutputFormat::Aiff, PcmOptions{.codec = codec}}, exact, plan).isOk()) << what;
        exact.durationSeconds = double(fits + 1) / source.sampleRate;
        EXPECT_FALSE(EncoderPlanner::plan({OutputFormat::Aiff, PcmOptions{.codec = codec}}, exact, plan).isOk())
            << what;
    }
}

TEST(TaskInfoMappingTest, EveryFormatsOptionsComeFromTheirBlock)
{
    TQTaskInfoRecord record;
    // The record is reset to its defaults first; the fields below then override only what each
    // step checks.
    TQKitTaskInfoInit(&record);
    // Format codes seen here: 1 gives MP3, 3 AIFF, 5 FLAC, 4 M4A.
    record.formatCode = 1;
    record.mp3Options.cbr = true;
    record.mp3Options.cbrBitRate = 192;
    record.overwritePolicy = 1;
    record.subfolderName = "Playlist";
    BatchSettings s = TaskInfoMapping::fromRecord(record);
    ASSERT_EQ(s.output.format, OutputFormat::Mp3);
    EXPECT_EQ(std::get<Mp3Options>(s.output.options).cbrBitRate, 192);
    EXPECT_EQ(s.overwritePolicy, 1);
    EXPECT_EQ(s.subfolderName, "Playlist");

    // The record keeps its MP3 block from before; only the block of the chosen format is read.
    record.formatCode = 3;
    // Per the checks below, the first value becomes the PCM codec and the third the channel count.
    record.furtherOptions3 = {8, 48000, 1, 0};
    s = TaskInfoMapping::fromRecord(record);
    ASSERT_EQ(s.output.format, OutputFormat::Aiff);
    EXPECT_EQ(std::get<PcmOptions>(s.output.options).codec, 8);
    EXPECT_EQ(std::get<PcmOptions>(s.output.options).channels, 1);

    record.formatCode = 5;
    // The sixth value becomes the FLAC tags format.
    record.furtherOptions5 = {44100, 2, 3, 2, 0, 1};
    s = TaskInfoMapping::fromRecord(record);
    ASSERT_EQ(s.output.format, OutputFormat::Flac);
    EXPECT_EQ(std::get<FlacOptions>(s.output.options).tagsFormat, 1);

    record.formatCode = 4;
    record.m4aOptions.codec = 43;
    s = TaskInfoMapping::fromRecord(record);
    EXPECT_EQ(std::get<M4aOptions>(s.output.options).codec, 43);
}


TEST(TaskInfoMappingTest, EffectsPlaylistAndSourceFieldsReachTheBatch)
{
    using effects::NormalizationMethod;
    // This record is only default-constructed, without TQKitTaskInfoInit.
    TQTaskInfoRecord record;
    record.peakTargetLevel = 0; // normalization off: method 0 with both targets 0
    record.r128TargetLevel = 0;
    record.automaticVolumeControl = true;
    BatchSettings s = TaskInfoMapping::fromRecord(record);
    EXPECT_EQ(s.effects.normalization, NormalizationMethod::Off);
    // Automatic volume control is dropped whenever normalization is off, even if the record asks
    // for it.
    EXPECT_FALSE(s.effects.automaticVolumeControl) << "volume control only comes with normalization";

    // Method 3 with an R128 target selects loudness normalization at that target.
    record.normalizationMethod = 3;
    record.r128TargetLevel = -16;
    record.limitDurationMs = 2000;
    record.fadeInMs = 500;
    record.fadeOutMs = 700;
    record.trimSilence = true;
    record.trimSilenceThreshold = -50;
    record.supportCUESheets = record.acceptPlaylists = record.acceptShortcuts = true;
    record.acceptedPlaylistType = 32;
    record.loadTagsFromNetwork = record.moveToTrashSourceFiles = true;
    record.artworkConversion = kTQTaskInfoArtworkToPNG;
    record.maxArtworkSize = 600;
    // In order: create playlist, merge playlist, playlist type, sort order.
    record.playlist = {true, true, 8, 0x105};
    record.secondName = "Road Trip";
    s = TaskInfoMapping::fromRecord(record);
    EXPECT_EQ(s.effects.normalization, NormalizationMethod::Loudness);
    EXPECT_EQ(s.effects.loudnessTargetLufs, -16);
    EXPECT_TRUE(s.effects.automaticVolumeControl);
    EXPECT_EQ(std::tie(s.effects.durationLimitMs, s.effects.fadeInMs, s.effects.fadeOutMs), std::tuple(2000, 500, 700));
    EXPECT_TRUE(s.effects.trimSilence);
    EXPECT_EQ(s.effects.silenceThresholdDbfs, -50);
    EXPECT_TRUE(s.cueSheets && s.acceptPlaylists && s.acceptShortcuts && s.tagsFromNetwork && s.moveSourcesToBin);
    EXPECT_EQ(s.acceptedPlaylistType, 32);
    EXPECT_EQ(s.artwork.format, artwork::ArtworkFormat::Png);
    EXPECT_EQ(s.artwork.maxSize, 600);
    EXPECT_TRUE(s.createPlaylist && s.mergePlaylist);
    EXPECT_EQ(std::tie(s.playlistType, s.playlistSortOrder), std::tuple(8, 0x105));
    // playlistName is still empty here, so the second name is used; setting it below takes
    // precedence.
    EXPECT_EQ(s.playlistName, "Road Trip") << "an empty playlist name takes the second name";
    record.playlistName = "Mix";
    EXPECT_EQ(TaskInfoMapping::fromRecord(record).playlistName, "Mix");
}

// Each case is one destination request with the settings it runs under; expected is either the
// full result path or a failure marker.
struct DestinationCase {
    const char* name;
    BatchSettings settings;
    DestinationPlanner::Request request;
    const char* expected; // or "!" + the start of the failure
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const DestinationCase& c, std::ostream* os) { *os << c.name; }

class DestinationPlannerTest : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(DestinationPlannerTest, PlacesTheResult)
{
    const DestinationCase& c = GetParam();
    // No pattern renderer is passed, since none of these settings rename files or organize
    // folders.
    DestinationPlanner planner(c.settings, nullptr);
    std::filesystem::path path;
    const Status status = planner.pathFor(c.request, path);
    if (c.expected[0] == '!') {
        ASSERT_FALSE(status.isOk());
        // rfind at position 0 is a starts-with check on the failure message.
        EXPECT_EQ(status.message().rfind(c.expected + 1, 0), 0u) << status.message();
    } else {
        ASSERT_TRUE(status.isOk()) << status.message();
        EXPECT_EQ(path.string(), c.expected);
    }
}

// Builds settings with only the destination, the folder-replication flag and the subfolder name
// set.
BatchSettings to(const char* folder, bool replicate = false, const char* subfolder = "")
{
    BatchSettings s;
    s.destinationFolder = folder;
    s.replicateFolders = replicate;
    s.subfolderName = subfolder;
    return s;
}

// A request holds the source path, the base folder it was added from, the output extension and
// tags. With replication, the base folder's own name is kept: base /music/a and source /music/a/b
// give /out/a/b. With an empty base nothing is replicated. The subfolder "../My List" comes out as
// "-My List", so it cannot leave the destination.
INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationPlannerTest,
    ::testing::Values(
        DestinationCase{"flat", to("/out"), {"/music/a/b/song.flac", "/music/a", "mp3", {}}, "/out/song.mp3"},
        DestinationCase{"replicated", to("/out", true), {"/music/a/b/song.flac", "/music/a", "mp3", {}}, "/out/a/b/song.mp3"},
        DestinationCase{"trailing_separator", to("/out/"), {"/music/song.flac", "", "mp3", {}}, "/out/song.mp3"},
        DestinationCase{"trailing_separators_replicated", to("/out//", true), {"/music/a/b/song.flac", "/music/a", "mp3", {}},
                        "/out/a/b/song.mp3"},
        DestinationCase{"root", to("/"), {"/music/song.flac", "", "mp3", {}}, "/song.mp3"},
        DestinationCase{"single_file_not_replicated", to("/out", true), {"/music/a/song.flac", "", "mp3", {}}, "/out/song.mp3"},
        DestinationCase{"playlist_subfolder", to("/out", true, "../My List"), {"/m/a/s.wav", "/m/a", "m4a", {}}, "/out/-My List/s.m4a"},
        DestinationCase{"beside_source", [] { auto s = to(""); s.asSourceFolder = true; return s; }(),
                        {"/music/a/song.flac", "", "flac", {}}, "/music/a/song.flac"},
        DestinationCase{"remote_escapes_decoded", to("/out"), {"https://host/path/track%201.wav?x=%20", "", "mp3", {}},
                        "/out/track 1.mp3"},
        DestinationCase{"remote_latin1_escape_kept_as_byte", to("/out"),
                        {"https://host/caf%E9%20noir.wav", "", "mp3", {}}, "/out/caf\xe9 noir.mp3"},
        DestinationCase{"remote_escaped_separator_stays_in_the_name", to("/out"),
                        {"https://host/a%2F..%2Fb.wav", "", "mp3", {}}, "/out/a-..-b.mp3"},
        DestinationCase{"hidden_name", to("/out"), {"/music/.hidden.flac", "", "mp3", {}}, "/out/hidden.mp3"},
        DestinationCase{"latin1_name_kept", to("/out"), {"/music/caf\xe9 latin1.wav", "", "mp3", {}},
                        "/out/caf\xe9 latin1.mp3"},
        DestinationCase{"no_destination", to(""), {"/music/song.flac", "", "mp3", {}}, "!no destination folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// Characters that turn or hide a part of a name never reach a result's name, whether they come
// from the source's name, a page's title, its tags or what a tag service answered.
TEST(DestinationPlannerTest, NamesReadAsTheyAreWithoutTurnedOrHiddenCharacters)
{
    struct Case {
        const char* what;
        DestinationPlanner::Request request;
        const char* expected;
    };
    // Builds a tag set with a title and an artist, the two values the patterns below use.
    const auto titled = [](const char* title, const char* artist = "Harbour") {
        return TagSet{{{"TITLE", title}, {"ARTIST", artist}}, {}};
    };
    // The fifth request field, used in the second case, is a page title that stands in for the
    // source's name. A name left empty once hidden characters go becomes Untitled, while
    // zero-width joiners inside an emoji sequence are kept.
    const Case cases[] = {
        {"an override in the source's name", {"/m/evil\u202Egnp.exe.flac", "", "mp3", {}}, "/out/evilgnp.exe.mp3"},
        {"isolates and a zero-width space in a page's title",
         {"https://host/watch?v=1", "", "mp3", {}, "Live \u2067at\u2069 the Dock\u200B.mp4"}, "/out/Live at the Dock.mp3"},
        {"a byte-order mark and direction marks", {"/m/\uFEFFa\u200Eb\u200Fc.wav", "", "mp3", {}}, "/out/abc.mp3"},
        {"a title made of hidden characters only", {"/m/\u202E\u200B\u2060.wav", "", "mp3", {}}, "/out/Untitled.mp3"},
        {"joiners of an emoji sequence stay", {"/m/\U0001F468\u200D\U0001F469.wav", "", "mp3", {}},
         "/out/\U0001F468\u200D\U0001F469.mp3"},
        {"a title tag", {"/m/a.flac", "", "mp3", titled("Blue\u200BLanterns\u202Egnp.exe")},
         "/out/Harbour/Harbour - BlueLanternsgnp.exe.mp3"},
        {"an artist answered by a tag service", {"/m/a.flac", "", "mp3", titled("Song", "\u202Bcba\u202C\u2066Quiet\u2069")},
         "/out/cbaQuiet/cbaQuiet - Song.mp3"},
    };
    // Renaming and folder organizing make both tag patterns apply, so tag values reach both the
    // folder and the file name, as in /out/Harbour/Harbour - ….
    BatchSettings settings = to("/out");
    settings.renameFiles = true;
    settings.fileNamePattern = "{{artist}} - {{title}}";
    settings.organizeFolders = true;
    settings.folderPattern = "{{artist}}";
    // The renderer passes the folders flag through and asks for an empty result when a name
    // pattern has no values. It renders the values that TagListNames::valuesFor takes from the
    // tags.
    const DestinationPlanner planner(settings, [](const std::string& pattern, const TagSet& tags, bool folders) {
        TQKitPatternRenderOptions options;
        options.folders = folders;
        options.fallbackName = "";
        options.emptyWithoutValues = !folders;
        return TQKitPatternRenderPath(pattern, TagListNames::valuesFor(tags), options);
    });
    for (const Case& c : cases) {
        std::filesystem::path path;
        ASSERT_TRUE(planner.pathFor(c.request, path).isOk()) << c.what;
        EXPECT_EQ(path.string(), c.expected) << c.what;
    }
}

} // namespace
} // namespace sonvale::engine
