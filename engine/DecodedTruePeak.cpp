#include "engine/DecodedTruePeak.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/DecodedStream.h"
#include "engine/effects/TruePeakMeter.h"

namespace sonvale::engine {

namespace {

using effects::TruePeakMeter;

// The fast filter reads no sine of the band under the precise one, and short bursts above the band,
// where lossy coders keep little, at most 0.7 dB under it: a moment it reads a decibel (11 %) under
// the ceiling is under it. Only moments above that are read again with the precise filter, which
// costs four times as much.
constexpr double kScreenMarginDb = 1.0;

// Measures frame by frame: the fast meter screens every moment, the precise one reads those that
// came near the ceiling once it has the frames after them.
class CeilingMeter {
public:
    CeilingMeter(int channels, double ceiling)
        : channels_(channels),
          near_(ceiling * std::pow(10.0, -kScreenMarginDb / 20.0)),
          screen_(channels, near_),
          precise_(channels, 0.0, TruePeakMeter::Filter::Precise),
          nearMoments_(static_cast<std::size_t>(precise_.latency()), false)
    {
    }

    void add(const double* frame)
    {
        screen_.add(frame);
        precise_.add(frame);
        // Slots by frame: the screen answers for the frame screen_.latency() back and the precise
        // meter for the one a whole ring back, whose slot this frame's index also names.
        const std::size_t ring = nearMoments_.size();
        const double rough = screen_.peak();
        if (rough > near_)
            nearMoments_[(frames_ + ring - static_cast<std::size_t>(screen_.latency())) % ring] = true;
        else
            peak_ = std::max(peak_, rough);
        if (nearMoments_[frames_ % ring]) {
            peak_ = std::max(peak_, precise_.peak());
            nearMoments_[frames_ % ring] = false;
        }
        ++frames_;
    }

    // The frames still held back, measured.
    double finish()
    {
        const std::vector<double> silence(static_cast<std::size_t>(channels_), 0.0);
        for (int frame = 0; frame < precise_.latency(); ++frame)
            add(silence.data());
        return peak_;
    }

private:
    const int channels_;
    const double near_;
    TruePeakMeter screen_;
    TruePeakMeter precise_;
    std::vector<bool> nearMoments_; // by frame index, a ring as long as the precise meter's latency
    std::size_t frames_ = 0;
    double peak_ = 0.0;
};

} // namespace

Status DecodedTruePeak::measure(const std::string& path, double ceiling, double& peak)
{
    peak = 0;
    DecodedStream stream(nullptr);
    if (Status s = stream.open(path, std::nullopt); !s)
        return s;
    const SourceInfo info = stream.info();
    stream.startOutput(info.sampleRate, info.channels, info.channelMask);
    CeilingMeter meter(info.channels, ceiling);
    std::vector<double> block;
    for (bool end = false;;) {
        if (Status s = stream.read(block, end); !s)
            return s;
        if (end)
            break;
        for (std::size_t sample = 0; sample < block.size(); sample += static_cast<std::size_t>(info.channels))
            meter.add(block.data() + sample);
    }
    peak = meter.finish();
    return Status::success();
}

} // namespace sonvale::engine
