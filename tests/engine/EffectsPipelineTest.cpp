#include "engine/ItemConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <numbers>
#include <set>

#include <ebur128.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "engine/DecodedTruePeak.h"
#include "engine/ServiceItemRunner.h"
#include "engine/effects/TruePeakMeter.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"
#include "tests/support/TempHome.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;
using Audio = test::DecodedAudio;

double dbfs(double amplitude)
{
    return 20 * std::log10(amplitude);
}

// Largest absolute sample of any channel between two times.
double peakIn(const Audio& audio, double from, double to)
{
    const auto first = size_t(std::max(0.0, from) * audio.sampleRate) * audio.channels;
    const auto last = std::min(audio.samples.size(), size_t(to * audio.sampleRate) * audio.channels);
    double peak = 0;
    for (size_t i = first; i < last; ++i)
        peak = std::max(peak, double(std::fabs(audio.samples[i])));
    return peak;
}

double peakOf(const Audio& audio)
{
    return peakIn(audio, 0, audio.seconds());
}

// Integrated loudness; a mono file as two speakers play it (dual mono), others with the speaker
// types given, one a channel, where they are not left and right.
double loudnessOf(const Audio& audio, const std::vector<int>& speakers = {})
{
    ebur128_state* state = ebur128_init(unsigned(audio.channels), unsigned(audio.sampleRate), EBUR128_MODE_I);
    if (audio.channels == 1)
        ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    for (unsigned channel = 0; channel < speakers.size(); ++channel)
        ebur128_set_channel(state, channel, speakers[channel]);
    ebur128_add_frames_double(state, audio.samples.data(), audio.samples.size() / audio.channels);
    double lufs = 0;
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    return lufs;
}

// The largest 4x oversampled peak over the channels, in dBTP.
double truePeakOf(const Audio& audio)
{
    ebur128_state* state =
        ebur128_init(unsigned(audio.channels), unsigned(audio.sampleRate), EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_double(state, audio.samples.data(), audio.samples.size() / audio.channels);
    double peak = 0;
    for (unsigned channel = 0; channel < unsigned(audio.channels); ++channel) {
        double channelPeak = 0;
        ebur128_true_peak(state, channel, &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    ebur128_destroy(&state);
    return dbfs(peak);
}

// The largest peak of the signal 8x oversampled by FFmpeg's high-quality resampler, as a careful
// listener's meter reads it, in dBTP.
double truePeak8xOf(const Audio& audio)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, audio.channels);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_DBL, audio.sampleRate * 8, &layout, AV_SAMPLE_FMT_DBL,
                        audio.sampleRate, 0, nullptr);
    av_opt_set(swr, "resampler", "soxr", 0);
    av_opt_set_int(swr, "precision", 28, 0);
    swr_init(swr);
    const int frames = int(audio.samples.size()) / audio.channels;
    std::vector<double> up((size_t(frames) * 8 + 4096) * size_t(audio.channels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(up.data())};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(audio.samples.data())};
    int made = swr_convert(swr, out, frames * 8 + 4096, in, frames);
    uint8_t* tail[1] = {reinterpret_cast<uint8_t*>(up.data() + size_t(made) * size_t(audio.channels))};
    made += swr_convert(swr, tail, frames * 8 + 4096 - made, nullptr, 0);
    swr_free(&swr);
    double peak = 0;
    for (size_t i = 0; i < size_t(made) * size_t(audio.channels); ++i)
        peak = std::max(peak, std::fabs(up[i]));
    return dbfs(peak);
}

