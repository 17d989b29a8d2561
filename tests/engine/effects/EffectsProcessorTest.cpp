#include "engine/effects/EffectsProcessor.h"
#include "engine/effects/SpectralFlatness.h"
#include "engine/effects/TruePeakMeter.h"

#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/effects/TestSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <string>

using namespace sonvale;
using namespace sonvale::effects;
using namespace sonvale::effects::test;

namespace {

EffectsSettings peakNormalization(double percent)
{
    EffectsSettings settings;
    settings.normalization = NormalizationMethod::Peak;
    settings.peakTargetPercent = percent;
    return settings;
}

EffectsSettings loudnessNormalization(double lufs)
{
    EffectsSettings settings;
    settings.normalization = NormalizationMethod::Loudness;
    settings.loudnessTargetLufs = lufs;
    return settings;
}

EffectsSettings withAutomaticVolumeControl(EffectsSettings settings)
{
    settings.automaticVolumeControl = true;
    return settings;
}

EffectsSettings durationLimit(std::int32_t ms, std::int32_t fadeOutMs = 0)
{
    EffectsSettings settings;
    settings.durationLimitMs = ms;
    settings.fadeOutMs = fadeOutMs;
    return settings;
}

EffectsSettings fades(std::int32_t inMs, std::int32_t outMs)
{
    EffectsSettings settings;
    settings.fadeInMs = inMs;
    settings.fadeOutMs = outMs;
    return settings;
}

EffectsSettings trimming(double thresholdDbfs, EffectsSettings settings = {})
{
    settings.trimSilence = true;
    settings.silenceThresholdDbfs = thresholdDbfs;
    return settings;
}

struct MeasuredCase {
    std::string name;
    EffectsSettings settings;
    std::function<Signal()> source;
    std::function<void(const Signal& out)> expect;
};

// A tone at -30 dBFS with a one-sample click at -1 dBFS every two seconds: the loudness is the
// tone's, and the gain to -18 LUFS would take the clicks some 12 dB over full scale.
Signal toneWithClicks()
{
    Signal signal = tone(8.0, -30.0);
    for (double at = 0.5; at < 8.0; at += 2.0)
        signal.click(at, -1.0);
    return signal;
}

// Loud, then soft speech (0.7 s syllables between pauses of digital silence), then loud again.
Signal loudSoftSpeechLoud()
{
    Signal signal = tone(4.0, -6.0);
    for (int syllable = 0; syllable < 8; ++syllable)
        signal = concat({signal, tone(0.7, -30.0), tone(0.3, -INFINITY)});
    return concat({signal, tone(4.0, -6.0)});
}

// The tone of toneWithClicks, with bursts at a quarter of the sample rate whose samples fall
// 3 dB under the peaks between them: gained to -18 LUFS, the samples stay 2 dB under the -1 dBFS
// ceiling while the signal between them rises 1 dB over it.
Signal toneWithPeaksBetweenSamples()
{
    Signal signal = tone(8.0, -30.0);
    const double sampleLevel = std::pow(10.0, -15.7 / 20.0);
    for (double at = 0.5; at < 8.0; at += 2.0) {
        const auto first = static_cast<std::size_t>(std::llround(at * kRate)) * kFormat.channels;
        for (std::size_t frame = 0; frame < 64; ++frame)
            std::fill_n(signal.samples.begin() + first + frame * kFormat.channels, kFormat.channels,
                        frame % 4 < 2 ? sampleLevel : -sampleLevel);
    }
    return signal;
}

// Quiet signal whose only music lies under a -40 dBFS threshold until it is normalized.
Signal quietMusicInNoise()
{
    return concat({tone(1.0, -90.0), tone(2.0, -45.0), tone(1.0, -90.0)});
}

const MeasuredCase kMeasuredCases[] = {
    {"PeakTo100PercentReachesFullScale", peakNormalization(100.0), [] { return tone(3.0, -12.0); },
     [](const Signal& out) {
         EXPECT_NEAR(out.peakDbfs(), 0.0, 0.1);
         EXPECT_NEAR(out.seconds(), 3.0, 1e-9);
     }},
    {"PeakToMinus1DbfsStopsThere", peakNormalization(89.12509381337455),
     [] { return concat({tone(1.0, -30.0), tone(1.0, -20.0)}); },
     [](const Signal& out) {
         EXPECT_NEAR(out.peakDbfs(), -1.0, 0.1);
         // A static gain keeps the 10 dB step between the two halves.
         EXPECT_NEAR(out.peakDbfs(1.0, 2.0) - out.peakDbfs(0.0, 1.0), 10.0, 0.1);
     }},
    {"LoudnessToMinus18LufsFromAQuietTone", loudnessNormalization(-18.0), [] { return tone(5.0, -35.0); },
     [](const Signal& out) {
         EXPECT_NEAR(out.integratedLufs(), -18.0, 0.5);
         EXPECT_LE(out.peak(), 1.0);
     }},
    {"LoudnessToMinus18LufsLimitsPeaksInsteadOfClipping", loudnessNormalization(-18.0), toneWithClicks,
     [](const Signal& out) {
         EXPECT_NEAR(out.integratedLufs(), -18.0, 0.5);
         EXPECT_LE(out.peak(), 1.0);
         EXPECT_NEAR(out.seconds(), 8.0, 1e-9);
     }},
    {"LoudnessToMinus18LufsHoldsPeaksBetweenSamplesThatAreUnderTheCeiling", loudnessNormalization(-18.0),
     toneWithPeaksBetweenSamples,
     [](const Signal& out) {
         EXPECT_NEAR(out.integratedLufs(), -18.0, 0.5);
         EXPECT_LE(out.truePeakDbtp(), -1.0);
     }},
    {"LoudnessToMinus16LufsOnAHotMasterReachesTheTargetUnderATruePeakCeiling", loudnessNormalization(-16.0),
     [] { return hotMaster(10.0); },
     [](const Signal& out) {
         EXPECT_NEAR(out.integratedLufs(), -16.0, 0.5);
         EXPECT_LE(out.truePeakDbtp(), -1.0);
         EXPECT_NEAR(out.seconds(), 10.0, 1e-9);
     }},
    {"DurationLimitOf2000MsGives2Seconds", durationLimit(2000), [] { return tone(5.0, -6.0); },
     [](const Signal& out) {
         EXPECT_EQ(out.frames(), 2 * kRate);
         EXPECT_NEAR(out.peakDbfs(), -6.0, 0.01);
     }},
    {"FadeOutLandsAtTheDurationLimit", durationLimit(2000, 500), [] { return tone(5.0, -6.0); },
     [](const Signal& out) {
         EXPECT_EQ(out.frames(), 2 * kRate);
         EXPECT_NEAR(out.envelopeAt(1.4, -6.0), 1.0, 0.02);
         EXPECT_NEAR(out.envelopeAt(1.75, -6.0), 0.5, 0.02);
         EXPECT_NEAR(out.envelopeAt(1.995, -6.0), 0.0, 0.02);
     }},
    {"FadesOf500MsRampAsSet", fades(500, 500), [] { return tone(3.0, -6.0); },
     [](const Signal& out) {
         EXPECT_NEAR(out.seconds(), 3.0, 1e-9);
         EXPECT_NEAR(out.envelopeAt(0.005, -6.0), 0.0, 0.02);
         EXPECT_NEAR(out.envelopeAt(0.125, -6.0), 0.25, 0.02);
         EXPECT_NEAR(out.envelopeAt(0.25, -6.0), 0.5, 0.02);
         EXPECT_NEAR(out.envelopeAt(0.375, -6.0), 0.75, 0.02);
         EXPECT_NEAR(out.envelopeAt(1.5, -6.0), 1.0, 0.01);
         EXPECT_NEAR(out.envelopeAt(2.625, -6.0), 0.75, 0.02);
         EXPECT_NEAR(out.envelopeAt(2.75, -6.0), 0.5, 0.02);
         EXPECT_NEAR(out.envelopeAt(2.995, -6.0), 0.0, 0.02);
     }},
    {"TrimsSilenceAtTheEndsAndKeepsTheMiddlePause", trimming(-40.0),
     [] { return concat({tone(1.0, -60.0), tone(1.0, -12.0), tone(1.0, -60.0), tone(1.0, -12.0), tone(1.0, -60.0)}); },
     [](const Signal& out) {
         // A 10 ms margin stays at each end, fading from and to nothing.
         EXPECT_NEAR(out.seconds(), 3.02, 0.001);
         EXPECT_LT(out.peakDbfs(0.0, 0.0099), -60.0);
         EXPECT_LT(out.peakDbfs(0.0, 0.001), -70.0);
         EXPECT_NEAR(out.peakDbfs(0.011, 0.9), -12.0, 0.1);
         EXPECT_LT(out.peakDbfs(3.0101, 3.02), -60.0);
         EXPECT_LT(out.peakDbfs(3.019, 3.02), -70.0);
         EXPECT_NEAR(out.peakDbfs(1.11, 1.91), -60.0, 0.1);
         EXPECT_NEAR(out.peakDbfs(2.11, 2.91), -12.0, 0.1);
     }},
    {"TrimmingThresholdAppliesToTheNormalizedLevel", trimming(-40.0, peakNormalization(100.0)), quietMusicInNoise,
     [](const Signal& out) {
         EXPECT_NEAR(out.seconds(), 2.02, 0.001);
         EXPECT_NEAR(out.peakDbfs(), 0.0, 0.1);
     }},
    {"TrimmingKeepsAStreamThatIsSilentThroughout", trimming(-40.0), [] { return tone(2.0, -60.0); },
     [](const Signal& out) { EXPECT_NEAR(out.seconds(), 2.0, 1e-9); }},
    {"AutomaticVolumeControlRaisesAQuietPassageTowardsThePeakTarget",
     withAutomaticVolumeControl(peakNormalization(100.0)),
     [] { return concat({tone(4.0, -6.0), tone(6.0, -30.0), tone(4.0, -6.0)}); },
     [](const Signal& out) {
         EXPECT_NEAR(out.seconds(), 14.0, 1e-9);
         // 24 dB apart before; the quiet passage gains up to 20 dB, the loud one nothing.
         EXPECT_LT(out.peakDbfs(1.0, 2.0) - out.peakDbfs(6.5, 7.5), 24.0 - 15.0);
         EXPECT_LE(out.peak(), 1.0);
     }},
    {"AutomaticVolumeControlRaisesSoftSpeechDespiteItsPauses", withAutomaticVolumeControl(peakNormalization(100.0)),
     loudSoftSpeechLoud,
     [](const Signal& out) {
         EXPECT_LT(out.rmsDbfs(1.0, 2.0) - out.rmsDbfs(7.0, 7.7), 24.0 - 15.0);
         EXPECT_LE(out.peak(), 1.0);
     }},
    // Bursts that its limiter holds down would take the loudness under the target.
    {"AutomaticVolumeControlReachesTheLoudnessTargetOnAHotMaster", withAutomaticVolumeControl(loudnessNormalization(-16.0)),
     [] { return hotMaster(10.0); },
     [](const Signal& out) {
         EXPECT_NEAR(out.integratedLufs(), -16.0, 0.5);
         EXPECT_LE(out.truePeakDbtp(), -1.0);
     }},
    {"AutomaticVolumeControlRaisesAQuietPassageTowardsTheLoudnessTarget",
     withAutomaticVolumeControl(loudnessNormalization(-18.0)),
     [] { return concat({tone(4.0, -6.0), tone(6.0, -30.0), tone(4.0, -6.0), toneWithClicks()}); },
     [](const Signal& out) {
         EXPECT_LT(out.rmsDbfs(1.0, 2.0) - out.rmsDbfs(6.5, 7.5), 24.0 - 15.0);
         EXPECT_LE(out.peak(), 1.0);
     }},
};

void PrintTo(const MeasuredCase& row, std::ostream* os)
{
    *os << row.name;
}

class EffectsMeasuredTest : public ::testing::TestWithParam<MeasuredCase> {};

TEST_P(EffectsMeasuredTest, MeetsItsMeasure)
{
    const MeasuredCase& row = GetParam();
    const Signal out = render(row.settings, row.source(), 4096);
    row.expect(out);
}

INSTANTIATE_TEST_SUITE_P(Table, EffectsMeasuredTest, ::testing::ValuesIn(kMeasuredCases),
                         [](const auto& info) { return info.param.name; });

// The noises a room puts under speech.
enum class RoomNoise { White, Pink, Brown, Hum50, Hum60, Rumble, Mix };

const char* nameOf(RoomNoise noise)
{
    switch (noise) {
    case RoomNoise::White: return "white noise";
    case RoomNoise::Pink: return "pink noise";
    case RoomNoise::Brown: return "brown noise";
    case RoomNoise::Hum50: return "50 Hz hum";
    case RoomNoise::Hum60: return "60 Hz hum";
    case RoomNoise::Rumble: return "rumble";
    case RoomNoise::Mix: return "hum, rumble and pink noise";
    }
    return "";
}

// `frames` of the noise, scaled to an RMS of 1.
std::vector<double> roomNoise(RoomNoise kind, std::int64_t frames)
{
    std::vector<double> noise(static_cast<std::size_t>(frames));
    std::uint32_t state = 1;
    const auto white = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    };
    double b0 = 0, b1 = 0, b2 = 0, brown = 0, low1 = 0, low2 = 0;
    const double lowPass = 1.0 - std::exp(-2.0 * std::numbers::pi * 40.0 / kRate); // rumble under 40 Hz
    const auto hum = [](double mains, double t) {
        double sum = 0.0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
            sum += std::sin(2.0 * std::numbers::pi * mains * harmonic * t + harmonic) / harmonic;
        return sum;
    };
    for (std::size_t frame = 0; frame < noise.size(); ++frame) {
        const double t = static_cast<double>(frame) / kRate;
        const double w = white();
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        const double pink = b0 + b1 + b2 + w * 0.1848;
        brown = 0.998 * brown + w;
        low1 += lowPass * (w - low1);
        low2 += lowPass * (low1 - low2);
        switch (kind) {
        case RoomNoise::White: noise[frame] = w; break;
        case RoomNoise::Pink: noise[frame] = pink; break;
        case RoomNoise::Brown: noise[frame] = brown; break;
        case RoomNoise::Hum50: noise[frame] = hum(50.0, t); break;
        case RoomNoise::Hum60: noise[frame] = hum(60.0, t); break;
        case RoomNoise::Rumble: noise[frame] = low2; break;
        case RoomNoise::Mix: noise[frame] = hum(50.0, t) + 0.3 * pink + 30.0 * low2; break;
        }
    }
    double power = 0.0;
    for (const double sample : noise)
        power += sample * sample;
    const double rms = std::sqrt(power / static_cast<double>(noise.size()));
    for (double& sample : noise)
        sample /= rms;
    return noise;
}

