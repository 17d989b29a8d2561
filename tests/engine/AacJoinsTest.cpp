// A gapless album in AAC: its tracks decoded and played one after the other must sound as the
// album does, with no glitch where one track ends and the next begins. Measured as the coding
// error around each join against the error of one continuous encode of the album over the same
// frames: real music changes from one moment to the next, so only the same frames coded without a
// join show what the join should reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

#include "engine/BridgedStretch.h"
#include "engine/FfmpegHandles.h"
#include "engine/SharedEncodeLayout.h"
#include "engine/TagReader.h"
#include "platform/system/XdgPaths.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"
#include "tests/engine/DoneBytesLog.h"

namespace sonvale::engine {
namespace {

// Four tracks that start between AAC frames: at 0, 2 s + 17 CD frames, 4 s + 40 and 6 s + 3.
constexpr std::array<int64_t, 4> kTrackStartsCd = {0, 2 * 75 + 17, 4 * 75 + 40, 6 * 75 + 3};
constexpr double kAlbumSeconds = 8;
constexpr int64_t kJoinWindow = 1024; // frames on each side of a join: an AAC frame
constexpr int64_t kOpening = 8 * kJoinWindow; // a track's first frames, where a cold coder shows
constexpr int64_t kAacFrame = 1024;

// An album of one stretch of music at its own rate, split into four tracks.
struct Album {
    int rate = 44100;
    std::vector<double> samples; // stereo
    std::array<int64_t, 4> startsCd = kTrackStartsCd;
    int64_t trackStart(int track) const { return startsCd[size_t(track)] * rate / 75; }
    int64_t frames() const { return int64_t(samples.size()) / 2; }
};

// Music that keeps going across the joins: a chord whose voices swell and fade at their own pace.
Album chord(double seconds = kAlbumSeconds)
{
    constexpr int kRate = 44100;
    std::vector<double> samples;
    for (int64_t frame = 0; frame < int64_t(seconds * kRate); ++frame) {
        const double t = double(frame) / kRate;
        double left = 0, right = 0;
        int voice = 0;
        for (const double hz : {196.0, 293.7, 392.0, 587.3, 1174.7, 2349.3}) {
            const double swell = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * (0.3 + 0.17 * voice) * t);
            const double value = 0.06 * swell * std::sin(2 * std::numbers::pi * hz * t);
            left += value;
            right += voice++ % 2 ? value : 0.5 * value;
        }
        samples.push_back(left);
        samples.push_back(right);
    }
    return {kRate, std::move(samples)};
}

// Real music: drums, bass and pads of a packaged Creative Commons album, at 48 kHz, from `second` on.
Album music(const char* piece, int second)
{
    const test::DecodedAudio stretch = test::realMusic(second * 75, int64_t((second + kAlbumSeconds) * 75), piece);
    return {stretch.sampleRate, stretch.samples};
}

// The coded frames of an MP4 file as they are stored, its edit list left aside.
std::vector<std::string> codedFrames(const fs::path& path)
{
    std::vector<std::string> frames;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "ignore_editlist", "1", 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return frames;
    InputFormatPtr format(raw);
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        frames.emplace_back(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
        av_packet_unref(packet.get());
    }
    return frames;
}

struct ErrorSum {
    double error = 0, music = 0;