std::vector<double> concat(std::initializer_list<std::vector<double>> parts)
{
    std::vector<double> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Runs the item; `statuses` gets the item status of each pass in turn.
ItemOutcome runCountingPasses(const ItemJob& job, std::vector<int>& statuses)
{
    return ItemConverter::run(job, nullptr, [&](ItemStage pass, double) {
        const int status = int(pass);
        if (statuses.empty() || statuses.back() != status)
            statuses.push_back(status);
    });
}

constexpr double kHits[] = {3, 6, 9};  // seconds
constexpr double kHitSeconds = 0.09;

class EffectsPipelineTest : public ::testing::Test {
protected:
    // Converts `source` to 16-bit FLAC with `effects`; the item statuses of its passes go to `statuses`.
    Audio convert(const fs::path& source, const effects::EffectsSettings& effects, std::set<int>* statuses = nullptr)
    {
        ItemJob job{.sourcePath = source, .outputPath = dir_.path() / "out.flac",
                    .settings = {OutputFormat::Flac, FlacOptions{.sampleSize = 2}}, .effects = effects};
        const ItemOutcome outcome = ItemConverter::run(job, nullptr, [&](ItemStage pass, double) {
            const int status = int(pass);
            if (statuses)
                statuses->insert(status);
        });
        EXPECT_TRUE(outcome.status.isOk()) << outcome.status.message();
        return test::decodeAudio(job.outputPath);
    }

    test::TempDir dir_;
};

// Each effect on a generated tone, decoded back and measured.
TEST_F(EffectsPipelineTest, EachEffectDoesWhatItsSettingSays)
{
    using effects::NormalizationMethod;
    const fs::path tone = dir_.path() / "tone.wav";
    test::writeToneWav(tone, {.frequency = 1000, .seconds = 4, .amplitude = 0.25});
    const fs::path mono = dir_.path() / "mono.wav";
    test::writeToneWav(mono, {.frequency = 1000, .seconds = 4, .amplitude = 0.25, .channels = 1});
    const fs::path loud = dir_.path() / "loud.wav";
    test::writeToneWav(loud, {.frequency = 1000, .seconds = 4, .amplitude = 0.9});
    // 1 s at -60 dBFS, 1 s of tone, a 1 s pause at -60 dBFS, 1 s of tone, 1 s at -60 dBFS.
    const fs::path padded = dir_.path() / "padded.wav";
    const auto quiet = test::toneSamples({.frequency = 440, .seconds = 1, .amplitude = 0.001});
    const auto sound = test::toneSamples({.frequency = 1000, .seconds = 1, .amplitude = 0.5});
    test::writeWav(padded, concat({quiet, sound, quiet, sound, quiet}), 44100, 2);

    // A soft tone with a 10 ms burst near full scale every second: loud peaks, low loudness.
    auto spikes = test::toneSamples({.frequency = 1000, .seconds = 4, .amplitude = 0.1});
    for (size_t second = 0; second < 4; ++second)
        for (size_t i = 0; i < 441 * 2; ++i)
            spikes[(second * 44100 + 22050) * 2 + i] *= 9;
    const fs::path spiky = dir_.path() / "spiky.wav";
    test::writeWav(spiky, spikes, 44100, 2);
    // 3 s loud, then 3 s twenty decibels softer.
    // About -21 LUFS with true peaks at -2 dBTP: +5 dB to -16 LUFS needs the limiter.
    const fs::path hot = dir_.path() / "hot.wav";
    test::writeWav(hot, test::hotMasterSamples(10, 48000, 2), {.sampleRate = 48000, .bitsPerSample = 32,
                                                               .floatingPoint = true});
    // A steady tone at -20 dBFS with a 90 ms burst 17 dB louder at 3, 6 and 9 s.
    auto hitSamples = test::toneSamples({.frequency = 1000, .seconds = 12, .amplitude = 0.1});
    uint32_t noise = 1;
    for (const double hit : kHits)
        for (size_t i = size_t(hit * 44100) * 2; i < size_t((hit + kHitSeconds) * 44100) * 2; ++i) {
            noise = noise * 1664525u + 1013904223u;
            hitSamples[i] += 0.7 * (double(noise) / 2147483648.0 - 1);
        }
    const fs::path hits = dir_.path() / "hits.wav";
    test::writeWav(hits, hitSamples, 44100, 2);
    // 2 s loud and 2 s twenty decibels softer, by turns.
    std::vector<double> turns;
    for (int passage = 0; passage < 6; ++passage)
        turns = concat({turns, test::toneSamples({.seconds = 2, .amplitude = passage % 2 ? 0.05 : 0.5})});
    const fs::path alternating = dir_.path() / "alternating.wav";
    test::writeWav(alternating, turns, 44100, 2);
    const fs::path uneven = dir_.path() / "uneven.wav";
    test::writeWav(uneven, concat({test::toneSamples({.seconds = 3, .amplitude = 0.5}),
                                   test::toneSamples({.seconds = 3, .amplitude = 0.05})}), 44100, 2);

    struct Case {
        const char* name;
        fs::path source;
        effects::EffectsSettings effects;
        std::set<int> statuses;
        std::function<void(const Audio&)> check;
    };
    const Case cases[] = {
        {"peak normalization to 100 %", tone, {.normalization = NormalizationMethod::Peak, .peakTargetPercent = 100},
         {2, 4}, [](const Audio& a) { EXPECT_NEAR(dbfs(peakOf(a)), 0.0, 0.1); }},
        {"peak normalization to 50 %", loud, {.normalization = NormalizationMethod::Peak, .peakTargetPercent = 50},
         {2, 4}, [](const Audio& a) { EXPECT_NEAR(dbfs(peakOf(a)), dbfs(0.5), 0.1); }},
        {"loudness normalization to -18 LUFS", tone,
         {.normalization = NormalizationMethod::Loudness, .loudnessTargetLufs = -18}, {2, 4},
         [](const Audio& a) {
             EXPECT_NEAR(loudnessOf(a), -18.0, 0.5);
             EXPECT_LT(peakOf(a), 1.0);
         }},
        {"loudness normalization to -5 LUFS would clip the bursts: the peaks are held", spiky,
         {.normalization = NormalizationMethod::Loudness, .loudnessTargetLufs = -5}, {2, 4},
         [](const Audio& a) {
             EXPECT_LE(dbfs(peakOf(a)), -0.9);
             EXPECT_GT(peakIn(a, 0.1, 0.4), 0.1 * 4) << "the soft tone itself is raised";
         }},
        {"loudness normalization of a mono tone: measured as two speakers play it", mono,
         {.normalization = NormalizationMethod::Loudness, .loudnessTargetLufs = -18}, {2, 4},
         [](const Audio& a) { EXPECT_NEAR(loudnessOf(a), -18.0, 0.5); }},
        {"loudness normalization of a hot master to -16 LUFS: at the target, under -1 dBTP", hot,
         {.normalization = NormalizationMethod::Loudness, .loudnessTargetLufs = -16}, {2, 4},
         [](const Audio& a) {
             EXPECT_NEAR(loudnessOf(a), -16.0, 0.5);
             EXPECT_LE(truePeakOf(a), -1.0);
         }},
        {"automatic volume control with loudness normalization", uneven,
         {.normalization = NormalizationMethod::Loudness, .loudnessTargetLufs = -18, .automaticVolumeControl = true},
         {2, 4},
         [](const Audio& a) {
             const double loud = peakIn(a, 2.0, 2.9), soft = peakIn(a, 5.0, 5.9);
             EXPECT_GT(soft / loud, 0.2) << "the soft part comes closer to the loud one than its 0.1";
             EXPECT_LT(peakOf(a), 1.0);
         }},
        {"automatic volume control leaves short hits to the limiter", hits,
         {.normalization = NormalizationMethod::Loudness, .loudnessTargetLufs = -18, .automaticVolumeControl = true},
         {2, 4},
         [](const Audio& a) {
             for (const double hit : kHits) {
                 const double steady = peakIn(a, hit - 2.0, hit - 1.6);
                 double dipSeconds = kHitSeconds;
                 for (double at = hit - 1.5; at < hit + 1.5; at += 0.01)
                     if ((at + 0.01 <= hit || at >= hit + kHitSeconds) && peakIn(a, at, at + 0.01) < steady * 0.891)
                         dipSeconds += 0.01;
                 std::printf("hit at %.0f s: the gain dips 1 dB or more for %.2f s\n", hit, dipSeconds);
                 EXPECT_LE(dipSeconds, 0.4) << "hit at " << hit << " s";
             }
             EXPECT_LE(truePeakOf(a), -1.0);
         }},
        {"automatic volume control evens out 2 s turns of loud and soft", alternating,
         {.normalization = NormalizationMethod::Loudness, .loudnessTargetLufs = -18, .automaticVolumeControl = true},
         {2, 4},
         [](const Audio& a) {
             for (double loud = 4.5; loud < 10; loud += 4) {
                 const double apartDb = dbfs(peakIn(a, loud, loud + 1) / peakIn(a, loud + 2, loud + 3));
                 std::printf("loud passage at %.1f s: %.1f dB above the soft one after it (20 dB before)\n", loud,
                             apartDb);
                 EXPECT_LT(std::fabs(apartDb), 3.0) << "loud passage at " << loud << " s";
             }
         }},
        {"a limit of 2,000 ms", tone, {.durationLimitMs = 2000}, {4},
         [](const Audio& a) { EXPECT_NEAR(a.seconds(), 2.0, 1.0 / 44100); }},
        {"fades of 500 ms", tone, {.fadeInMs = 500, .fadeOutMs = 500}, {2, 4},
         [](const Audio& a) {
             const double full = peakIn(a, 1.0, 3.0), end = a.seconds();
             EXPECT_NEAR(full, 0.25, 0.01);
             EXPECT_LT(peakIn(a, 0, 0.01), 0.02 * full + 0.001);
             EXPECT_NEAR(peakIn(a, 0.245, 0.255), 0.5 * full, 0.03 * full);
             EXPECT_NEAR(peakIn(a, 0.5, 0.6), full, 0.01 * full);
             EXPECT_NEAR(peakIn(a, end - 0.255, end - 0.245), 0.5 * full, 0.03 * full);
             EXPECT_LT(peakIn(a, end - 0.01, end), 0.02 * full + 0.001);
             EXPECT_NEAR(end, 4.0, 1.0 / 44100);
         }},
        {"trimming at -40 dBFS", padded, {.trimSilence = true, .silenceThresholdDbfs = -40}, {3, 4},
         [](const Audio& a) {
             EXPECT_NEAR(a.seconds(), 3.0, 0.05) << "the silence at both ends is gone";
             EXPECT_NEAR(peakIn(a, 0.05, 0.95), 0.5, 0.01);
             EXPECT_LT(peakIn(a, 1.1, 1.9), 0.002) << "the pause in the middle stays";
             EXPECT_NEAR(peakIn(a, 2.05, 2.95), 0.5, 0.01);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<int> statuses;
        const Audio result = convert(c.source, c.effects, &statuses);
        ASSERT_FALSE(result.samples.empty());
        EXPECT_EQ(statuses, c.statuses);
        c.check(result);
    }
}

// Where the limiter cannot give the loudness asked for without flattening the music, the item's
// status says how far the result stayed from the target.
TEST_F(EffectsPipelineTest, ALoudnessTargetTheLimiterCannotReachIsSaidInTheStatus)
{
    const fs::path hot = dir_.path() / "hot.wav";
    test::writeWav(hot, test::hotMasterSamples(6, 48000, 2), {.sampleRate = 48000, .bitsPerSample = 32,
                                                              .floatingPoint = true});
    ItemJob job{.sourcePath = hot, .outputPath = dir_.path() / "out.flac",
                .settings = {OutputFormat::Flac, FlacOptions{.sampleSize = 3}},
                .effects = {.normalization = effects::NormalizationMethod::Loudness, .loudnessTargetLufs = -5}};
    const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr);
    ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
    const Audio result = test::decodeAudio(job.outputPath);
    EXPECT_LE(truePeakOf(result), -1.0);
    ASSERT_EQ(outcome.notes.size(), 1u);
    double said = 0, under = 0;
    ASSERT_EQ(std::sscanf(outcome.notes[0].c_str(), "loudness %lf LUFS, %lf LU under the target", &said, &under), 2)
        << outcome.notes[0];
    EXPECT_NEAR(said, loudnessOf(result), 0.2);
    EXPECT_NEAR(under, -5 - said, 0.11);
    EXPECT_GT(under, 0.5);
}

// A 7.1 source is measured by the speakers its channels feed: the LFE not at all, the sides +1.5 dB,
// the rear pair behind them as fronts. Normalized, it reads its target in a meter told those speakers.
TEST_F(EffectsPipelineTest, ASurroundSourceIsNormalizedByItsSpeakers)
{
    const Audio music = test::realMusic(0, 15 * 75, "Awakening");
    ASSERT_FALSE(music.samples.empty()) << "the album of singularity-music is missing (scripts/setup installs it)";
    // Each channel its own mix of the two, every one as loud; the LFE the louder still.
    constexpr int kChannels = 8;
    std::vector<double> spread;
    for (size_t frame = 0; frame < music.samples.size() / 2; ++frame)
        for (int channel = 0; channel < kChannels; ++channel) {
            const double mix = double(channel + 1) / (kChannels + 1);
            const double gain = channel == 3 ? 0.6 : 0.3;
            spread.push_back(gain * (mix * music.samples[2 * frame] + (1 - mix) * music.samples[2 * frame + 1]));
        }
    const fs::path source = dir_.path() / "surround.wav";
    test::writeWav(source, spread, {.sampleRate = music.sampleRate, .channels = kChannels, .bitsPerSample = 24,
                                    .channelMask = AV_CH_LAYOUT_7POINT1});
    ItemJob job{.sourcePath = source, .outputPath = dir_.path() / "surround.flac",
                .settings = {OutputFormat::Flac, FlacOptions{.sampleSize = 3}},
                .effects = {.normalization = effects::NormalizationMethod::Loudness, .loudnessTargetLufs = -16}};
    const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr);
    ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
    const Audio result = test::decodeAudio(job.outputPath);
    ASSERT_EQ(result.channels, kChannels);
    const double lufs = loudnessOf(result, {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED,
                                            EBUR128_Mp135, EBUR128_Mm135, EBUR128_Mp090, EBUR128_Mm090});
    std::printf("7.1 normalized to -16 LUFS: %.2f LUFS\n", lufs);
    EXPECT_NEAR(lufs, -16, 0.5);
}

// Normalization holds the ceiling of what a listener decodes, 8x oversampled: loudness
// normalization its true peak at -1 dBTP, for lossless results as rendered and for lossy ones however
// their coder moves the peaks; peak normalization of a lossy result the peak target (full scale),
// which the coder would take a hot master or a tone at a quarter of the sample rate over.
TEST_F(EffectsPipelineTest, TheCeilingHoldsForWhatTheListenerDecodes)
{
    const fs::path hot = dir_.path() / "hot.wav";
    test::writeWav(hot, test::hotMasterSamples(6, 44100, 2), {.sampleRate = 44100, .bitsPerSample = 24});
    // Samples at 45 degrees of each cycle: the signal between them peaks 3 dB over them.
    std::vector<double> quarter;
    for (int frame = 0; frame < 4 * 44100; ++frame)
        quarter.insert(quarter.end(), 2, 0.5 * std::sin(std::numbers::pi * (frame / 2.0 + 0.25)));
    const fs::path tone = dir_.path() / "quarter.wav";
    test::writeWav(tone, quarter, {.sampleRate = 44100, .bitsPerSample = 24});
    const auto loudness = [](double lufs, bool volumeControl = false) {
        return effects::EffectsSettings{.normalization = effects::NormalizationMethod::Loudness,
                                        .loudnessTargetLufs = lufs, .automaticVolumeControl = volumeControl};
    };
    const effects::EffectsSettings peak{.normalization = effects::NormalizationMethod::Peak, .peakTargetPercent = 100};
    struct Row {
        const char* name;
        fs::path source;
        OutputSettings settings;
        effects::EffectsSettings effects;
        double ceilingDb;
    };
    const Row rows[] = {
        {"loudness, flac", hot, {OutputFormat::Flac, FlacOptions{.sampleSize = 2}}, loudness(-14), -1},
        {"loudness, mp3", hot, {OutputFormat::Mp3, Mp3Options{}}, loudness(-14), -1},
        {"loudness, mp3 at a low bit rate", hot, {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 96}},
         loudness(-16), -1},
        {"loudness, aac", hot, {OutputFormat::M4a, M4aOptions{.bitRate = 128}}, loudness(-14), -1},
        {"loudness, aac with volume control", hot, {OutputFormat::M4a, M4aOptions{.bitRate = 128}},
         loudness(-16, true), -1},
        {"peak, mp3 of a hot master", hot, {OutputFormat::Mp3, Mp3Options{}}, peak, 0},
        {"peak, aac of a hot master", hot, {OutputFormat::M4a, M4aOptions{.bitRate = 128}}, peak, 0},
        {"peak, mp3 of a quarter-rate tone", tone, {OutputFormat::Mp3, Mp3Options{}}, peak, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ItemJob job{.sourcePath = row.source,
                    .outputPath = dir_.path() / ("ceiling." + resultExtension(row.settings)),
                    .settings = row.settings, .effects = row.effects};
        const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr);
        ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
        const Audio result = test::decodeAudio(job.outputPath);
        const double peak = truePeak8xOf(result);
        std::string notes;
        for (const std::string& note : outcome.notes)
            notes += note + "; ";
        std::printf("%s: %.2f dBTP, %.2f dBFS, %.1f LUFS; %s\n", row.name, peak, dbfs(peakOf(result)),
                    loudnessOf(result), notes.c_str());
        EXPECT_LE(peak, row.ceilingDb);
        EXPECT_GT(peak, row.ceilingDb - 2.0) << "held near the ceiling, not far under it";
    }
}

