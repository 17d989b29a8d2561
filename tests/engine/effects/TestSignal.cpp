/*
 * Builds interleaved test signals, measures them, and runs them through an EffectsProcessor the
 * way the engine does. A Signal is a flat vector of doubles, kChannels to a frame, at kRate. tone,
 * hotMaster, click and concat make inputs. peak, RMS, true peak, integrated loudness and
 * envelopeAt measure outputs over spans given in seconds. render runs every pass a processor asks
 * for, one analysis pass and then trial passes until it needs no more, before renderWith does the
 * real pass chunk by chunk and appends the flushed tail. Library and processor failures are
 * recorded as non-fatal gtest failures, so measurements still return a value.
 */
#include "tests/engine/effects/TestSignal.h"

#include "engine/effects/EffectsProcessor.h"
#include "tests/engine/AudioTestFiles.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace sonvale::effects::test {

namespace {

constexpr int kChannels = kFormat.channels;

// Converts a time to a frame index, rounded to the nearest frame and clamped to [0, frames].
// Infinity is handled before llround, whose result for infinity is unspecified, and maps to the
// end of the signal.
std::int64_t frameAt(double seconds, std::int64_t frames)
{
    if (std::isinf(seconds))
        return frames;
    return std::clamp<std::int64_t>(std::llround(seconds * kRate), 0, frames);
}

// An amplitude of 1.0 gives 0 dB and 0.5 gives about -6.02 dB; an amplitude of 0, as from a silent
// span, gives negative infinity.
double dbfs(double amplitude)
{
    return 20.0 * std::log10(amplitude);
}

// Hands the source to take in chunkFrames-sized pieces, with a shorter last piece: 1000 frames in
// chunks of 256 arrive as 256, 256, 256 and 232. Each pointer addresses the interleaved samples,
// so a frame offset is multiplied by kChannels.
void forEachChunk(const Signal& source, std::int64_t chunkFrames,
                  const std::function<void(const double*, std::int64_t)>& take)
{
    for (std::int64_t at = 0; at < source.frames(); at += chunkFrames)
        take(source.samples.data() + at * kChannels, std::min(chunkFrames, source.frames() - at));
}

} // namespace

std::int64_t Signal::frames() const
{
    return static_cast<std::int64_t>(samples.size()) / kChannels;
}

double Signal::seconds() const
{
    return static_cast<double>(frames()) / kRate;
}

// Sets every channel of the one frame nearest atSeconds to the linear level of peakDbfs, so -6
// dBFS writes about 0.501 to each channel.
void Signal::click(double atSeconds, double peakDbfs)
{
    const auto first = samples.begin() + frameAt(atSeconds, frames()) * kChannels;
    std::fill_n(first, kChannels, std::pow(10.0, peakDbfs / 20.0));
}

double Signal::peak(double fromSeconds, double toSeconds) const
{
    double result = 0.0;
    // Both ends are converted to frames and then to sample indexes, so the span covers whole
    // frames of every channel. An empty span returns 0.
    for (std::int64_t i = frameAt(fromSeconds, frames()) * kChannels; i < frameAt(toSeconds, frames()) * kChannels; ++i)
        result = std::max(result, std::fabs(samples[static_cast<std::size_t>(i)]));
    return result;
}

double Signal::peakDbfs(double fromSeconds, double toSeconds) const
{
    return dbfs(peak(fromSeconds, toSeconds));
}

double Signal::rmsDbfs(double fromSeconds, double toSeconds) const
{
    double sum = 0.0;
    const std::int64_t from = frameAt(fromSeconds, frames()) * kChannels;
    const std::int64_t to = frameAt(toSeconds, frames()) * kChannels;
    for (std::int64_t i = from; i < to; ++i)
        sum += samples[static_cast<std::size_t>(i)] * samples[static_cast<std::size_t>(i)];
    // Ten times log10 of the mean square equals twenty times log10 of the RMS, so the result is in
    // the same dBFS scale as peakDbfs.
    return 10.0 * std::log10(sum / static_cast<double>(to - from));
}