// Speech in a room: phrases of syllables (a 4 Hz swell of a voice of 12 harmonics over 150 Hz) with
// pauses of 0.5 to 5 s between them, and the room's noise under all of it. The first phrase starts
// at 0.5 s.
struct SpeechInRoom {
    static constexpr double kPhraseSeconds = 1.6;
    static constexpr double kLead = 0.5;
    static constexpr double kPauses[] = {0.5, 5.0, 0.8, 1.5, 3.0, 1.0, 2.0, 4.0};

    // When phrase `phrase` (0 for the first) starts.
    static double start(std::size_t phrase)
    {
        double at = kLead;
        for (std::size_t before = 0; before < phrase; ++before)
            at += kPhraseSeconds + kPauses[before];
        return at;
    }

    // The voice peaks at `voiceDbfs`; the noise's RMS lies `speechToNoiseDb` under the speech's.
    static Signal make(RoomNoise kind = RoomNoise::White, double speechToNoiseDb = 27.0, double voiceDbfs = -30.0)
    {
        const double seconds = start(std::size(kPauses)) + kPhraseSeconds + kLead;
        const auto frames = static_cast<std::int64_t>(seconds * kRate);
        std::vector<double> speech(static_cast<std::size_t>(frames));
        double speechPower = 0.0;
        std::int64_t speechFrames = 0;
        std::size_t phrase = 0;
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            const double t = static_cast<double>(frame) / kRate;
            while (phrase < std::size(kPauses) && t >= start(phrase + 1))
                ++phrase;
            const double intoPhrase = t - start(phrase);
            if (intoPhrase < 0.0 || intoPhrase >= kPhraseSeconds)
                continue;
            const double swell = std::pow(std::sin(std::numbers::pi * 4.0 * intoPhrase), 2.0);
            double voice = 0.0;
            for (int harmonic = 1; harmonic <= 12; ++harmonic)
                voice += std::sin(2.0 * std::numbers::pi * 150.0 * harmonic * t) / harmonic;
            speech[static_cast<std::size_t>(frame)] = swell * voice;
            speechPower += speech[static_cast<std::size_t>(frame)] * speech[static_cast<std::size_t>(frame)];
            ++speechFrames;
        }
        const double voiceGain = std::pow(10.0, voiceDbfs / 20.0) / *std::max_element(speech.begin(), speech.end());
        const double noiseGain = voiceGain * std::sqrt(speechPower / static_cast<double>(speechFrames))
                                 * std::pow(10.0, -speechToNoiseDb / 20.0);
        const std::vector<double> noise = roomNoise(kind, frames);
        Signal signal{std::vector<double>(static_cast<std::size_t>(frames) * kFormat.channels)};
        for (std::size_t frame = 0; frame < speech.size(); ++frame)
            for (int channel = 0; channel < kFormat.channels; ++channel)
                signal.samples[frame * kFormat.channels + static_cast<std::size_t>(channel)] =
                    voiceGain * speech[frame] + noiseGain * noise[frame];
        return signal;
    }
};