// LAME's presets for CBR and ABR scale the input 0.45 dB down: a normalized MP3 of real music decodes
// at its loudness all the same, at the lowest bit rate as at the highest and as in VBR, under its
// ceiling.
TEST_F(EffectsPipelineTest, ANormalizedMp3DecodesAtItsLoudnessAtEveryBitRate)
{
    const Audio music = test::realMusic(0, 12 * 75, "Awakening");
    ASSERT_FALSE(music.samples.empty()) << "the album of singularity-music is missing (scripts/setup installs it)";
    const fs::path source = dir_.path() / "music.wav";
    test::writeWav(source, music.samples, {.sampleRate = music.sampleRate, .bitsPerSample = 24});
    const Mp3Options rows[] = {{.cbr = true, .cbrBitRate = 8}, {.cbr = true, .cbrBitRate = 96},
                               {.cbr = true, .cbrBitRate = 320}, {}};
    for (const Mp3Options& options : rows) {
        SCOPED_TRACE(options.cbr ? "CBR " + std::to_string(options.cbrBitRate) : "VBR");
        ItemJob job{.sourcePath = source, .outputPath = dir_.path() / "music.mp3",
                    .settings = {OutputFormat::Mp3, options},
                    .effects = {.normalization = effects::NormalizationMethod::Loudness, .loudnessTargetLufs = -16}};
        const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr);
        ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
        const Audio result = test::decodeAudio(job.outputPath);
        const double lufs = loudnessOf(result), peak = truePeak8xOf(result);
        std::printf("%s: %.2f LUFS, %.2f dBTP\n", options.cbr ? std::to_string(options.cbrBitRate).c_str() : "VBR",
                    lufs, peak);
        EXPECT_NEAR(lufs, -16, 0.3);
        EXPECT_LE(peak, -1.0);
    }
}