    // Adds the frames [from, to) of `decoded` against `original`.
    ErrorSum& add(const std::vector<double>& original, const std::vector<double>& decoded, int64_t from, int64_t to)
    {
        for (int64_t i = from * 2; i < to * 2; ++i) {
            const double e = decoded[size_t(i)] - original[size_t(i)];
            error += e * e;
            music += original[size_t(i)] * original[size_t(i)];
        }
        return *this;
    }
    // The coding error in dB under the music.
    double db() const { return 10 * std::log10(error / music); }
};

std::string cueSheet(const Album& album)
{
    std::string sheet = "TITLE \"Joins\"\nFILE \"album.wav\" WAVE\n";
    for (int track = 0; track < 4; ++track) {
        const int64_t cdFrames = album.startsCd[size_t(track)];
        char entry[96];
        std::snprintf(entry, sizeof entry, "  TRACK %02d AUDIO\n    TITLE \"T%d\"\n    INDEX 01 %02lld:%02lld:%02lld\n",
                      track + 1, track + 1, (long long)(cdFrames / 75 / 60), (long long)(cdFrames / 75 % 60),
                      (long long)(cdFrames % 75));
        sheet += entry;
    }
    return sheet;
}

class AacJoinsTest : public ConverterFixture {
protected:
    void SetUp() override
    {
        ConverterFixture::SetUp();
        // Variable bit rate: the coder's quality is steady, so the same music coded without a join
        // is a fair measure of what the joins should reach.
        settings_.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .quality = 3, .bitRateMode = 4}};
        settings_.cueSheets = true;
        settings_.stripTags = true;
    }

    // Converts the sources into an empty destination; the results, decoded, in the order of their names.
    std::vector<test::DecodedAudio> results(const std::vector<std::string>& sources,
                                            const std::function<test::DecodedAudio(const fs::path&)>& decode)
    {
        fs::remove_all(destination_);
        fs::create_directories(destination_);
        convert(sources);
        releaseList();
        std::vector<test::DecodedAudio> decoded;
        for (const std::string& name : filesUnder(destination_))
            decoded.push_back(decode(destination_ / name));
        return decoded;
    }

    // One worker: nothing else could run while an image is encoded, so its tracks are cut from one
    // encode of it.
    void oneWorker() { startConverter({.workers = 1}); }

    static std::vector<double> joined(const std::vector<test::DecodedAudio>& tracks)
    {
        std::vector<double> samples;
        for (const test::DecodedAudio& track : tracks)
            samples.insert(samples.end(), track.samples.begin(), track.samples.end());
        return samples;
    }

    // The album coded in one piece, decoded: its coding error is the reference of the joins.
    std::vector<double> continuousEncode(const fs::path& albumWav)
    {
        settings_.cueSheets = false;
        const std::vector<test::DecodedAudio> whole = results({albumWav.string()}, test::decodeAudio);
        settings_.cueSheets = true;
        return whole.size() == 1 ? whole[0].samples : std::vector<double>();
    }

    // The album as a WAV image with a sheet of four tracks, in a folder of its own.
    fs::path writeImage(const std::string& name, const Album& album)
    {
        const fs::path folder = source_ / name;
        test::writeWav(folder / "album.wav", album.samples, album.rate, 2, 24);
        writeText(folder / "album.cue", cueSheet(album));
        return folder;
    }

    // Which openings of tracks are held to a continuous encode's: each on its own, or all of the
    // album's together. An average bit rate's rate control codes a few frames up to 9 dB otherwise
    // wherever the frames lie otherwise on the music, in one encode as in the other, so one track's
    // opening can only be held to the album's.
    enum class Openings { EachTrack, Together };

    // Prints the table of errors and checks that the coding error over the frames around each join
    // stays within 3 dB of a continuous encode's over the same frames, and over the tracks' openings.
    void expectSeamlessJoins(const std::string& what, const Album& album, const std::vector<double>& joined,
                             const std::vector<double>& continuous, Openings openings = Openings::EachTrack)
    {
        const std::vector<double>& original = album.samples;
        ASSERT_EQ(joined.size(), original.size()) << what << ": the tracks join to the album's length";
        ASSERT_EQ(continuous.size(), original.size());
        ErrorSum allOpenings, allOpeningsReference;
        for (int track = 1; track < 4; ++track) {
            const int64_t join = album.trackStart(track);
            const double steady = ErrorSum()
                                      .add(original, joined, join - album.rate / 2, join - 4 * kJoinWindow)
                                      .add(original, joined, join + 4 * kJoinWindow, join + album.rate / 2)
                                      .db();
            const double before = ErrorSum().add(original, joined, join - kJoinWindow, join).db();
            const double after = ErrorSum().add(original, joined, join, join + kJoinWindow).db();
            const double around = ErrorSum().add(original, joined, join - kJoinWindow, join + kJoinWindow).db();
            const double reference = ErrorSum().add(original, continuous, join - kJoinWindow, join + kJoinWindow).db();
            const double opening = ErrorSum().add(original, joined, join, join + kOpening).db();
            const double openingReference = ErrorSum().add(original, continuous, join, join + kOpening).db();
            allOpenings.add(original, joined, join, join + kOpening);
            allOpeningsReference.add(original, continuous, join, join + kOpening);
            std::printf("%s, join %d: steady %.1f dB, last frames %.1f dB, first frames %.1f dB, join %.1f dB, "
                        "continuous %.1f dB; opening %.1f dB, continuous %.1f dB\n",
                        what.c_str(), track, steady, before, after, around, reference, opening, openingReference);
            EXPECT_LE(around, reference + 3.0) << what << ", join " << track;
            if (openings == Openings::EachTrack) {
                EXPECT_LE(opening, openingReference + 3.0) << what << ", opening of track " << track + 1;
            }
        }
        std::printf("%s, openings: %.1f dB, continuous %.1f dB\n", what.c_str(), allOpenings.db(),
                    allOpeningsReference.db());
        EXPECT_LE(allOpenings.db(), allOpeningsReference.db() + 3.0) << what << ", openings";
    }

    // The results as GStreamer plays them: each as close to the album as what FFmpeg decodes from
    // it, over its first frames (none of them decoded without the frame before) and over the whole
    // of it (nothing moved), and lasting its part of the album. Not sample for sample: where the
    // coder substituted noise for a band, each decoder draws noise of its own.
    void expectGStreamerPlaysAsFFmpeg(const std::string& what, const Album& album)
    {
        const std::vector<std::string> names = filesUnder(destination_);
        ASSERT_EQ(names.size(), 4u) << what;
        std::vector<test::DecodedAudio> played;
        for (int track = 0; track < 4; ++track) {
            const fs::path result = destination_ / names[size_t(track)];
            played.push_back(test::decodeWithGStreamer(result));
            const std::vector<double> decoded = test::decodeAudio(result).samples;
            const int64_t start = album.trackStart(track);
            const int64_t end = track < 3 ? album.trackStart(track + 1) : album.frames();
            const auto error = [&](const std::vector<double>& samples, int64_t to) {
                std::vector<double> inPlace(album.samples.size());
                std::copy_n(samples.begin(), std::min(samples.size(), size_t(end - start) * 2), inPlace.begin() + start * 2);
                return ErrorSum().add(album.samples, inPlace, start, to).db();
            };
            for (const int64_t to : {start + 2 * kJoinWindow, end})
                EXPECT_LE(error(played.back().samples, to), error(decoded, to) + 1.0)
                    << what << ", track " << track + 1 << ", its first " << to - start << " frames";
        }
        expectTrackLengths(what, album, played);
    }

    // Each track lasts exactly its part of the album, the last one too, which ends on a whole
    // millisecond; back to back they are the album.
    static void expectTrackLengths(const std::string& what, const Album& album,
                                   const std::vector<test::DecodedAudio>& tracks)
    {
        ASSERT_EQ(tracks.size(), 4u) << what;
        EXPECT_EQ(int64_t(joined(tracks).size()) / 2, album.frames()) << what;
        for (int track = 0; track < 4; ++track) {
            const int64_t expected = (track < 3 ? album.trackStart(track + 1) : album.frames()) - album.trackStart(track);
            EXPECT_EQ(int64_t(tracks[size_t(track)].samples.size()) / 2, expected) << what << ", track " << track + 1;
        }
    }
};