// The volume control raises the noise between phrases no more than the speech around it (the end of
// the phrase before and the start of the next), however long the pause, whatever the noise sounds
// like (hiss, rumble, mains hum), from 20 dB under the speech down, and whether it aims at a peak or a
// loudness target; and a phrase after a pause starts at the gain of the phrase, without a jump.
TEST(EffectsProcessorTest, AutomaticVolumeControlRaisesTheNoiseInPausesNoMoreThanTheSpeech)
{
    struct Room {
        RoomNoise noise;
        double speechToNoiseDb;
        double voiceDbfs;
    };
    const Room rooms[] = {{RoomNoise::White, 27.0, -30.0}, {RoomNoise::Pink, 20.0, -30.0},
                          {RoomNoise::Brown, 20.0, -30.0}, {RoomNoise::Brown, 30.0, -30.0},
                          {RoomNoise::Hum50, 20.0, -30.0}, {RoomNoise::Hum50, 25.0, -30.0},
                          {RoomNoise::Hum60, 20.0, -30.0}, {RoomNoise::Hum60, 40.0, -42.0},
                          {RoomNoise::Rumble, 20.0, -30.0}, {RoomNoise::Rumble, 25.0, -30.0},
                          {RoomNoise::Mix, 20.0, -30.0}, {RoomNoise::Mix, 35.0, -42.0}};
    struct Target {
        EffectsSettings settings;
        double toleranceDb; // at a peak target the limiter takes up to a decibel off the speech's peaks
    };
    // The noise of a short pause may take up to half a decibel more than the speech's ends, whose
    // quiet syllables count as noise.
    const Target targets[] = {{withAutomaticVolumeControl(loudnessNormalization(-18.0)), 0.8},
                              {withAutomaticVolumeControl(peakNormalization(89.12509381337455)), 1.0}};
    for (const Room& room : rooms) {
        const Signal source = SpeechInRoom::make(room.noise, room.speechToNoiseDb, room.voiceDbfs);
        for (const auto& [settings, toleranceDb] : targets) {
            const Signal out = render(settings, source, 4096);
            ASSERT_EQ(out.frames(), source.frames());
            const auto gainDb = [&](double from, double to) { return out.rmsDbfs(from, to) - source.rmsDbfs(from, to); };
            const std::string where = std::string(nameOf(room.noise)) + " "
                                      + std::to_string(static_cast<int>(room.speechToNoiseDb)) + " dB under a voice at "
                                      + std::to_string(static_cast<int>(room.voiceDbfs)) + " dBFS, "
                                      + (settings.normalization == NormalizationMethod::Loudness ? "loudness" : "peak");
            double worstPause = -INFINITY;
            double worstStart = -INFINITY;
            for (std::size_t pause = 0; pause < std::size(SpeechInRoom::kPauses); ++pause) {
                const double pauseStart = SpeechInRoom::start(pause) + SpeechInRoom::kPhraseSeconds;
                const double next = SpeechInRoom::start(pause + 1);
                // The speech around the pause: the end of the phrase before it and the start of the next.
                const double speechGain = std::max(gainDb(pauseStart - 0.5, pauseStart), gainDb(next, next + 0.5));
                EXPECT_GT(speechGain, 6.0) << where << ": the soft speech is raised";
                // All of the pause but its edges, where the last and the first syllable fade; and
                // every stretch of a long pause, not only its mean.
                const double pauseGain = gainDb(pauseStart + 0.1, next - 0.1);
                EXPECT_LE(pauseGain, speechGain + toleranceDb) << where << ", pause of " << SpeechInRoom::kPauses[pause] << " s";
                for (double at = pauseStart + 0.1; at + 0.5 <= next - 0.1; at += 0.5)
                    EXPECT_LE(gainDb(at, at + 0.5), speechGain + 3.0) << where << ", at " << at << " s";
                worstPause = std::max(worstPause, pauseGain - speechGain);
                // The first syllables of the next phrase against the whole phrase.
                const double phraseGain = gainDb(next, next + SpeechInRoom::kPhraseSeconds);
                for (double at = next; at < next + 0.5; at += 0.25) {
                    EXPECT_LE(gainDb(at, at + 0.25), phraseGain + 3.0) << where << ", phrase at " << next << " s";
                    worstStart = std::max(worstStart, gainDb(at, at + 0.25) - phraseGain);
                }
            }
            std::printf("%s: noise in pauses %+.1f dB over the speech at most, phrase starts %+.1f dB over their phrase\n",
                        where.c_str(), worstPause, worstStart);
        }
    }
}

