#include "engine/effects/IntegratedLoudnessMeter.h"

#include "tests/engine/AudioTestFiles.h"

#include <ebur128.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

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

// Speakers as libebur128 names them, one a channel of the layout.
struct Layout {
    const char* name;
    std::uint64_t mask; // AV_CH_*; 0 for FFmpeg's default of the count
    std::vector<int> types;
};

// libebur128 with every block kept (no histogram), each channel the speaker type given.
std::optional<double> referenceLoudness(const Audio& audio, const std::vector<int>& types)
{
    ebur128_state* state = ebur128_init(static_cast<unsigned>(audio.format.channels),
                                        static_cast<unsigned long>(audio.format.sampleRate), EBUR128_MODE_I);
    for (unsigned channel = 0; channel < types.size(); ++channel)
        ebur128_set_channel(state, channel, types[channel]);
    ebur128_add_frames_double(state, audio.samples.data(), audio.samples.size() / audio.format.channels);
    double lufs = 0.0;
    const int error = ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    if (error != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

constexpr int L = EBUR128_LEFT, R = EBUR128_RIGHT, C = EBUR128_CENTER, LFE = EBUR128_UNUSED;

// The LFE counts for nothing; speakers beside the listener +1.5 dB (libebur128's +-60, 90 and 110
// degrees), those behind and above as fronts. Streams named nowhere take FFmpeg's default layout.
const Layout kLayouts[] = {
    {"mono", 0, {EBUR128_DUAL_MONO}},
    {"stereo", 0, {L, R}},
    {"3 channels named nowhere (2.1)", 0, {L, R, LFE}},
    {"5.0", AV_CH_LAYOUT_5POINT0_BACK, {L, R, C, EBUR128_Mp110, EBUR128_Mm110}},
    {"5.1", AV_CH_LAYOUT_5POINT1_BACK, {L, R, C, LFE, EBUR128_Mp110, EBUR128_Mm110}},
    {"6 channels named nowhere (5.1)", 0, {L, R, C, LFE, EBUR128_Mp110, EBUR128_Mm110}},
    {"5.1(side)", AV_CH_LAYOUT_5POINT1, {L, R, C, LFE, EBUR128_Mp110, EBUR128_Mm110}},
    {"6.0", AV_CH_LAYOUT_6POINT0, {L, R, C, EBUR128_Mp180, EBUR128_Mp090, EBUR128_Mm090}},
    {"hexagonal", AV_CH_LAYOUT_HEXAGONAL, {L, R, C, EBUR128_Mp110, EBUR128_Mm110, EBUR128_Mp180}},
    {"7.1", AV_CH_LAYOUT_7POINT1, {L, R, C, LFE, EBUR128_Mp135, EBUR128_Mm135, EBUR128_Mp090, EBUR128_Mm090}},
    {"8 channels named nowhere (7.1)", 0,
     {L, R, C, LFE, EBUR128_Mp135, EBUR128_Mm135, EBUR128_Mp090, EBUR128_Mm090}},
    {"a WAV mask: fronts, sides, raised fronts", AV_CH_FRONT_LEFT | AV_CH_FRONT_RIGHT | AV_CH_SIDE_LEFT
         | AV_CH_SIDE_RIGHT | AV_CH_TOP_FRONT_LEFT | AV_CH_TOP_FRONT_RIGHT,
     {L, R, EBUR128_Mp090, EBUR128_Mm090, EBUR128_Up030, EBUR128_Um030}},
};

FloatAudioFormat formatOf(const Layout& layout, int rate)
{
    return {rate, static_cast<int>(layout.types.size()), layout.mask};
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
Audio generate(const FloatAudioFormat& format, double seconds, const std::function<std::optional<double>(double)>& level,
               bool noise)
{
    const int rate = format.sampleRate, channels = format.channels;
    Audio audio{format, {}};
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

void expectAgreement(const Audio& audio, const std::vector<int>& types, const std::string& name)
{
    const std::optional<double> expected = referenceLoudness(audio, types);
    const std::optional<double> measured = measuredLoudness(audio);
    ASSERT_EQ(expected.has_value(), measured.has_value()) << name;
    if (!expected)
        return;
    EXPECT_NEAR(*measured, *expected, 0.01) << name;
}

} // namespace

// Tones, tones framed by silence and noise whose level steps across both gates, at every rate and in
// every layout, measure what libebur128 measures with each channel's speaker named.
TEST(IntegratedLoudnessMeterTest, AgreesWithLibebur128AtEveryRateAndInEveryLayout)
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
        for (const Layout& layout : kLayouts) {
            const std::string name = std::to_string(rate) + " Hz, " + layout.name;
            const FloatAudioFormat format = formatOf(layout, rate);
            expectAgreement(generate(format, 3.0, steady, false), layout.types, name + ", tones");
            expectAgreement(generate(format, 3.3, framedBySilence, false), layout.types, name + ", framed by silence");
            expectAgreement(generate(format, 4.2, stepping, true), layout.types, name + ", stepping noise");
        }
    }
}

TEST(IntegratedLoudnessMeterTest, AgreesWithLibebur128OnRealMusic)
{
    const sonvale::test::DecodedAudio music = sonvale::test::realMusic(0, 20 * 75, "Awakening");
    ASSERT_FALSE(music.samples.empty()) << "the album of singularity-music is missing (scripts/setup installs it)";
    ASSERT_EQ(music.channels, 2);
    // The same music spread over every layout's channels, each its own mix of the two.
    for (const Layout& layout : kLayouts) {
        const FloatAudioFormat format = formatOf(layout, music.sampleRate);
        Audio spread{format, {}};
        for (std::size_t frame = 0; frame < music.samples.size() / 2; ++frame)
            for (int channel = 0; channel < format.channels; ++channel) {
                const double mix = double(channel + 1) / (format.channels + 1);
                spread.samples.push_back(mix * music.samples[2 * frame] + (1 - mix) * music.samples[2 * frame + 1]);
            }
        expectAgreement(spread, layout.types, layout.name);
    }
}

// Under 400 ms there is no block to measure; silence passes no gate.
TEST(IntegratedLoudnessMeterTest, MeasuresNothingInStreamsTooShortOrSilent)
{
    const auto loud = [](double) -> std::optional<double> { return -6.0; };
    const auto silent = [](double) -> std::optional<double> { return std::nullopt; };
    EXPECT_FALSE(measuredLoudness(generate({48000, 2}, 0.399, loud, false)));
    EXPECT_TRUE(measuredLoudness(generate({48000, 2}, 0.4, loud, false)));
    EXPECT_FALSE(measuredLoudness(generate({48000, 2}, 5.0, silent, false)));
}