// Every track of the image, through FFmpeg and as the desktop's players (GStreamer) play them: the
// tracks start with their own first sample, and joined again give the album without a glitch.
TEST_F(AacJoinsTest, TheTracksOfACueImageJoinWithoutAGlitch)
{
    for (const auto& [what, album] : {std::pair("chord", chord()), std::pair("music", music("By-Product", 62)),
                                      std::pair("more music", music("Orbital Elevator", 40))}) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(album.samples.empty()) << "the album of singularity-music is missing (scripts/setup installs it)";
        const fs::path folder = writeImage(what, album);
        const std::vector<double> continuous = continuousEncode(folder / "album.wav");
        expectSeamlessJoins(std::string(what) + ", FFmpeg", album, joined(results({folder.string()}, test::decodeAudio)),
                            continuous);
        if (!test::gstreamerAvailable())
            continue;
        const std::vector<test::DecodedAudio> played = results({folder.string()}, test::decodeWithGStreamer);
        expectTrackLengths("GStreamer", album, played);
        ASSERT_EQ(played.size(), 4u);
        for (int track = 0; track < 4; ++track) {
            const std::vector<double>& samples = played[size_t(track)].samples;
            const int64_t start = album.trackStart(track);
            const int64_t frames = (track < 3 ? album.trackStart(track + 1) : album.frames()) - start;
            const int64_t playedFrames = int64_t(samples.size()) / 2;
            // The track's first frames where they belong (a sample late at most): no lead-in, nothing
            // moved or reversed, coded as well as the album coded in one piece.
            double first = 0;
            for (int late = 0; late <= 1; ++late) {
                std::vector<double> inPlace(continuous);
                std::copy(samples.begin() + late * 2, samples.begin() + (late + kJoinWindow) * 2,
                          inPlace.begin() + start * 2);
                const double error = ErrorSum().add(album.samples, inPlace, start, start + kJoinWindow).db();
                first = late == 0 ? error : std::min(first, error);
            }
            const double reference = ErrorSum().add(album.samples, continuous, start, start + kJoinWindow).db();
            std::printf("%s, GStreamer, track %d: %lld of %lld frames, first frames %.1f dB, continuous %.1f dB\n",
                        what, track + 1, (long long)playedFrames, (long long)frames, first, reference);
            EXPECT_LE(first, reference + 3.0) << "GStreamer, track " << track + 1;
        }
    }
}

