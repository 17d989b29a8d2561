#pragma once

#include "engine/effects/DynamicStage.h"
#include "engine/effects/FloatAudioFormat.h"
#include "engine/effects/TruePeakMeter.h"

#include <deque>
#include <utility>
#include <vector>

namespace sonvale::effects {

// A lookahead limiter that keeps the true peak (the signal between samples too, as TruePeakMeter
// reads it) at or under a ceiling. The gain each moment needs on its own (ceiling / true peak) is
// held over the few frames around it that shape the peak between samples, then turned into a
// smooth curve: the minimum over the lookahead window, then a moving average of the same length, so
// the gain glides down before a peak and is never above what any frame near it needs; it recovers
// with an exponential release. Latency: the lookahead (5 ms) and a few frames.
class PeakLimiter final : public DynamicStage {
public:
    PeakLimiter(const FloatAudioFormat& format, double ceiling);

    // Whether a stream whose samples peak at samplePeak can have peaks, between its samples too,
    // that a limiter with this ceiling would hold down.
    static bool mayLimit(double samplePeak, double ceiling);
    // Whether a stream whose true peak, as this limiter's TruePeakMeter reads it with silence
    // before and after, is truePeak has a moment the limiter holds down.
    static bool limits(double truePeak, double ceiling);
    // The largest such true peak that the limiter passes unchanged.
    static double largestPassed(double ceiling);

    void process(const double* frames, std::int64_t frameCount, std::vector<double>& out) override;
    void flush(std::vector<double>& out) override;

private:
    void take(const double* frame, std::vector<double>& out);

    const int channels_;
    const std::int64_t lookahead_; // frames
    const std::int64_t delay_;     // frames from taking a frame to giving it out
    const double ceiling_;
    const double release_; // share of the way back to the target gain per frame

    TruePeakMeter truePeak_;
    std::vector<double> delayed_;       // the last delay_ frames taken, a ring
    std::size_t delayedSlot_ = 0;       // the ring's slot of the next frame taken (its oldest frame)
    std::deque<std::pair<std::int64_t, double>> windowMinimum_; // ascending needs of the window
    std::vector<double> recentMinima_;  // ring of the last lookahead_ window minima
    std::size_t minimaSlot_ = 0;        // the slot of the oldest minimum
    double minimaSum_;
    double gain_ = 1.0;
    std::int64_t taken_ = 0;        // frames taken, the flush's padding included
    std::int64_t streamFrames_ = 0; // frames of the stream itself
};

} // namespace sonvale::effects
