#include "engine/effects/IntegratedLoudnessMeter.h"

#include "tests/engine/AudioTestFiles.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace sonvale;
using namespace sonvale::effects;

namespace {

struct Audio {
    FloatAudioFormat format;
    std::vector<double> samples; // interleaved
};

// libebur128 with every block kept (no histogram), its default channel map and dual mono for mono.
std::optional<double> referenceLoudness(const Audio& audio)
{
    ebur128_state* state = ebur128_init(static_cast<unsigned>(audio.format.channels),
                                        static_cast<unsigned long>(audio.format.sampleRate), EBUR128_MODE_I);
    if (audio.format.channels == 1)
        ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    ebur128_add_frames_double(state, audio.samples.data(), audio.samples.size() / audio.format.channels);
    double lufs = 0.0;
    const int error = ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    if (error != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

// Fed in chunks that cut the 100 ms sub-blocks anywhere.
std::optional<double> measuredLoudness(const Audio& audio)
{
    const auto meter = IntegratedLoudnessMeter::create(audio.format);
    const auto channels = static_cast<std::size_t>(audio.format.channels);
    const std::size_t frames = audio.samples.size() / channels;
    for (std::size_t frame = 0; frame < frames; frame += 1031)
        meter->add(audio.samples.data() + frame * channels, static_cast<std::int64_t>(std::min<std::size_t>(1031, frames - frame)));
    return meter->integratedLoudness();
}

// Each channel its own level and frequency; `level(seconds)` in dBFS shapes them all, silence
// where it is none.
Audio generate(int rate, int channels, double seconds, const std::function<std::optional<double>(double)>& level,
               bool noise)
{
    Audio audio{{rate, channels}, {}};
    const auto frames = static_cast<std::int64_t>(seconds * rate);
    audio.samples.resize(static_cast<std::size_t>(frames * channels));
    std::mt19937 random(static_cast<unsigned>(rate + channels));
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const std::optional<double> dbfs = level(double(frame) / rate);
        for (int channel = 0; channel < channels; ++channel) {
            const double hz = std::min(60.0 * std::pow(2.3, channel), 0.45 * rate);
            const double wave = noise ? uniform(random) : std::sin(2 * std::numbers::pi * hz * double(frame) / rate);
            const double amplitude = dbfs ? std::pow(10.0, (*dbfs - 1.5 * channel) / 20.0) : 0.0;
            audio.samples[static_cast<std::size_t>(frame * channels + channel)] = amplitude * wave;
        }
    }
    return audio;
}

void expectAgreement(const Audio& audio, const std::string& name)
{
    const std::optional<double> expected = referenceLoudness(audio);
    const std::optional<double> measured = measuredLoudness(audio);
    ASSERT_EQ(expected.has_value(), measured.has_value()) << name;
    if (!expected)
        return;
    EXPECT_NEAR(*measured, *expected, 0.01) << name;
}

} // namespace

// Tones, tones framed by silence and noise whose level steps across both gates, at every rate and
// channel count, measure what libebur128 measures.
TEST(IntegratedLoudnessMeterTest, AgreesWithLibebur128AtEveryRateAndChannelCount)
{
    const auto steady = [](double) -> std::optional<double> { return -12.0; };
    const auto framedBySilence = [](double at) -> std::optional<double> {
        return at >= 0.93 && at < 2.31 ? std::optional<double>(-20.0) : std::nullopt;
    };
    // 300 ms steps: loud, under the relative gate, under the absolute one, and silent.
    const auto stepping = [](double at) -> std::optional<double> {
        constexpr double kLevels[] = {-8.0, -23.0, -31.0, -75.0, -14.0, -90.0, -27.5};
        const auto step = static_cast<std::size_t>(at / 0.3) % std::size(kLevels);
        return kLevels[step] < -85.0 ? std::nullopt : std::optional<double>(kLevels[step]);
    };
    for (const int rate : {8000, 11025, 22050, 44100, 48000, 96000, 192000}) {
        for (int channels = 1; channels <= 8; ++channels) {
            const std::string name = std::to_string(rate) + " Hz, " + std::to_string(channels) + " ch";
            expectAgreement(generate(rate, channels, 3.0, steady, false), name + ", tones");
            expectAgreement(generate(rate, channels, 3.3, framedBySilence, false), name + ", framed by silence");
            expectAgreement(generate(rate, channels, 4.2, stepping, true), name + ", stepping noise");
        }
    }
}

TEST(IntegratedLoudnessMeterTest, AgreesWithLibebur128OnRealMusic)
{
    const sonvale::test::DecodedAudio music = sonvale::test::realMusic(0, 40 * 75, "Awakening");
    ASSERT_FALSE(music.samples.empty()) << "the album of singularity-music is missing (scripts/setup installs it)";
    ASSERT_EQ(music.channels, 2);
    expectAgreement({{music.sampleRate, 2}, music.samples}, "stereo");
    // The same music spread over more channels, each its own mix of the two, and folded to mono.
    for (const int channels : {1, 6, 8}) {
        Audio spread{{music.sampleRate, channels}, {}};
        for (std::size_t frame = 0; frame < music.samples.size() / 2; ++frame)
            for (int channel = 0; channel < channels; ++channel) {
                const double mix = double(channel + 1) / (channels + 1);
                spread.samples.push_back(mix * music.samples[2 * frame] + (1 - mix) * music.samples[2 * frame + 1]);
            }
        expectAgreement(spread, std::to_string(channels) + " ch");
    }
}

// Under 400 ms there is no block to measure; silence passes no gate.
TEST(IntegratedLoudnessMeterTest, MeasuresNothingInStreamsTooShortOrSilent)
{
    const auto loud = [](double) -> std::optional<double> { return -6.0; };
    const auto silent = [](double) -> std::optional<double> { return std::nullopt; };
    EXPECT_FALSE(measuredLoudness(generate(48000, 2, 0.399, loud, false)));
    EXPECT_TRUE(measuredLoudness(generate(48000, 2, 0.4, loud, false)));
    EXPECT_FALSE(measuredLoudness(generate(48000, 2, 5.0, silent, false)));
}
