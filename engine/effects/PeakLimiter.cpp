#include "engine/effects/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace sonvale::effects {

namespace {

constexpr double kLookaheadSeconds = 0.005;
constexpr double kReleaseSeconds = 0.05;
// Frames on each side of a peak between samples that the interpolation weighs noticeably: they
// all get the gain that peak needs.
constexpr std::int64_t kHoldFrames = 4;
// Meters that interpolate with longer filters read a little higher than TruePeakMeter does: up to
// 0.18 dB on bursts of a few milliseconds near the top of the band.
constexpr double kMarginDb = 0.2;

double heldCeiling(double ceiling)
{
    return ceiling * std::pow(10.0, -kMarginDb / 20.0);
}

} // namespace

bool PeakLimiter::mayLimit(double samplePeak, double ceiling)
{
    return samplePeak * TruePeakMeter::overshoot() > heldCeiling(ceiling);
}

bool PeakLimiter::limits(double truePeak, double ceiling)
{
    return truePeak > largestPassed(ceiling);
}

double PeakLimiter::largestPassed(double ceiling)
{
    // The gained stream's peaks are the measured ones times the gain, but for rounding.
    constexpr double kRounding = 1e-9;
    return heldCeiling(ceiling) / (1.0 + kRounding);
}

PeakLimiter::PeakLimiter(const FloatAudioFormat& format, double ceiling)
    : channels_(format.channels),
      lookahead_(std::max<std::int64_t>(1, std::llround(kLookaheadSeconds * format.sampleRate))),
      delay_(TruePeakMeter::kLatency + kHoldFrames + lookahead_),
      ceiling_(heldCeiling(ceiling)),
      release_(1.0 - std::exp(-1.0 / (kReleaseSeconds * format.sampleRate))),
      truePeak_(format.channels, ceiling_),
      delayed_(static_cast<std::size_t>(delay_ * channels_), 0.0),
      recentMinima_(static_cast<std::size_t>(lookahead_), 1.0),
      minimaSum_(static_cast<double>(lookahead_))
{
}

void PeakLimiter::process(const double* frames, std::int64_t frameCount, std::vector<double>& out)
{
    streamFrames_ += frameCount;
    for (std::int64_t frame = 0; frame < frameCount; ++frame)
        take(frames + frame * channels_, out);
}

void PeakLimiter::flush(std::vector<double>& out)
{
    const std::vector<double> silence(static_cast<std::size_t>(channels_), 0.0);
    for (std::int64_t frame = 1; frame < delay_; ++frame)
        take(silence.data(), out);
}

// The need of moment p (the peak from frame p to the next) arrives kLatency frames after frame p.
// Each window minimum spans lookahead_ + 2 kHoldFrames needs, and the gain of a frame averages the
// lookahead_ minima whose windows all hold the needs within kHoldFrames of it.
void PeakLimiter::take(const double* frame, std::vector<double>& out)
{
    const std::int64_t index = taken_++;
    // The rings advance a slot a frame: counted along, not divided out, as the division cost as much
    // as the rest of a quiet frame.
    const std::size_t slot = delayedSlot_;
    delayedSlot_ = slot + 1 == static_cast<std::size_t>(delay_) ? 0 : slot + 1;
    std::copy(frame, frame + channels_, delayed_.begin() + static_cast<std::ptrdiff_t>(slot * channels_));
    const double peak = truePeak_.push(frame);
    const double needed = peak > ceiling_ ? ceiling_ / peak : 1.0;

    const std::int64_t moment = index - TruePeakMeter::kLatency;
    const std::int64_t windowStart = moment - lookahead_ - 2 * kHoldFrames + 1;
    while (!windowMinimum_.empty() && windowMinimum_.back().second >= needed)
        windowMinimum_.pop_back();
    windowMinimum_.emplace_back(moment, needed);
    while (windowMinimum_.front().first < windowStart)
        windowMinimum_.pop_front();

    const double minimum = windowMinimum_.front().second;
    double& oldest = recentMinima_[minimaSlot_];
    minimaSlot_ = minimaSlot_ + 1 == recentMinima_.size() ? 0 : minimaSlot_ + 1;
    minimaSum_ += minimum - oldest;
    oldest = minimum;
    // Rounding in the running sum must not lift the gain over unity.
    const double target = std::min(minimaSum_ / static_cast<double>(lookahead_), 1.0);
    gain_ = target < gain_ ? target : gain_ + (target - gain_) * release_;

    const std::int64_t leaving = index - delay_ + 1;
    if (leaving < 0 || leaving >= streamFrames_)
        return;
    // The frame leaving is the oldest of the ring: the one the next frame will take the place of.
    const std::size_t first = delayedSlot_ * channels_;
    for (int channel = 0; channel < channels_; ++channel)
        out.push_back(delayed_[first + channel] * gain_);
}

} // namespace sonvale::effects
