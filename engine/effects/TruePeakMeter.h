#pragma once

#include <vector>

namespace sonvale::effects {

// Finds the peaks between samples, as a reconstruction filter (and a lossy decoder) would show
// them: each channel is upsampled 8x by a windowed-sinc interpolator of 12 taps a phase, which
// also gives back the samples themselves (4x would miss up to 0.7 dB of a peak near the top of
// the band). Streaming, fixed memory; one thread at a time.
class TruePeakMeter final {
public:
    // Frames a value trails the input by: push() answers for the frame this many frames back.
    static constexpr int kLatency = 16;

    // The most the interpolated signal can exceed the largest sample it is made of (the largest sum
    // of the magnitudes of a phase's taps): no true peak is above the sample peak times this.
    static double overshoot();

    // Peaks at or under `threshold` are not worth measuring: where no sample that shapes a moment
    // is loud enough to take it over the threshold, push() skips the interpolation and answers a
    // value no larger than the threshold. 0 measures everything.
    explicit TruePeakMeter(int channels, double threshold = 0.0);

    // Takes the next frame (one sample a channel) and answers the largest magnitude, over the
    // channels, of the signal from the frame kLatency frames back up to (not including) the one
    // after it; 0 for the first kLatency frames.
    double push(const double* frame);

private:
    const double* window(int channel) const; // the channel's last kTaps samples, oldest first
    double samplePeak() const;
    double interpolatedPeak() const;

    int channels_;
    double loudSample_;           // a sample above this can take a moment over the threshold
    std::vector<double> history_; // per channel, the last kTaps samples twice over (see push)
    int newest_ = 0;              // ring slot of the newest frame
    int framesSinceLoud_;         // frames pushed since the last one with a loud sample
};

} // namespace sonvale::effects