// With an effect on, a track still hears its real neighbours, at its own gain: with peak
// normalization (a gain of its own for each track) every join is coded as well as the album coded
// in one piece, measured against the album with each track at its gain.
TEST_F(AacJoinsTest, TheTracksOfACueImageJoinWellWithAnEffectOn)
{
    const Album album = music("By-Product", 62);
    ASSERT_FALSE(album.samples.empty()) << "the album of singularity-music is missing (scripts/setup installs it)";
    const fs::path folder = writeImage("image", album);
    const std::vector<double> continuous = continuousEncode(folder / "album.wav");
    settings_.effects = {.normalization = effects::NormalizationMethod::Peak, .peakTargetPercent = 60};
    const std::vector<test::DecodedAudio> tracks = results({folder.string()}, test::decodeAudio);
    ASSERT_EQ(tracks.size(), 4u);
    // The album as the tracks should sound: each at the gain that least-squares fits its result.
    std::vector<double> gained(album.samples);
    for (int track = 0; track < 4; ++track) {
        const size_t from = size_t(album.trackStart(track)) * 2;
        const std::vector<double>& result = tracks[size_t(track)].samples;
        ASSERT_LE(from + result.size(), gained.size());
        double cross = 0, energy = 0;
        for (size_t i = 0; i < result.size(); ++i) {
            cross += result[i] * album.samples[from + i];
            energy += album.samples[from + i] * album.samples[from + i];
        }
        for (size_t i = 0; i < result.size(); ++i)
            gained[from + i] *= cross / energy;
    }
    const std::vector<double> results = joined(tracks);
    ASSERT_EQ(results.size(), gained.size());
    for (int track = 1; track < 4; ++track) {
        const int64_t join = album.trackStart(track);
        const double around = ErrorSum().add(gained, results, join - kJoinWindow, join + kJoinWindow).db();
        const double reference = ErrorSum().add(album.samples, continuous, join - kJoinWindow, join + kJoinWindow).db();
        std::printf("peak normalized, join %d: %.1f dB, continuous %.1f dB\n", track, around, reference);
        EXPECT_LE(around, reference + 3.0) << "join " << track;
    }
}