// What the volume control counts as noise: white and pink noise do, a syllable of voice-like tones, a
// pure tone and real music do not.
TEST(SpectralFlatnessTest, TellsNoiseFromVoicesAndInstruments)
{
    constexpr std::int64_t kFrames = kRate / 10;
    std::uint32_t state = 7;
    double b0 = 0, b1 = 0, b2 = 0;
    Signal white{std::vector<double>(kFrames * kFormat.channels)};
    Signal pink = white;
    for (std::size_t sample = 0; sample < white.samples.size(); ++sample) {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state) / 2147483648.0 - 1.0;
        b0 = 0.99765 * b0 + noise * 0.0990460;
        b1 = 0.96300 * b1 + noise * 0.2965164;
        b2 = 0.57000 * b2 + noise * 1.0526913;
        white.samples[sample] = 0.1 * noise;
        pink.samples[sample] = 0.02 * (b0 + b1 + b2 + noise * 0.1848);
    }
    const Signal pureTone = tone(0.1, -20.0, 261.6);
    const Signal music{sonvale::test::realMusic(70 * 75, 70 * 75 + 8).samples};
    struct Row {
        const char* name;
        const Signal& signal;
        bool noise;
    };
    const Signal speech = SpeechInRoom::make();
    const Signal syllable{{speech.samples.begin() + static_cast<std::ptrdiff_t>(0.6 * kRate) * kFormat.channels,
                           speech.samples.begin() + static_cast<std::ptrdiff_t>(0.7 * kRate) * kFormat.channels}};
    const Row rows[] = {{"white noise", white, true}, {"pink noise", pink, true}, {"a syllable", syllable, false},
                        {"a tone", pureTone, false}, {"music", music, false}};
    SpectralFlatness flatness(kRate, kFormat.channels, kFrames);
    for (const Row& row : rows) {
        const double value = flatness.of(row.signal.samples);
        std::printf("%s: flatness %.3f\n", row.name, value);
        if (row.noise)
            EXPECT_GT(value, 0.25) << row.name;
        else
            EXPECT_LT(value, 0.1) << row.name;
    }
}

