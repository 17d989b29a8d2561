#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sonvale::effects {

// Finds the peaks between samples, as a reconstruction filter (and a lossy decoder) would show
// them: each channel is upsampled 8x by a windowed-sinc interpolator, which also gives back the
// samples themselves (4x would miss up to 0.7 dB of a peak near the top of the band). Streaming,
// fixed memory; one thread at a time.
class TruePeakMeter final {
public:
    // How closely the interpolation follows an ideal reconstruction, as the largest error on a
    // sine of unit amplitude up to 0.456 of the sample rate, where a high-quality resampler's band
    // ends.
    enum class Filter {
        Fast,    // 32 taps a phase: never under, at most 0.6 % over up to 0.4 of the sample rate and
                 // 1.6 % at the top of the band
        Precise, // 128 taps a phase: 0.01 %
    };

    // Frames a value of the Fast filter trails the input by.
    static constexpr int kLatency = 16;

    // The most the interpolated signal can exceed the largest sample it is made of (the largest sum
    // of the magnitudes of a phase's taps): no true peak is above the sample peak times this.
    static double overshoot(Filter filter = Filter::Fast);

    // Peaks at or under `threshold` are not worth measuring: where the samples that shape a moment
    // cannot take it over the threshold, the meter skips the interpolation and answers a value no
    // larger than the threshold. 0 measures everything.
    explicit TruePeakMeter(int channels, double threshold = 0.0, Filter filter = Filter::Fast);

    // Skips the peaks at or under `threshold` from now on, where it is above the one set.
    void raiseThreshold(double threshold);

    // Frames a value of `filter` trails the input by.
    static int latencyOf(Filter filter);
    // Frames a value trails the input by: peak() answers for the frame this many frames back.
    int latency() const { return taps_ / 2; }

    // Takes the next frame (one sample a channel). Inline, as the next few are: meters take frame
    // after frame, and the call would cost as much as the work.
    void add(const double* frame);
    // The largest magnitude, over the channels, of the signal from the frame latency() frames back
    // up to (not including) the one after it; 0 for the first latency() frames.
    double peak() const;
    // add(), then peak().
    double push(const double* frame);
    // push() of each of the frames in turn, answering the largest of the peaks; where the samples
    // stay under what could pass the threshold, whole stretches are taken without a look at each
    // moment.
    double pushAll(const double* frames, std::int64_t frameCount);
    // add() of each of the frames in turn, where their moments are read by other means: only the
    // frames the window keeps are taken.
    void skip(const double* frames, std::int64_t frameCount);

private:
    const double* window(int channel) const; // the channel's last taps_ samples, oldest first
    std::int64_t quietFrames(const double* frames, std::int64_t frameCount) const;
    double samplePeak() const;
    bool mayPassThreshold() const;
    bool mayPassWith(double loudest) const;
    double interpolatedPeak() const;

    int channels_;
    int taps_;
    const std::vector<double>& coefficients_; // tap by tap, the eight phases of each side by side
    double overshoot_;
    const std::vector<double>& farReach_; // by phase, the sum of the magnitudes of its far taps
    double threshold_;
    double loudSample_;             // a sample above this can take a moment over the threshold
    std::vector<double> history_;   // per channel, the last taps_ samples twice over (see add)
    std::vector<double> frameLoudness_; // ring of the last taps_ frames' largest magnitudes
    int newest_ = 0;                // ring slot of the newest frame
    int framesSinceLoud_;           // frames added since the last one with a loud sample
    double loudestEver_ = 0.0;      // the largest magnitude added
};

// Each channel's ring is kept twice over, slot s at s and s + taps_, so that the last taps_
// samples always lie side by side in time order, from newest_ + 1 to newest_ + taps_.
inline const double* TruePeakMeter::window(int channel) const
{
    return history_.data() + channel * 2 * taps_ + newest_ + 1;
}

inline void TruePeakMeter::add(const double* frame)
{
    if (++newest_ == taps_)
        newest_ = 0;
    double loudness = 0.0;
    for (int channel = 0; channel < channels_; ++channel) {
        double* ring = history_.data() + channel * 2 * taps_;
        ring[newest_] = ring[newest_ + taps_] = frame[channel];
        loudness = std::max(loudness, std::fabs(frame[channel]));
    }
    frameLoudness_[static_cast<std::size_t>(newest_)] = loudness;
    loudestEver_ = std::max(loudestEver_, loudness);
    framesSinceLoud_ = loudness > loudSample_ ? 0 : std::min(framesSinceLoud_ + 1, taps_);
}

inline double TruePeakMeter::peak() const
{
    // Where the samples the interpolation weighs cannot take the moment over the threshold, the
    // sample itself answers for it.
    if (framesSinceLoud_ >= taps_ || !mayPassThreshold())
        return samplePeak();
    return interpolatedPeak();
}

inline double TruePeakMeter::push(const double* frame)
{
    add(frame);
    return peak();
}

// The largest magnitude over the channels of the frame latency() back, where phase 0 falls: the
// loudness kept of it.
inline double TruePeakMeter::samplePeak() const
{
    const int slot = newest_ + taps_ - latency();
    return frameLoudness_[static_cast<std::size_t>(slot < taps_ ? slot : slot - taps_)];
}

} // namespace sonvale::effects