// At an average bit rate (the default) the coder's rate control remembers many seconds of music: two
// encodes of the album that differ only in what the coder heard seconds before it differ by up to
// 9 dB at the same frames, and no lead-in brings a track's coder to the state the album's encode has
// there. So the tracks of an image are cut from one encode of it (with a bridge of up to two frames
// coded before each track, so that it starts where a frame does): each holds the frames of that encode
// from two frames before its start (for the decoder to settle) to a frame past its end (for players
// to decode its last frame whole), and the joins are coded as well as the album coded in one piece.
TEST_F(AacJoinsTest, TheTracksOfACueImageAtAnAverageBitRateAreTheFramesOfOneEncode)
{
    oneWorker();
    settings_.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRateMode = 2}};
    for (const auto& [what, album] : {std::pair("chord", chord()), std::pair("music", music("By-Product", 62)),
                                      std::pair("more music", music("Orbital Elevator", 40)),
                                      std::pair("other music", music("Awakening", 30))}) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(album.samples.empty()) << "the album of singularity-music is missing (scripts/setup installs it)";
        const fs::path folder = writeImage(what, album);
        const std::vector<double> continuous = continuousEncode(folder / "album.wav");
        const fs::path albumResult = destination_ / filesUnder(destination_).at(0);
        const int64_t albumPriming = test::primingOf(albumResult);
        ASSERT_GT(albumPriming, 0);
        const std::vector<test::DecodedAudio> tracks = results({folder.string()}, test::decodeAudio);
        expectTrackLengths(std::string(what) + ", FFmpeg", album, tracks);
        expectSeamlessJoins(std::string(what) + ", average bit rate", album, joined(tracks), continuous,
                            Openings::Together);
        const std::vector<std::string> names = filesUnder(destination_);
        ASSERT_EQ(names.size(), 4u);
        std::vector<std::string> previous;
        for (int track = 0; track < 4; ++track) {
            const fs::path result = destination_ / names[size_t(track)];
            const std::vector<std::string> frames = codedFrames(result);
            const int64_t priming = test::primingOf(result);
            const int64_t length = (track < 3 ? album.trackStart(track + 1) : album.frames()) - album.trackStart(track);
            // The track starts where a frame does, at least two frames into its stream where the
            // encode has them (a few more where GStreamer would not cut a shorter priming to the
            // sample), and its stream codes a frame or two past its end.
            EXPECT_EQ(priming % kAacFrame, 0) << "track " << track + 1;
            EXPECT_GE(priming, track == 0 ? std::min(albumPriming, 2 * kAacFrame) : 2 * kAacFrame) << "track " << track + 1;
            EXPECT_LT(priming, 10 * kAacFrame) << "track " << track + 1;
            const int64_t past = int64_t(frames.size()) * kAacFrame - priming - length;
            EXPECT_GE(past, kAacFrame) << "track " << track + 1;
            EXPECT_LT(past, 3 * kAacFrame) << "track " << track + 1;
            // One encode: the frames a track codes past its end are the frames the next one codes
            // before its start.
            size_t shared = 0;
            for (size_t n = 1; n <= std::min(previous.size(), frames.size()); ++n)
                if (std::equal(previous.end() - ptrdiff_t(n), previous.end(), frames.begin()))
                    shared = n;
            if (track > 0) {
                EXPECT_GE(shared, 2u) << "track " << track + 1 << ": frames shared with the track before";
            }
            previous = frames;
        }
        if (test::gstreamerAvailable())
            expectGStreamerPlaysAsFFmpeg(std::string(what) + ", GStreamer", album);
    }
}

// At 44.1 kHz, tracks whose first samples lie early in a frame of the image's encode where nothing
// moved them (76, 460 and 304 frames into one, from the image's start): GStreamer's parser drops
// the frames that end before a track starts, which left each track's first frame decoded without
// the one before it, and its rounding to nanoseconds played some a sample long.
TEST_F(AacJoinsTest, TracksCutFromOneEncodePlayInGStreamerAsInFFmpeg)
{
    if (!test::gstreamerAvailable())
        GTEST_SKIP() << "GStreamer is not installed";
    oneWorker();
    settings_.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRateMode = 2}};
    Album album = chord(5);
    album.startsCd = {0, 129, 161, 260};
    const fs::path folder = writeImage("early in frames", album);
    expectTrackLengths("FFmpeg", album, results({folder.string()}, test::decodeAudio));
    expectGStreamerPlaysAsFFmpeg("GStreamer", album);
}

// Cut from one encode, the tracks are named and tagged as tracks coded on their own are.
TEST_F(AacJoinsTest, TracksCutFromOneEncodeAreNamedAndTaggedAsAnyTrack)
{
    oneWorker();
    const fs::path folder = writeImage("tagged", chord());
    settings_.stripTags = false;
    const auto namesAndTitles = [&] {
        results({folder.string()}, test::decodeAudio);
        std::vector<std::pair<std::string, std::string>> found;
        for (const std::string& name : filesUnder(destination_)) {
            const TagSet tags = TagReader::read(destination_ / name);
            found.emplace_back(name, tags.value("TITLE") + " " + tags.value("TRACKNUMBER") + " " + tags.value("ALBUM"));
        }
        return found;
    };
    const auto ownEncodes = namesAndTitles(); // variable bit rate: each track coded on its own
    settings_.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRateMode = 2}};
    const auto cut = namesAndTitles();
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_EQ(cut, ownEncodes);
    EXPECT_EQ(cut[1].second.substr(0, 3), "T2 ");
}