// On steady music the volume control holds its gain: within any 10 s, the gain of the 100 ms
// stretches (the level out over the level in) spreads no more than 3 dB from its 5th to its 95th
// percentile.
TEST(EffectsProcessorTest, AutomaticVolumeControlHoldsSteadyMusicSteady)
{
    const sonvale::test::DecodedAudio music = sonvale::test::realMusic(60 * 75, 78 * 75);
    ASSERT_EQ(music.sampleRate, kRate) << "the album of singularity-music is missing (scripts/setup installs it)";
    const Signal source{music.samples};
    const EffectsSettings cases[] = {withAutomaticVolumeControl(peakNormalization(100.0)),
                                     withAutomaticVolumeControl(loudnessNormalization(-18.0))};
    for (const EffectsSettings& settings : cases) {
        const Signal out = render(settings, source, 4096);
        ASSERT_EQ(out.frames(), source.frames());
        for (double from = 0.0; from + 10.0 <= source.seconds(); from += 4.0) {
            std::vector<double> gains;
            for (double at = from; at + 0.1 <= from + 10.0; at += 0.1)
                gains.push_back(out.rmsDbfs(at, at + 0.1) - source.rmsDbfs(at, at + 0.1));
            std::sort(gains.begin(), gains.end());
            const double spread = gains[gains.size() * 95 / 100] - gains[gains.size() * 5 / 100];
            std::printf("%s, %.0f-%.0f s: the gain spreads %.1f dB\n",
                        settings.normalization == NormalizationMethod::Loudness ? "loudness" : "peak", from,
                        from + 10.0, spread);
            EXPECT_LE(spread, 3.0) << from << " s";
        }
    }
}