// At the lowest bit rates the coder drops or adds whole bands: a normalized result of real music or
// of noise decodes within 0.5 LU of its target, or its status says the loudness it decodes at.
TEST_F(EffectsPipelineTest, ALowBitRateResultMissingItsLoudnessSaysWhatItDecodesAt)
{
    const Audio music = test::realMusic(0, 12 * 75, "Awakening");
    ASSERT_FALSE(music.samples.empty()) << "the album of singularity-music is missing (scripts/setup installs it)";
    const fs::path song = dir_.path() / "music.wav";
    test::writeWav(song, music.samples, {.sampleRate = music.sampleRate, .bitsPerSample = 24});
    std::vector<double> white(size_t(6 * 44100 * 2));
    uint32_t state = 7;
    for (double& sample : white) {
        state = state * 1664525u + 1013904223u;
        sample = 0.3 * (double(state) / 2147483648.0 - 1);
    }
    const fs::path noise = dir_.path() / "noise.wav";
    test::writeWav(noise, white, {.sampleRate = 44100, .bitsPerSample = 24});
    struct Row {
        const char* name;
        fs::path source;
        OutputSettings settings;
    };
    const Row rows[] = {
        {"music, mp3 at 8 kbps", song, {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 8}}},
        {"music, aac at 16 kbps", song, {OutputFormat::M4a, M4aOptions{.bitRate = 16}}},
        {"noise, mp3 at 16 kbps", noise, {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 16}}},
        {"noise, aac at 16 kbps", noise, {OutputFormat::M4a, M4aOptions{.bitRate = 16}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ItemJob job{.sourcePath = row.source, .outputPath = dir_.path() / ("low." + resultExtension(row.settings)),
                    .settings = row.settings,
                    .effects = {.normalization = effects::NormalizationMethod::Loudness, .loudnessTargetLufs = -16}};
        const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr);
        ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
        const double lufs = loudnessOf(test::decodeAudio(job.outputPath));
        std::optional<double> said;
        for (const std::string& note : outcome.notes)
            if (double value = 0; std::sscanf(note.c_str(), "loudness %lf LUFS as decoded", &value) == 1)
                said = value;
        std::printf("%s: %.2f LUFS; %s\n", row.name, lufs, said ? "said" : "not said");
        if (std::fabs(lufs + 16) > 0.5) {
            ASSERT_TRUE(said) << lufs << " LUFS is not said";
            EXPECT_NEAR(*said, lufs, 0.2);
        } else {
            EXPECT_FALSE(said) << "the target was met";
        }
    }
}

