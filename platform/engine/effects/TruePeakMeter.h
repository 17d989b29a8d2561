#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sonvale::effects {

// Finds the peaks between samples, as a reconstruction filter (and a lossy decoder) would show
// them: each channel is upsampled 4x by a windowed-sinc interpolator of 12 taps a phase, which
// also gives back the samples themselves. Streaming, fixed memory; one thread at a time.
class TruePeakMeter final {
public:
    // Frames a value trails the input by: push() answers for the frame this many frames back.
    static constexpr int kLatency = 6;

    explicit TruePeakMeter(int channels);

    // Takes the next frame (one sample a channel) and answers the largest magnitude, over the
    // channels, of the signal from the frame kLatency frames back up to (not including) the one
    // after it; 0 for the first kLatency frames.
    double push(const double* frame);

private:
    static constexpr int kPhases = 4;
    static constexpr int kTaps = 12; // a phase

    int channels_;
    std::vector<double> history_; // the last kTaps samples of each channel, a ring by frame
    int newest_ = 0;              // ring slot of the newest frame
    std::array<std::array<double, kTaps>, kPhases> coefficients_;
};

} // namespace sonvale::effects