// The look-ahead stages hold frames across calls; how the stream is cut must not matter.
TEST(EffectsProcessorTest, OutputDoesNotDependOnHowTheStreamIsCut)
{
    const Signal source = concat({tone(0.7, -60.0), tone(3.0, -6.0), tone(3.0, -30.0), toneWithClicks()});
    const EffectsSettings cases[] = {
        trimming(-40.0, withAutomaticVolumeControl(loudnessNormalization(-16.0))),
        trimming(-40.0, loudnessNormalization(-14.0)),
    };
    for (EffectsSettings settings : cases) {
        settings.fadeInMs = 300;
        settings.fadeOutMs = 700;
        settings.durationLimitMs = 9000;
        const Signal whole = render(settings, source, source.frames());
        EXPECT_EQ(whole.frames(), 9 * kRate);
        EXPECT_EQ(render(settings, source, 1).samples, whole.samples);
        EXPECT_EQ(render(settings, source, 997).samples, whole.samples);
    }
}

// A gain that brings the samples near the ceiling while the signal between them stays under it is
// applied as it is: the peaks are measured, and nothing is limited.
// The fast meter, which the limiter holds a ceiling with, reads no sine of the band under the
// precise one: at frequencies whose samples keep missing the peaks, the interpolation alone finds
// them.
TEST(TruePeakMeterTest, TheFastFilterReadsNoSineOfTheBandUnderThePreciseOne)
{
    const auto read = [](TruePeakMeter::Filter filter, double frequency, double phase) {
        TruePeakMeter meter(1, 0.0, filter);
        double peak = 0.0;
        for (int frame = 0; frame < 2000; ++frame) {
            const double sample = 0.5 * std::sin(2 * std::numbers::pi * (frequency * frame + phase));
            const double value = meter.push(&sample);
            if (frame >= 200)
                peak = std::max(peak, value);
        }
        return peak;
    };
    for (const double frequency : {1.0 / 3, 0.4, 3.0 / 7, 4.0 / 9, 0.45, 5.0 / 11, 0.456})
        for (double phase = 0.0; phase < 1.0; phase += 1.0 / 64) {
            SCOPED_TRACE(testing::Message() << "a sine at " << frequency << " of the rate, phase " << phase);
            EXPECT_GE(read(TruePeakMeter::Filter::Fast, frequency, phase),
                      read(TruePeakMeter::Filter::Precise, frequency, phase) * (1 - 1e-4));
        }
}

// A threshold only spares work: wherever the meter without one reads a moment over the threshold,
// the meter with it reads the same, and elsewhere no more than the threshold. Besides music and
// noise at full scale, samples whose signs follow a sinc's side lobes around the moment halfway
// between two frames, which take that phase as high as those samples can: all of them, or only
// the far ones with the near ones silent. Taken in stretches, the largest reading of each holds
// the same.
TEST(TruePeakMeterTest, AThresholdChangesNoReadingOverIt)
{
    Signal noise;
    std::mt19937 random(53);
    std::uniform_real_distribution<double> level(-1.0, 1.0);
    for (int sample = 0; sample < 2 * kRate; ++sample)
        noise.samples.push_back(level(random));
    const auto lobes = [](int nearSilent) {
        // Frame f of a window weighs into the moment between its frames 15 and 16 with the sign below.
        const int taps = 2 * TruePeakMeter::kLatency, middle = TruePeakMeter::kLatency;
        Signal signal;
        for (int repeat = 0; repeat < 200; ++repeat)
            for (int frame = 0; frame < 2 * taps; ++frame) {
                const int distance = frame < middle ? middle - 1 - frame : frame - middle;
                const bool silent = frame >= taps || distance < nearSilent;
                const double sample = silent ? 0.0 : distance % 2 ? -1.0 : 1.0;
                signal.samples.insert(signal.samples.end(), {sample, sample});
            }
        return signal;
    };
    const struct {
        const char* name;
        Signal source;
    } signals[] = {{"hot master", hotMaster(2.0)}, {"noise", noise}, {"all lobes", lobes(0)}, {"far lobes", lobes(4)}};
    for (const auto& row : signals)
        for (const double threshold : {0.3, 0.5, 0.9, 1.0, 1.3, 2.0, 2.5}) {
            SCOPED_TRACE(testing::Message() << row.name << ", threshold " << threshold);
            TruePeakMeter all(2), over(2, threshold), inStretches(2, threshold);
            int passing = 0, mismatches = 0, stretchMismatches = 0;
            // Stretches of every length from one frame to a few hundred, as the engine's blocks cut them.
            for (std::int64_t frame = 0, stretch = 1; frame < row.source.frames(); frame += stretch, stretch = stretch * 3 % 347) {
                stretch = std::min(stretch, row.source.frames() - frame);
                double largest = 0.0;
                for (std::int64_t index = frame; index < frame + stretch; ++index) {
                    const double* samples = row.source.samples.data() + index * 2;
                    const double reading = all.push(samples), screened = over.push(samples);
                    passing += reading > threshold;
                    mismatches += reading > threshold ? screened != reading : screened > threshold;
                    largest = std::max(largest, reading);
                }
                const double screened = inStretches.pushAll(row.source.samples.data() + frame * 2, stretch);
                stretchMismatches += largest > threshold ? screened != largest : screened > threshold;
            }
            EXPECT_EQ(mismatches, 0) << "of " << passing << " moments over the threshold";
            EXPECT_EQ(stretchMismatches, 0) << "stretch by stretch";
        }
}