double Signal::integratedLufs() const
{
    ebur128_state* state = ebur128_init(kChannels, kRate, EBUR128_MODE_I);
    ebur128_add_frames_double(state, samples.data(), static_cast<std::size_t>(frames()));
    double lufs = 0.0;
    EXPECT_EQ(ebur128_loudness_global(state, &lufs), EBUR128_SUCCESS);
    ebur128_destroy(&state);
    return lufs;
}

double Signal::truePeakDbtp() const
{
    ebur128_state* state = ebur128_init(kChannels, kRate, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_double(state, samples.data(), static_cast<std::size_t>(frames()));
    double peak = 0.0;
    // libebur128 reports true peak per channel. The loudest channel sets the result, converted to
    // dB on the same scale as dbfs.
    for (unsigned channel = 0; channel < kChannels; ++channel) {
        double channelPeak = 0.0;
        EXPECT_EQ(ebur128_true_peak(state, channel, &channelPeak), EBUR128_SUCCESS);
        peak = std::max(peak, channelPeak);
    }
    ebur128_destroy(&state);
    return dbfs(peak);
}

Signal hotMaster(double seconds)
{
    return {sonvale::test::hotMasterSamples(seconds, kRate, kChannels)};
}

// Gives the peak in a 5 ms window centred on the given time as a fraction of the linear steady
// level: 1.0 means at the steady level and 0.5 means about 6 dB below it. Near either end the
// window is clipped by frameAt.
double Signal::envelopeAt(double seconds, double steadyDbfs) const
{
    return peak(seconds - 0.0025, seconds + 0.0025) / std::pow(10.0, steadyDbfs / 20.0);
}

// A sine starting at phase zero, with the same sample on every channel of a frame.
Signal tone(double seconds, double peakDbfs, double hz)
{
    const auto frames = std::llround(seconds * kRate);
    const double amplitude = std::pow(10.0, peakDbfs / 20.0);
    Signal signal;
    signal.samples.reserve(static_cast<std::size_t>(frames * kChannels));
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const double sample = amplitude * std::sin(2.0 * std::numbers::pi * hz * frame / kRate);
        signal.samples.insert(signal.samples.end(), kChannels, sample);
    }
    return signal;
}

// Parts are joined sample by sample, which keeps frames aligned because every Signal uses
// kChannels.
Signal concat(std::initializer_list<Signal> parts)
{
    Signal joined;
    for (const Signal& part : parts)
        joined.samples.insert(joined.samples.end(), part.samples.begin(), part.samples.end());
    return joined;
}

// A processor that needs analysis sees the whole source once through analyze, then once more
// through trial for every round in which needsTrial stays true, always in the same chunk size as
// the final render.
Signal render(const EffectsSettings& settings, const Signal& source, std::int64_t chunkFrames)
{
    Status status = Status::success();
    auto processor = EffectsProcessor::create(settings, kFormat, std::nullopt, status);
    if (!processor) {
        ADD_FAILURE() << status.message();
        return {};
    }
    if (processor->needsAnalysis()) {
        forEachChunk(source, chunkFrames, [&](const double* frames, std::int64_t count) {
            EXPECT_TRUE(processor->analyze(frames, count));
        });
        EXPECT_TRUE(processor->finishAnalysis());
        while (processor->needsTrial()) {
            forEachChunk(source, chunkFrames, [&](const double* frames, std::int64_t count) {
                EXPECT_TRUE(processor->trial(frames, count));
            });
            EXPECT_TRUE(processor->finishTrial());
        }
    }
    return renderWith(*processor, source, chunkFrames);
}

// The output is whatever process yields for each chunk in turn, followed by what flush yields for
// any tail the processor still holds.
Signal renderWith(EffectsProcessor& processor, const Signal& source, std::int64_t chunkFrames)
{
    Signal rendered;
    std::vector<double> out;
    forEachChunk(source, chunkFrames, [&](const double* frames, std::int64_t count) {
        EXPECT_TRUE(processor.process(frames, count, out));
        rendered.samples.insert(rendered.samples.end(), out.begin(), out.end());
    });
    EXPECT_TRUE(processor.flush(out));
    rendered.samples.insert(rendered.samples.end(), out.begin(), out.end());
    return rendered;
}

} // namespace sonvale::effects::test