// Cut from one mono encode, every track states one channel where tag editors read it.
TEST_F(AacJoinsTest, TracksCutFromAMonoEncodeStateOneChannel)
{
    oneWorker();
    const fs::path folder = writeImage("mono", chord());
    settings_.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .channels = 1, .bitRateMode = 2}};
    const std::vector<test::DecodedAudio> tracks = results({folder.string()}, test::decodeAudio);
    ASSERT_EQ(tracks.size(), 4u);
    for (const std::string& name : filesUnder(destination_)) {
        const TagLib::FileRef file((destination_ / name).c_str());
        ASSERT_TRUE(file.audioProperties()) << name;
        EXPECT_EQ(file.audioProperties()->channels(), 1) << name;
    }
    EXPECT_EQ(tracks[0].channels, 1);
}

// Stopped while the image's encode runs: no result and no encode is left behind.
TEST_F(AacJoinsTest, AStoppedSplitLeavesNoFileBehind)
{
    class StoppingRunner final : public ItemRunner {
    public:
        explicit StoppingRunner(TQKitConversionList*& list) : list_(list) {}
        ItemOutcome run(const ItemJob& job, const std::atomic<bool>& stop, const Progress& progress) override
        {
            return inner_.run(job, stop, [&](ItemStage status, double fraction) {
                if (fraction > 0.3)
                    TQKitConversionListStop(list_);
                progress(status, fraction);
            });
        }

    private:
        TQKitConversionList*& list_;
        InProcessItemRunner inner_;
    };
    startConverter({.runner = std::make_shared<StoppingRunner>(list_), .workers = 1});
    settings_.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRateMode = 2}};
    const fs::path folder = writeImage("stopped", music("By-Product", 62));
    convert({folder.string()});
    EXPECT_TRUE(filesUnder(destination_).empty());
    // The workers let their own folders go as they run out of work, just after the batch ends: a
    // folder may vanish while it is looked through, which only means looking again.
    const fs::path work = sonvaleCacheDir() / "work";
    EXPECT_TRUE(becomesTrue([&] {
        std::error_code error;
        if (!fs::exists(work, error))
            return !error;
        for (auto it = fs::recursive_directory_iterator(work, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error))
            if (it->is_regular_file(error))
                return false;
        return !error;
    }));
    EXPECT_EQ(TQKitConversionListSucceededCount(list_), 0u);
}

// While one track encodes its image, the other tracks of that image are taken last: the workers
// encode the batch's other images meanwhile rather than wait. Each image has the others to keep the
// other worker busy, so each is encoded once.
TEST_F(AacJoinsTest, TheImagesOfABatchAreEncodedSideBySide)
{
    class CountingRunner final : public ItemRunner {
    public:
        ItemOutcome run(const ItemJob& job, const std::atomic<bool>& stop, const Progress& progress) override
        {
            const bool imageEncode = job.span && !job.sharedEncode && job.stripTags; // tracks keep their tags
            if (imageEncode) {
                most_ = std::max(most_.load(), ++encoding_);
                // However loaded the machine, the other worker gets the time to start the other image.
                becomesTrue([&] { return encoding_ == 2; }, std::chrono::seconds(10));
                most_ = std::max(most_.load(), encoding_.load());
            }
            ItemOutcome outcome = inner_.run(job, stop, progress);
            if (imageEncode)
                --encoding_;
            return outcome;
        }
        int most() const { return most_; }

    private:
        InProcessItemRunner inner_;
        std::atomic<int> encoding_{0}, most_{0};
    };
    const auto runner = std::make_shared<CountingRunner>();
    startConverter({.runner = runner, .workers = 2});
    settings_.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRateMode = 2}};
    settings_.stripTags = false;
    const Album album = music("By-Product", 62);
    const fs::path first = writeImage("first", album), second = writeImage("second", album),
                   third = writeImage("third", album);
    convert({first.string(), second.string(), third.string()});
    EXPECT_EQ(TQKitConversionListSucceededCount(list_), 12u);
    EXPECT_EQ(runner->most(), 2);
}