TEST(EffectsProcessorTest, GainsATrueSineNearTheCeilingWithoutLimitingIt)
{
    const Signal source = tone(5.0, -20.0);
    const Signal out = render(loudnessNormalization(-5.0), source, 4096);
    ASSERT_EQ(out.frames(), source.frames());
    const double gain = out.peak() / source.peak();
    EXPECT_GT(out.peakDbfs(), -6.0);
    EXPECT_LT(out.truePeakDbtp(), -1.0);
    for (std::size_t i = 0; i < source.samples.size(); ++i)
        ASSERT_NEAR(out.samples[i], source.samples[i] * gain, 1e-12) << i;
}

// Where a lossy coder follows, the limiter holds the peaks it pins a margin under the ceiling; whether
// a stream needs it at all is still judged by the ceiling, so a sine gained to just under it is left
// as it is.
TEST(EffectsProcessorTest, TheLimiterHoldsItsPeaksAtItsHeadroomUnderTheCeiling)
{
    const auto headroom = [](EffectsSettings settings) {
        settings.limiterHeadroom = std::pow(10.0, -0.5 / 20.0);
        return settings;
    };
    const Signal limited = render(headroom(loudnessNormalization(-14.0)), hotMaster(6.0), 4096);
    EXPECT_LE(limited.truePeakDbtp(), -1.5);
    EXPECT_GT(limited.truePeakDbtp(), -2.0) << "held at the headroom, not far under it";
    EXPECT_NEAR(limited.integratedLufs(), -14.0, 0.5);

    const Signal source = tone(5.0, -20.0);
    const Signal gained = render(headroom(loudnessNormalization(-2.0)), source, 4096);
    EXPECT_GT(gained.truePeakDbtp(), -1.5);
    EXPECT_LT(gained.truePeakDbtp(), -1.0);
    const double gain = gained.peak() / source.peak();
    for (std::size_t i = 0; i < source.samples.size(); ++i)
        ASSERT_NEAR(gained.samples[i], source.samples[i] * gain, 1e-12) << i;
}

// The limiter, and the trial passes that search its gain, come only where a peak between the samples
// goes over the ceiling, though the samples may stay under it. The samples alone settle a stream
// far under the ceiling (no pass) and one over it; between the two, one pass measures the true peak.
TEST(EffectsProcessorTest, LimitsOnlyWhereAPeakBetweenSamplesGoesOverTheCeiling)
{
    const struct {
        const char* name;
        Signal source;
        double targetLufs;
        bool limits;
        int passesBeforeTheSearch;
    } cases[] = {
        {"samples far under the ceiling", tone(5.0, -20.0), -18.0, false, 0},
        {"true sine near the ceiling", tone(5.0, -20.0), -5.0, false, 1},
        {"samples under, peaks between them over", toneWithPeaksBetweenSamples(), -18.0, true, 1},
        {"samples over the ceiling", hotMaster(6.0), -14.0, true, 0},
    };
    for (const auto& row : cases) {
        Status status = Status::success();
        const auto processor = EffectsProcessor::create(loudnessNormalization(row.targetLufs), kFormat, std::nullopt,
                                                        status);
        ASSERT_TRUE(processor) << status.message();
        ASSERT_TRUE(processor->analyze(row.source.samples.data(), row.source.frames()));
        ASSERT_TRUE(processor->finishAnalysis());
        for (int pass = 0; pass < row.passesBeforeTheSearch; ++pass) {
            ASSERT_TRUE(processor->needsTrial()) << row.name;
            ASSERT_TRUE(processor->trial(row.source.samples.data(), row.source.frames()));
            ASSERT_TRUE(processor->finishTrial());
        }
        EXPECT_EQ(processor->needsTrial(), row.limits) << row.name;
        EXPECT_EQ(processor->plan()->limitPeaks, row.limits) << row.name;
    }
}

// Streams shorter than a look-ahead, a volume block or a loudness gating block come out whole (but
// for the tone's silent first sample where silence is trimmed).
TEST(EffectsProcessorTest, PassesStreamsShorterThanItsWindowsWhole)
{
    const EffectsSettings cases[] = {
        withAutomaticVolumeControl(peakNormalization(100.0)),
        withAutomaticVolumeControl(loudnessNormalization(-18.0)),
        trimming(-40.0, loudnessNormalization(-18.0)),
        fades(500, 500),
    };
    for (const EffectsSettings& settings : cases) {
        for (const double seconds : {0.0, 1.0 / kRate, 0.002, 0.3}) {
            const Signal source = tone(seconds, -6.0, 12000.0);
            const Signal out = render(settings, source, 64);
            EXPECT_NEAR(out.frames(), source.frames(), settings.trimSilence ? 1 : 0) << seconds;
            EXPECT_LE(out.peak(), 1.0);
        }
    }
}