// Where the limiter holds a result under its target and the coding moves its loudness again, the status
// says once the loudness it decodes at, and both reasons: a hot master at -5 LUFS, rendered 5.2 LU under
// it, decodes 0.5 LU louder in AAC at 16 kb/s.
TEST_F(EffectsPipelineTest, ALimitedLowBitRateResultSaysOnceTheLoudnessItDecodesAt)
{
    const fs::path hot = dir_.path() / "hot.wav";
    test::writeWav(hot, test::hotMasterSamples(6, 44100, 2), {.sampleRate = 44100, .bitsPerSample = 24});
    ItemJob job{.sourcePath = hot, .outputPath = dir_.path() / "hot.m4a",
                .settings = {OutputFormat::M4a, M4aOptions{.bitRate = 16}},
                .effects = {.normalization = effects::NormalizationMethod::Loudness, .loudnessTargetLufs = -5}};
    const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr);
    ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
    std::vector<std::string> said;
    for (const std::string& note : outcome.notes)
        if (note.starts_with("loudness"))
            said.push_back(note);
    ASSERT_EQ(said.size(), 1u) << (said.empty() ? "the missed target is not said" : said.back());
    double lufs = 0, under = 0;
    ASSERT_EQ(std::sscanf(said[0].c_str(), "loudness %lf LUFS as decoded, %lf LU under the target", &lufs, &under), 2)
        << said[0];
    EXPECT_NE(said[0].find("the peaks are limited and the coding changes it"), std::string::npos) << said[0];
    const double decoded = loudnessOf(test::decodeAudio(job.outputPath));
    std::printf("%s; decodes at %.2f LUFS\n", said[0].c_str(), decoded);
    EXPECT_NEAR(lufs, decoded, 0.2);
    EXPECT_NEAR(under, -5 - lufs, 0.11);
}

