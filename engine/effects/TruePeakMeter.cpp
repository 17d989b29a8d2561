#include "engine/effects/TruePeakMeter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sonvale::effects {

namespace {

constexpr int kPhases = 8;
constexpr int kTaps = 32; // a phase

// Taps in time order, oldest frame first: phase p gives the signal p/8 of a frame after the frame
// kLatency back, and tap j weighs the frame kTaps - 1 - j back.
using Phase = std::array<double, kTaps>;

std::array<Phase, kPhases> makePhases()
{
    // A Hann window over the span, and each phase scaled to unit gain at DC so that a steady level
    // reads as itself. Phase 0 falls on the samples: exactly the sample kLatency back.
    std::array<Phase, kPhases> phases{};
    for (int phase = 0; phase < kPhases; ++phase) {
        double sum = 0.0;
        for (int tap = 0; tap < kTaps; ++tap) {
            const int back = kTaps - 1 - tap;
            const double distance = back - TruePeakMeter::kLatency + double(phase) / kPhases;
            double sinc = 0.0;
            if (distance == 0.0)
                sinc = 1.0;
            else if (phase != 0)
                sinc = std::sin(std::numbers::pi * distance) / (std::numbers::pi * distance);
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * distance / (TruePeakMeter::kLatency + 1));
            phases[phase][tap] = sinc * window;
            sum += sinc * window;
        }
        for (double& coefficient : phases[phase])
            coefficient /= sum;
    }
    return phases;
}

const std::array<Phase, kPhases>& phases()
{
    static const std::array<Phase, kPhases> table = makePhases();
    return table;
}

} // namespace

double TruePeakMeter::overshoot()
{
    static const double most = [] {
        double result = 0.0;
        for (const Phase& phase : phases()) {
            double sum = 0.0;
            for (double coefficient : phase)
                sum += std::fabs(coefficient);
            result = std::max(result, sum);
        }
        return result;
    }();
    return most;
}

TruePeakMeter::TruePeakMeter(int channels, double threshold)
    : channels_(channels),
      loudSample_(threshold / overshoot()),
      history_(static_cast<std::size_t>(channels * 2 * kTaps), 0.0),
      framesSinceLoud_(kTaps)
{
}

// Each channel's ring is kept twice over, slot s at s and s + kTaps, so that the last kTaps
// samples always lie side by side in time order, from newest_ + 1 to newest_ + kTaps.
const double* TruePeakMeter::window(int channel) const
{
    return history_.data() + channel * 2 * kTaps + newest_ + 1;
}

double TruePeakMeter::push(const double* frame)
{
    newest_ = (newest_ + 1) % kTaps;
    bool loud = false;
    for (int channel = 0; channel < channels_; ++channel) {
        double* ring = history_.data() + channel * 2 * kTaps;
        ring[newest_] = ring[newest_ + kTaps] = frame[channel];
        loud = loud || std::fabs(frame[channel]) > loudSample_;
    }
    framesSinceLoud_ = loud ? 0 : std::min(framesSinceLoud_ + 1, kTaps);
    // Where every sample the interpolation weighs is quiet, the moment cannot pass the threshold:
    // the sample itself answers for it.
    return framesSinceLoud_ >= kTaps ? samplePeak() : interpolatedPeak();
}

// The largest magnitude over the channels of the frame kLatency back, where phase 0 falls.
double TruePeakMeter::samplePeak() const
{
    double peak = 0.0;
    for (int channel = 0; channel < channels_; ++channel)
        peak = std::max(peak, std::fabs(window(channel)[kTaps - 1 - kLatency]));
    return peak;
}

double TruePeakMeter::interpolatedPeak() const
{
    const std::array<Phase, kPhases>& table = phases();
    double peak = samplePeak();
    for (int channel = 0; channel < channels_; ++channel) {
        const double* samples = window(channel);
        for (int phase = 1; phase < kPhases; ++phase) {
            double value = 0.0;
            for (int tap = 0; tap < kTaps; ++tap)
                value += table[phase][tap] * samples[tap];
            peak = std::max(peak, std::fabs(value));
        }
    }
    return peak;
}

} // namespace sonvale::effects