// An image cut short cannot be encoded whole: its tracks are converted each on its own, so the
// tracks before the cut are still converted and the ones it reaches fail.
TEST_F(AacJoinsTest, TheTracksOfAnImageCutShortConvertAsFarAsItGoes)
{
    oneWorker();
    settings_.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRateMode = 2}};
    const Album album = chord();
    const fs::path folder = writeImage("cut", album);
    const uintmax_t bytesPerFrame = 2 * 3;
    fs::resize_file(folder / "album.wav", fs::file_size(folder / "album.wav")
                                              - uintmax_t(album.frames() - album.trackStart(2) - 4096) * bytesPerFrame);
    const std::vector<test::DecodedAudio> tracks = results({folder.string()}, test::decodeAudio);
    ASSERT_EQ(tracks.size(), 2u);
    for (int track = 0; track < 2; ++track)
        EXPECT_EQ(int64_t(tracks[size_t(track)].samples.size()) / 2,
                  album.trackStart(track + 1) - album.trackStart(track));
}

// Records whether any item was cut from an encode of its image.
class CutRecordingRunner final : public ItemRunner {
public:
    ItemOutcome run(const ItemJob& job, const std::atomic<bool>& stop, const Progress& progress) override
    {
        if (job.sharedEncode)
            cut_ = true;
        return inner_.run(job, stop, progress);
    }
    bool cut() const { return cut_; }

private:
    InProcessItemRunner inner_;
    std::atomic<bool> cut_{false};
};

// A lone image at an average bit rate, with workers to spare: encoded once, it kept one core busy
// while the others waited. Its tracks are converted side by side, each hearing its neighbours,
// and still last exactly their part of the album, join as well as the album coded in one piece and
// play in GStreamer as in FFmpeg.
TEST_F(AacJoinsTest, ALoneImageWithWorkersToSpareIsConvertedTrackByTrack)
{
    const auto runner = std::make_shared<CutRecordingRunner>();
    startConverter({.runner = runner, .workers = 3});
    settings_.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRateMode = 2}};
    for (const auto& [what, album] : {std::pair("chord", chord()), std::pair("music", music("By-Product", 62))}) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(album.samples.empty()) << "the album of singularity-music is missing (scripts/setup installs it)";
        const fs::path folder = writeImage(what, album);
        const std::vector<double> continuous = continuousEncode(folder / "album.wav");
        const std::vector<test::DecodedAudio> tracks = results({folder.string()}, test::decodeAudio);
        EXPECT_FALSE(runner->cut());
        expectTrackLengths(std::string(what) + ", FFmpeg", album, tracks);
        expectSeamlessJoins(std::string(what) + ", track by track", album, joined(tracks), continuous,
                            Openings::Together);
        if (test::gstreamerAvailable())
            expectGStreamerPlaysAsFFmpeg(std::string(what) + ", GStreamer", album);
    }
}

// The window's size and time left come from these sums: an image counts once, its tracks each by
// their length, and what is done never goes back, whether the tracks are converted each on its own
// or cut from one encode (whose track carries the image, as its progress is the encode's).
TEST_F(AacJoinsTest, AnImageCountsItsBytesOnceAndWhatIsDoneNeverGoesBack)
{
    settings_.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRateMode = 2}};
    const Album album = chord();
    const fs::path folder = writeImage("counted", album);
    const uint64_t imageBytes = fs::file_size(folder / "album.wav");
    for (const unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        TQKitConverterDestroy(&converter_);
        startConverter({.workers = workers});
        TQKitConversionListCreate(&list_);
        TQKitConversionListSetBatchSettings(list_, settings_);
        TQKitConversionListAddSources(list_, {folder.string()}, 0, 0);
        EXPECT_EQ(TQKitConversionListTotalBytes(list_), imageBytes);
        std::vector<Item*> items;
        TQKitConversionListGetItems(list_, items);
        ASSERT_EQ(items.size(), 4u);
        const double bytesPerCdFrame = double(imageBytes) / (double(album.frames()) * 75 / album.rate);
        for (int track = 0; track < 3; ++track)
            EXPECT_NEAR(double(items[size_t(track)]->sourceBytes()),
                        double(album.startsCd[size_t(track) + 1] - album.startsCd[size_t(track)]) * bytesPerCdFrame,
                        0.02 * double(imageBytes)) << "track " << track + 1;
        test::ListWatcher watcher(list_);
        const DoneBytesLog doneLog(watcher, list_);
        TQKitConversionStart(converter_, list_);
        ASSERT_TRUE(watcher.waitFinished());
        EXPECT_EQ(TQKitConversionListSucceededCount(list_), 4u);
        EXPECT_EQ(TQKitConversionListTotalBytes(list_), imageBytes);
        EXPECT_EQ(TQKitConversionListDoneBytes(list_), imageBytes);
        const std::vector<uint64_t> doneSeen = doneLog.seen();
        ASSERT_FALSE(doneSeen.empty());
        EXPECT_TRUE(std::is_sorted(doneSeen.begin(), doneSeen.end()));
        releaseList();
    }
}