// A result still over its ceiling after the last try is kept, as the nearest there is, and its status
// says how high its decoded true peak is against what was asked instead of calling it held. Allowed
// no retry, AAC at 16 kb/s shows it: its coder takes a hot master limited for -5 LUFS and a square
// wave brought to full scale well over at the first try.
TEST_F(EffectsPipelineTest, AResultStillOverItsCeilingAfterTheLastTrySaysHowHighItsPeaksAre)
{
    const fs::path hot = dir_.path() / "hot.wav";
    test::writeWav(hot, test::hotMasterSamples(6, 44100, 2), {.sampleRate = 44100, .bitsPerSample = 24});
    std::vector<double> squareWave;
    for (int frame = 0; frame < 4 * 44100; ++frame)
        squareWave.insert(squareWave.end(), 2, frame % 441 < 220 ? 0.9 : -0.9);
    const fs::path square = dir_.path() / "square.wav";
    test::writeWav(square, squareWave, {.sampleRate = 44100, .bitsPerSample = 24});
    struct Row {
        const char* name;
        fs::path source;
        effects::EffectsSettings effects;
        double askedDb;
        const char* askedText;
    };
    const Row rows[] = {
        {"loudness", hot, {.normalization = effects::NormalizationMethod::Loudness, .loudnessTargetLufs = -5}, -1.0,
         "ceiling of -1.0 dBTP"},
        {"peak", square, {.normalization = effects::NormalizationMethod::Peak, .peakTargetPercent = 100}, 0.0,
         "target of 0.0 dBFS"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ItemJob job{.sourcePath = row.source, .outputPath = dir_.path() / "over.m4a",
                    .settings = {OutputFormat::M4a, M4aOptions{.bitRate = 16}}, .effects = row.effects};
        const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr, 0);
        ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
        const double peak = truePeak8xOf(test::decodeAudio(job.outputPath));
        std::string said;
        for (const std::string& note : outcome.notes) {
            EXPECT_EQ(note.find("held under"), std::string::npos) << note;
            EXPECT_EQ(note.find("brought to"), std::string::npos) << note;
            if (note.starts_with("true peaks reach"))
                said = note;
        }
        double saidDb = 0;
        char asked[64] = "";
        ASSERT_EQ(std::sscanf(said.c_str(), "true peaks reach %lf dBTP, over the %63[^,]", &saidDb, asked), 2) << said;
        EXPECT_STREQ(asked, row.askedText);
        std::printf("%s: %s\n", row.name, said.c_str());
        EXPECT_GT(peak, row.askedDb) << "the coder took it over";
        EXPECT_NEAR(saidDb, peak, 0.2);
    }
}

// A result its ceiling check cannot decode is kept, for the check may be what failed, but its status
// says that its peaks were not checked instead of calling them held. FFmpeg reads no stream from an
// MP3 of a few frames at 8 kb/s: a 30 ms tone gives one, under either normalization.
TEST_F(EffectsPipelineTest, AResultItsCheckCannotDecodeSaysItsPeaksWereNotChecked)
{
    const fs::path blip = dir_.path() / "blip.wav";
    test::writeToneWav(blip, {.frequency = 1000, .seconds = 0.03, .amplitude = 0.5, .bitsPerSample = 24});
    const effects::EffectsSettings rows[] = {
        {.normalization = effects::NormalizationMethod::Peak, .peakTargetPercent = 100},
        {.normalization = effects::NormalizationMethod::Loudness, .loudnessTargetLufs = -14},
    };
    for (const effects::EffectsSettings& effects : rows) {
        SCOPED_TRACE(effects.normalization == effects::NormalizationMethod::Peak ? "peak" : "loudness");
        ItemJob job{.sourcePath = blip, .outputPath = dir_.path() / "blip.mp3",
                    .settings = {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 8, .sampleRate = 8000}},
                    .effects = effects, .stripTags = true};
        const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr);
        ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
        ASSERT_TRUE(fs::file_size(job.outputPath) > 0) << "the result is kept";
        double peak = 0;
        ASSERT_FALSE(DecodedTruePeak::measure(job.outputPath, 1.0, peak).isOk())
            << "FFmpeg now reads this result: the fixture no longer shows a check that cannot decode";
        std::vector<std::string> said;
        for (const std::string& note : outcome.notes)
            if (note.find("peaks") != std::string::npos)
                said.push_back(note);
        ASSERT_EQ(said.size(), 1u) << (said.empty() ? "nothing is said of the peaks" : said.back());
        EXPECT_TRUE(said[0].starts_with("true peaks not checked: the result could not be decoded (")) << said[0];
    }
}

