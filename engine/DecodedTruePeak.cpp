#include "engine/DecodedTruePeak.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DecodedStream.h"
#include "engine/effects/IntegratedLoudnessMeter.h"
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
          screen_(std::in_place, channels, near_),
          precise_(channels, 0.0, TruePeakMeter::Filter::Precise),
          nearMoments_(static_cast<std::size_t>(precise_.latency()), 0)
    {
    }

    // Most blocks come nowhere near the ceiling: where the screen, run over a copy, reads none of
    // their moments near it and no moment before them waits for the precise reading, the precise
    // meter only keeps their last frames, without the frame by frame bookkeeping.
    void add(const double* frames, std::int64_t frameCount)
    {
        if (waiting_ == 0) {
            TruePeakMeter probe = *screen_;
            const double rough = probe.pushAll(frames, frameCount);
            if (rough <= near_) {
                screen_.emplace(std::move(probe));
                precise_.skip(frames, frameCount);
                peak_ = std::max(peak_, rough);
                slot_ = static_cast<std::size_t>((static_cast<std::int64_t>(slot_) + frameCount)
                                                 % static_cast<std::int64_t>(nearMoments_.size()));
                return;
            }
        }
        for (std::int64_t frame = 0; frame < frameCount; ++frame)
            add(frames + frame * channels_);
    }

    void add(const double* frame)
    {
        screen_->add(frame);
        precise_.add(frame);
        // Slots by frame: the screen answers for the frame screen_.latency() back and the precise
        // meter for the one a whole ring back, whose slot this frame's also is. The slots are
        // counted along, not divided out of the frame's index, as the division cost as much as
        // the screen of a quiet frame.
        const std::size_t ring = nearMoments_.size();
        const double rough = screen_->peak();
        if (rough > near_) {
            const std::size_t back = static_cast<std::size_t>(screen_->latency());
            char& moment = nearMoments_[slot_ >= back ? slot_ - back : slot_ + ring - back];
            waiting_ += moment == 0;
            moment = 1;
        } else {
            peak_ = std::max(peak_, rough);
        }
        if (nearMoments_[slot_]) {
            peak_ = std::max(peak_, precise_.peak());
            nearMoments_[slot_] = 0;
            --waiting_;
        }
        slot_ = slot_ + 1 == ring ? 0 : slot_ + 1;
    }

    // Frames either side of a moment that its reading weighs, at most.
    static int reach() { return TruePeakMeter::latencyOf(TruePeakMeter::Filter::Precise); }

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
    std::optional<TruePeakMeter> screen_; // optional to take the state of a copy that screened ahead
    TruePeakMeter precise_;
    std::vector<char> nearMoments_; // by frame index, a ring as long as the precise meter's latency
    std::size_t slot_ = 0;          // this frame's slot in it
    int waiting_ = 0;               // moments marked in it
    double peak_ = 0.0;
};

// Sends the meters only the stretches where the decoded samples come near enough the ceiling to
// matter. A moment, as either filter reads it, is at most its filter's overshoot times the largest
// sample within its reach, so where every such sample is under `quiet_` the screen passes it and
// the precise reading stays under the ceiling: it needs no reading. A block with a sample over that
// is read with two reaches of the frames before and after it, so every moment within a reach of it
// is weighed whole; the meter starts on silence, which only the moments of its first reach weigh,
// and those are quiet either way.
class QuietSkippingMeter {
public:
    QuietSkippingMeter(int channels, double ceiling)
        : channels_(channels),
          ceiling_(ceiling),
          quiet_(std::min(ceiling * std::pow(10.0, -kScreenMarginDb / 20.0) / TruePeakMeter::overshoot(),
                          ceiling / TruePeakMeter::overshoot(TruePeakMeter::Filter::Precise))),
          guard_(2 * CeilingMeter::reach())
    {
    }

    void add(const std::vector<double>& block)
    {
        const auto frames = static_cast<int>(block.size()) / channels_;
        double loudest = 0.0;
        for (const double sample : block)
            loudest = std::max(loudest, std::fabs(sample));
        // Every reading is at least its own samples: a block the meter takes whole shows its largest.
        peak_ = std::max(peak_, loudest);
        if (loudest > quiet_) {
            if (!meter_) {
                meter_.emplace(channels_, ceiling_);
                feed(before_);
            }
            quietFrames_ = 0;
        } else {
            quietFrames_ += frames;
        }
        if (meter_) {
            feed(block);
            if (quietFrames_ >= guard_)
                stop();
        }
        keepBefore(block);
    }

    double finish()
    {
        stop();
        return peak_;
    }

private:
    void feed(const std::vector<double>& frames)
    {
        meter_->add(frames.data(), static_cast<std::int64_t>(frames.size()) / channels_);
    }

    void stop()
    {
        if (meter_)
            peak_ = std::max(peak_, meter_->finish());
        meter_.reset();
    }

    // The last guard_ frames, for a meter that starts at the next block.
    void keepBefore(const std::vector<double>& block)
    {
        const std::size_t kept = static_cast<std::size_t>(guard_ * channels_);
        before_.insert(before_.end(), block.end() - static_cast<std::ptrdiff_t>(std::min(kept, block.size())),
                       block.end());
        if (before_.size() > kept)
            before_.erase(before_.begin(), before_.end() - static_cast<std::ptrdiff_t>(kept));
    }

    const int channels_;
    const double ceiling_;
    const double quiet_;
    const int guard_;
    std::optional<CeilingMeter> meter_;
    std::vector<double> before_;
    int64_t quietFrames_ = 0;
    double peak_ = 0.0;
};

} // namespace

Status DecodedTruePeak::measure(const std::string& path, double ceiling, double& peak,
                                std::optional<double>* loudness)
{
    peak = 0;
    DecodedStream stream(nullptr);
    if (Status s = stream.open(path, std::nullopt); !s)
        return s;
    const SourceInfo info = stream.info();
    stream.startOutput(info.sampleRate, info.channels, info.channelMask);
    QuietSkippingMeter meter(info.channels, ceiling);
    std::unique_ptr<effects::IntegratedLoudnessMeter> loudnessMeter;
    if (loudness)
        loudnessMeter = effects::IntegratedLoudnessMeter::create({info.sampleRate, info.channels, info.channelMask});
    std::vector<double> block;
    for (bool end = false;;) {
        if (Status s = stream.read(block, end); !s)
            return s;
        if (end)
            break;
        meter.add(block);
        if (loudnessMeter)
            loudnessMeter->add(block.data(), static_cast<int64_t>(block.size()) / info.channels);
    }
    peak = meter.finish();
    // Where the decoder put silence in place of damage, the peaks went unread.
    if (std::string damage = stream.damageNote(); !damage.empty())
        return Status::failure(damage);
    if (loudness)
        *loudness = loudnessMeter ? loudnessMeter->integratedLoudness() : std::nullopt;
    return Status::success();
}

} // namespace sonvale::engine
