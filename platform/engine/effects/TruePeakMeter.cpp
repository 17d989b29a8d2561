#include "platform/engine/effects/TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sonvale::effects {

TruePeakMeter::TruePeakMeter(int channels)
    : channels_(channels), history_(static_cast<std::size_t>(channels * kTaps), 0.0)
{
    // Phase p gives the signal p/4 of a frame after the frame kLatency back: tap k weighs the frame
    // k back, at distance k - kLatency + p/4 from that point. A Hann window over the span, and each
    // phase scaled to unit gain at DC so that a steady level reads as itself.
    for (int phase = 0; phase < kPhases; ++phase) {
        double sum = 0.0;
        for (int tap = 0; tap < kTaps; ++tap) {
            const double distance = tap - kLatency + double(phase) / kPhases;
            const double sinc = distance == 0.0 ? 1.0
                                                : std::sin(std::numbers::pi * distance) / (std::numbers::pi * distance);
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * distance / (kLatency + 1));
            coefficients_[phase][tap] = sinc * window;
            sum += sinc * window;
        }
        for (double& coefficient : coefficients_[phase])
            coefficient /= sum;
    }
}

double TruePeakMeter::push(const double* frame)
{
    newest_ = (newest_ + 1) % kTaps;
    std::copy(frame, frame + channels_, history_.begin() + newest_ * channels_);
    double peak = 0.0;
    for (int channel = 0; channel < channels_; ++channel) {
        for (const auto& phase : coefficients_) {
            double value = 0.0;
            for (int tap = 0; tap < kTaps; ++tap) {
                const int slot = (newest_ - tap + kTaps) % kTaps;
                value += phase[tap] * history_[static_cast<std::size_t>(slot * channels_ + channel)];
            }
            peak = std::max(peak, std::fabs(value));
        }
    }
    return peak;
}

} // namespace sonvale::effects