// Nor are peaks read where the decoder put silence in place of damage: the check fails, naming it.
TEST_F(EffectsPipelineTest, TheDecodedCeilingCheckFailsWhereItsResultDecodesDamaged)
{
    const fs::path tone = dir_.path() / "tone.wav";
    test::writeToneWav(tone, {.seconds = 4, .amplitude = 0.5});
    const fs::path flac = dir_.path() / "tone.flac";
    ItemJob job{.sourcePath = tone, .outputPath = flac, .settings = {OutputFormat::Flac, FlacOptions{}}};
    ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk());
    double peak = 0;
    ASSERT_TRUE(DecodedTruePeak::measure(flac, 1.0, peak).isOk());
    std::fstream bytes(flac, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekp(std::streamoff(fs::file_size(flac) / 2));
    bytes << std::string(2000, '\x55');
    bytes.close();
    const Status checked = DecodedTruePeak::measure(flac, 1.0, peak);
    ASSERT_FALSE(checked.isOk());
    EXPECT_NE(checked.message().find("of damaged audio replaced by silence at 0:0"), std::string::npos)
        << checked.message();
}

// The limiter's meter reads no less than the decoded ceiling check does, up to the top of the band:
// a lossless result it holds is encoded once. Bursts just under 0.45 of the sample rate, whose
// samples miss their peaks, were read under the check's meter and encoded a second time.
TEST_F(EffectsPipelineTest, ALosslessLoudnessResultIsEncodedOnce)
{
    constexpr int kRate = 48000;
    auto samples = test::toneSamples({.frequency = 1000, .seconds = 4, .amplitude = 0.03, .sampleRate = kRate});
    for (const int second : {1, 2, 3})
        for (int frame = 0; frame < 400; ++frame)
            std::fill_n(samples.begin() + (second * kRate + frame) * 2, 2,
                        0.4 * std::sin(2 * std::numbers::pi * (0.4475 * frame + 0.375)));
    const fs::path source = dir_.path() / "bursts.wav";
    test::writeWav(source, samples, {.sampleRate = kRate, .bitsPerSample = 24});
    ItemJob job{.sourcePath = source, .outputPath = dir_.path() / "bursts.flac",
                .settings = {OutputFormat::Flac, FlacOptions{.sampleSize = 3}},
                .effects = {.normalization = effects::NormalizationMethod::Loudness, .loudnessTargetLufs = -18}};
    std::vector<int> statuses;
    const ItemOutcome outcome = runCountingPasses(job, statuses);
    ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
    EXPECT_EQ(statuses, (std::vector<int>{2, 4})) << "the volume is adjusted, then the result converted once";
    EXPECT_LE(truePeak8xOf(test::decodeAudio(job.outputPath)), -1.0);
}

// A lossy coder raises the peaks the limiter pins to the ceiling: held under it by a margin from the
// first try, a hot master's MP3 decodes under the ceiling and at its loudness without being encoded
// a second time (at the ceiling itself, LAME took it over).
TEST_F(EffectsPipelineTest, ALossyLoudnessResultTheLimiterHoldsIsEncodedOnce)
{
    const fs::path hot = dir_.path() / "hot.wav";
    test::writeWav(hot, test::hotMasterSamples(6, 44100, 2), {.sampleRate = 44100, .bitsPerSample = 24});
    ItemJob job{.sourcePath = hot, .outputPath = dir_.path() / "hot.mp3",
                .settings = {OutputFormat::Mp3, Mp3Options{}},
                .effects = {.normalization = effects::NormalizationMethod::Loudness, .loudnessTargetLufs = -16}};
    std::vector<int> statuses;
    const ItemOutcome outcome = runCountingPasses(job, statuses);
    ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
    EXPECT_EQ(statuses, (std::vector<int>{2, 4})) << "the volume is adjusted, then the result converted once";
    EXPECT_TRUE(outcome.notes.empty()) << outcome.notes.front();
    const Audio result = test::decodeAudio(job.outputPath);
    EXPECT_LE(truePeak8xOf(result), -1.0);
    EXPECT_NEAR(loudnessOf(result), -16, 0.5);
}