TEST(EffectsProcessorTest, NeedsNoAnalysisForEffectsThatKnowTheirEnd)
{
    Status status = Status::success();
    auto limited = EffectsProcessor::create(durationLimit(1000), kFormat, std::nullopt, status);
    ASSERT_TRUE(status) << status.message();
    EXPECT_FALSE(limited->needsAnalysis());

    auto knownLength = EffectsProcessor::create(fades(100, 100), kFormat, 3 * kRate, status);
    ASSERT_TRUE(status) << status.message();
    EXPECT_FALSE(knownLength->needsAnalysis());
    const Signal out = renderWith(*knownLength, tone(3.0, -6.0), 1000);
    EXPECT_NEAR(out.envelopeAt(2.95, -6.0), 0.5, 0.02);

    auto unknownLength = EffectsProcessor::create(fades(100, 100), kFormat, std::nullopt, status);
    ASSERT_TRUE(status) << status.message();
    EXPECT_TRUE(unknownLength->needsAnalysis());
}

TEST(EffectsProcessorTest, RefusesCallsOutOfOrder)
{
    Status status = Status::success();
    auto processor = EffectsProcessor::create(peakNormalization(100.0), kFormat, std::nullopt, status);
    ASSERT_TRUE(status) << status.message();
    const Signal source = tone(0.1, -6.0);
    std::vector<double> out;

    EXPECT_FALSE(processor->process(source.samples.data(), source.frames(), out));
    EXPECT_EQ(processor->plan(), nullptr);
    ASSERT_TRUE(processor->analyze(source.samples.data(), source.frames()));
    ASSERT_TRUE(processor->finishAnalysis());
    EXPECT_FALSE(processor->analyze(source.samples.data(), source.frames()));
    EXPECT_FALSE(processor->finishAnalysis());
    ASSERT_TRUE(processor->process(source.samples.data(), source.frames(), out));
    ASSERT_TRUE(processor->flush(out));
    const Status late = processor->process(source.samples.data(), source.frames(), out);
    EXPECT_FALSE(late);
    EXPECT_NE(late.message().find("flushed"), std::string::npos);
}

TEST(EffectsProcessorTest, RefusesSettingsNoConversionCanHonour)
{
    EffectsSettings negativeFade = fades(-1, 0);
    EffectsSettings noHeadroom = loudnessNormalization(-18.0);
    noHeadroom.limiterHeadroom = 0.0;
    EffectsSettings headroomOverTheCeiling = loudnessNormalization(-18.0);
    headroomOverTheCeiling.limiterHeadroom = 1.5;
    const struct {
        EffectsSettings settings;
        FloatAudioFormat format;
    } cases[] = {
        {peakNormalization(0.0), kFormat},
        {peakNormalization(150.0), kFormat},
        {loudnessNormalization(std::nan("")), kFormat},
        {negativeFade, kFormat},
        {noHeadroom, kFormat},
        {headroomOverTheCeiling, kFormat},
        {EffectsSettings{}, FloatAudioFormat{0, 2}},
        {EffectsSettings{}, FloatAudioFormat{kRate, 0}},
    };
    for (const auto& row : cases) {
        Status status = Status::success();
        EXPECT_EQ(EffectsProcessor::create(row.settings, row.format, std::nullopt, status), nullptr);
        EXPECT_FALSE(status);
        EXPECT_FALSE(status.message().empty());
    }
}

// The render pass may see a few more frames than the analysis counted (a decoder that is not
// sample-exact); the output still ends where the plan says, with its fade complete.
TEST(EffectsProcessorTest, EndsWhereThePlanSaysWhenTheRenderPassRunsLonger)
{
    Status status = Status::success();
    auto processor = EffectsProcessor::create(fades(0, 500), kFormat, std::nullopt, status);
    ASSERT_TRUE(status) << status.message();
    const Signal analysed = tone(1.0, -6.0);
    const Signal rendered = tone(1.1, -6.0);
    ASSERT_TRUE(processor->analyze(analysed.samples.data(), analysed.frames()));
    ASSERT_TRUE(processor->finishAnalysis());
    const Signal out = renderWith(*processor, rendered, 4096);
    EXPECT_EQ(out.frames(), kRate);
    EXPECT_NEAR(out.envelopeAt(0.995, -6.0), 0.0, 0.02);
}

TEST(EffectsSettingsTest, ReadsTheMethodOfTheSettingsRecord)
{
    const struct {
        std::int32_t code;
        double peakPercent;
        double loudnessLufs;
        NormalizationMethod method;
    } cases[] = {
        {0, 100.0, -18.0, NormalizationMethod::Peak},
        {3, 100.0, -18.0, NormalizationMethod::Loudness},
        {0, 0.0, 0.0, NormalizationMethod::Off},
        {3, 0.0, 0.0, NormalizationMethod::Off},
        {2, 89.1, -18.0, NormalizationMethod::Peak},
    };
    for (const auto& row : cases)
        EXPECT_EQ(EffectsSettings::methodFromRecord(row.code, row.peakPercent, row.loudnessLufs), row.method)
            << row.code << " " << row.peakPercent << " " << row.loudnessLufs;
}

} // namespace