TEST_F(AacJoinsTest, SeparateFilesOfAGaplessAlbumJoinWithoutAGlitch)
{
    const Album album = chord();
    const fs::path folder = source_ / "files";
    for (int track = 0; track < 4; ++track) {
        const int64_t end = track < 3 ? album.trackStart(track + 1) : album.frames();
        const std::vector<double> part(album.samples.begin() + album.trackStart(track) * 2,
                                       album.samples.begin() + end * 2);
        test::writeWav(folder / ("0" + std::to_string(track + 1) + ".wav"), part, album.rate, 2, 24);
    }
    test::writeWav(source_ / "album.wav", album.samples, album.rate, 2, 24);
    const std::vector<double> continuous = continuousEncode(source_ / "album.wav");
    expectSeamlessJoins("separate files", album, joined(results({folder.string()}, test::decodeAudio)), continuous);
}

// The stretch as the image's encode hears it: every track of the batch starts where a packet does,
// the stretch's frames come in order between the bridges, and each bridge goes on from the frame
// before it and arrives at the frame before its track, however the stretch is written in blocks.
TEST(AacJoinsBridgesTest, EveryTrackStartsWhereAPacketDoes)
{
    constexpr int64_t kPriming = 2048, kFrames = 300'000;
    // Two starts a frame apart, one on a packet's start, one a few frames before the stretch ends.
    const std::vector<int64_t> starts = {0, 98'196, 98'197, 199'680, 266'364, kFrames - 5};
    const SharedEncodeLayout layout(starts, kPriming, int(kAacFrame));
    std::vector<double> heard; // a ramp: frame f is f on the left, -f on the right
    BridgedStretch stretch(layout.bridges(), 2, [&](const double* samples, int frames) {
        heard.insert(heard.end(), samples, samples + 2 * frames);
        return Status::success();
    });
    for (int64_t written = 0, block = 1; written < kFrames; written += block, block = block * 7 % 4099 + 1) {
        block = std::min(block, kFrames - written);
        std::vector<double> samples;
        for (int64_t frame = written; frame < written + block; ++frame)
            samples.insert(samples.end(), {double(frame), -double(frame)});
        ASSERT_TRUE(stretch.write(samples.data(), int(block)));
    }
    ASSERT_TRUE(stretch.end());
    int64_t bridged = 0;
    for (const SharedEncodeLayout::Bridge& bridge : layout.bridges())
        bridged += bridge.frames;
    ASSERT_EQ(int64_t(heard.size()) / 2, kFrames + bridged);
    for (int64_t frame = 0; frame < kFrames; ++frame)
        ASSERT_EQ(heard[size_t(layout.trackStart(frame)) * 2], double(frame)) << frame;
    for (const int64_t start : starts) {
        EXPECT_EQ((kPriming + layout.trackStart(start)) % kAacFrame, 0) << start;
        if (start > 0) {
            EXPECT_EQ(heard[size_t(layout.trackEnd(start) - 1) * 2], double(start - 1)) << start;
        }
    }
    for (const SharedEncodeLayout::Bridge& bridge : layout.bridges()) {
        // A fade over a few dozen frames is a click that the coder codes into the join.
        EXPECT_GE(bridge.frames, 256) << bridge.at;
        if (bridge.at + bridge.frames > kFrames)
            continue; // the stretch ends inside it: it fades into silence
        const int64_t from = layout.trackEnd(bridge.at);
        EXPECT_NEAR(heard[size_t(from) * 2], double(bridge.at), 1.0) << bridge.at;
        EXPECT_NEAR(heard[size_t(from + bridge.frames - 1) * 2], double(bridge.at - 1), 1.0) << bridge.at;
        for (int64_t frame = from; frame < from + bridge.frames; ++frame) {
            EXPECT_GE(heard[size_t(frame) * 2], double(bridge.at - bridge.frames)) << bridge.at;
            EXPECT_LE(heard[size_t(frame) * 2], double(bridge.at + bridge.frames)) << bridge.at;
        }
    }
}

} // namespace
} // namespace sonvale::engine