// The decoded ceiling check reads only what comes near the ceiling: a short burst whose peaks
// between samples pass it reads as a meter of the whole stream reads it, at the stream's ends and
// across the decoder's blocks alike, in quiet audio and in audio loud enough to be screened
// block by block.
TEST_F(EffectsPipelineTest, TheDecodedCeilingCheckReadsABurstAnywhereInQuietAudio)
{
    constexpr int kRate = 48000;
    constexpr int kFrames = 3 * kRate;
    constexpr int kBurst = 200;
    for (const double bed : {0.02, 0.7})
    for (const int start : {0, 4096 - 7, 12288 - 100, kFrames / 2, kFrames - kBurst}) {
        SCOPED_TRACE(testing::Message() << "bed " << bed << ", burst at " << start);
        auto samples = test::toneSamples({.frequency = 440, .seconds = 3, .amplitude = bed, .sampleRate = kRate});
        // A quarter of the rate, sampled at 45 degrees: -0.4 dBTP between samples 3 dB lower.
        for (int frame = 0; frame < kBurst; ++frame)
            std::fill_n(samples.begin() + (start + frame) * 2, 2,
                        0.95 * std::sin(std::numbers::pi * (frame / 2.0 + 0.25)));
        const fs::path source = dir_.path() / "burst.wav";
        test::writeWav(source, samples, {.sampleRate = kRate, .bitsPerSample = 24});

        const Audio decoded = test::decodeAudio(source);
        effects::TruePeakMeter whole(2, 0.0, effects::TruePeakMeter::Filter::Precise);
        double expected = 0;
        for (size_t sample = 0; sample < decoded.samples.size(); sample += 2)
            expected = std::max(expected, whole.push(decoded.samples.data() + sample));
        const double silence[2] = {0, 0};
        for (int frame = 0; frame < whole.latency(); ++frame)
            expected = std::max(expected, whole.push(silence));

        double peak = 0;
        ASSERT_TRUE(DecodedTruePeak::measure(source, effects::kPeakCeiling, peak).isOk());
        EXPECT_GT(expected, effects::kPeakCeiling);
        EXPECT_NEAR(peak, expected, 1e-12);
    }
}

// Past the duration limit the source is not read: a damaged tail beyond it costs nothing.
TEST_F(EffectsPipelineTest, ADurationLimitStopsReadingTheSource)
{
    test::writeToneWav(dir_.path() / "tone.wav", {.seconds = 6});
    const fs::path damaged = dir_.path() / "damaged.flac";
    ItemJob make{.sourcePath = dir_.path() / "tone.wav", .outputPath = damaged,
                 .settings = {OutputFormat::Flac, FlacOptions{}}};
    ASSERT_TRUE(ItemConverter::run(make, nullptr, nullptr).status.isOk());
    fs::resize_file(damaged, fs::file_size(damaged) / 2);

    ItemJob whole{.sourcePath = damaged, .outputPath = dir_.path() / "whole.flac",
                  .settings = {OutputFormat::Flac, FlacOptions{}}};
    EXPECT_FALSE(ItemConverter::run(whole, nullptr, nullptr).status.isOk()) << "the whole file is damaged";
    EXPECT_NEAR(convert(damaged, {.durationLimitMs = 1000}).seconds(), 1.0, 1.0 / 44100);
}

// The job crosses into a conversion service and back: the service applies the effects and reports
// the analysis pass with its own item status.
TEST_F(EffectsPipelineTest, AConversionServiceNormalizesAndReportsBothPasses)
{
    const fs::path tone = dir_.path() / "tone.wav";
    test::writeToneWav(tone, {.seconds = 2, .amplitude = 0.1});
    ItemJob job{.sourcePath = tone, .outputPath = dir_.path() / "out.wav", .settings = {OutputFormat::Wav, PcmOptions{}},
                .effects = {.normalization = effects::NormalizationMethod::Peak, .peakTargetPercent = 50}};
    std::set<int> statuses;
    ServiceItemRunner runner(SONVALE_CONVERT_SERVICE);
    const ItemOutcome outcome = runner.run(job, std::atomic<bool>(false), [&](ItemStage pass, double fraction) {
        const int status = int(pass);
        statuses.insert(status);
        EXPECT_GE(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
    });
    ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
    EXPECT_EQ(statuses, (std::set<int>{2, 4}));
    EXPECT_NEAR(outcome.durationMs, 2000, 1);
    EXPECT_NEAR(dbfs(peakOf(test::decodeAudio(job.outputPath))), dbfs(0.5), 0.1);
}

using EffectsBatchTest = ConverterFixture;

// Through a batch the item shows its analysis pass as status 2, and neither its progress nor the
// batch's runs backwards when the second pass starts.
TEST_F(EffectsBatchTest, TheAnalysisPassShowsItsStatusAndProgressNeverRunsBackwards)
{
    test::writeToneWav(source_ / "tone.wav", {.seconds = 3, .amplitude = 0.1});
    settings_.effects = {.normalization = effects::NormalizationMethod::Peak, .peakTargetPercent = 100};
    Item* item = listWithOneItem({(source_ / "tone.wav").string()});
    ASSERT_TRUE(item);
    ItemRecorder recorder(list_, item);
    std::vector<double> batchProgress;
    test::ListWatcher watcher(list_);
    watcher.progress = [&](double value) { batchProgress.push_back(value); };
    startConverter({.workers = 1});
    TQKitConversionStart(converter_, list_);
    ASSERT_TRUE(watcher.waitFinished());

    double last = 0;
    for (const auto& [status, progress] : recorder.changes()) {
        if (status == Item::AdjustingVolume || status == Item::Converting) {
            EXPECT_GE(progress, last);
            last = progress;
        }
    }
    EXPECT_TRUE(recorder.statuses().count(Item::AdjustingVolume));
    EXPECT_TRUE(recorder.statuses().count(Item::Converting));
    EXPECT_TRUE(std::is_sorted(batchProgress.begin(), batchProgress.end()));
    EXPECT_FALSE(test::decodeAudio(destination_ / "tone.mp3").samples.empty());
}

} // namespace
} // namespace sonvale::engine
