#include "engine/effects/LoudnessSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sonvale::effects {

namespace {

constexpr double kCloseEnoughLu = 0.2;  // stop searching within this of the target
constexpr double kToleranceLu = 0.5;    // farther than this is said in the item's status
constexpr int kMostTrials = 4;
// Beyond this much gain over the plain measurement the limiter would flatten the music rather
// than hold its peaks.
constexpr double kMostMakeupDb = 12.0;
// Loudness gained per dB of gain below which more gain only feeds the limiter.
constexpr double kLeastSlope = 0.05;

} // namespace

LoudnessSearch::LoudnessSearch(double targetLufs, double startGainDb)
    : targetLufs_(targetLufs), startGainDb_(startGainDb), next_(startGainDb)
{
}

std::optional<double> LoudnessSearch::nextGainDb() const
{
    return next_;
}

void LoudnessSearch::report(std::optional<double> lufs)
{
    if (!next_)
        return;
    const double gain = *next_;
    next_.reset();
    if (!lufs)
        return;
    trials_.push_back({gain, *lufs});
    const double missing = targetLufs_ - *lufs;
    if (std::fabs(missing) <= kCloseEnoughLu || int(trials_.size()) >= kMostTrials)
        return;
    double step = missing;
    if (trials_.size() > 1) {
        const Trial& previous = trials_[trials_.size() - 2];
        const double slope = (*lufs - previous.lufs) / (gain - previous.gainDb);
        if (!std::isfinite(slope) || slope < kLeastSlope)
            return;
        step = missing / slope;
    }
    const double wanted = std::min(gain + step, startGainDb_ + kMostMakeupDb);
    if (std::fabs(wanted - gain) > 0.01)
        next_ = wanted;
}

const LoudnessSearch::Trial* LoudnessSearch::best() const
{
    const auto closest = std::min_element(trials_.begin(), trials_.end(), [this](const Trial& a, const Trial& b) {
        return std::fabs(targetLufs_ - a.lufs) < std::fabs(targetLufs_ - b.lufs);
    });
    return closest == trials_.end() ? nullptr : &*closest;
}

double LoudnessSearch::bestGainDb() const
{
    const Trial* trial = best();
    return trial ? trial->gainDb : startGainDb_;
}

std::string LoudnessSearch::shortfall() const
{
    const Trial* trial = best();
    if (!trial || std::fabs(targetLufs_ - trial->lufs) <= kToleranceLu)
        return {};
    char text[160];
    std::snprintf(text, sizeof text, "loudness %.1f LUFS, %.1f LU %s the target: the peaks are limited", trial->lufs,
                  std::fabs(targetLufs_ - trial->lufs), trial->lufs < targetLufs_ ? "under" : "over");
    return text;
}

} // namespace sonvale::effects
