#include "engine/effects/EffectsPlan.h"

#include "engine/effects/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace sonvale::effects {

namespace {

// Trimming keeps this much of the silence before and after the audio, faded, so that a note's
// attack and its last decay are not cut off with a click.
constexpr std::int32_t kTrimMarginMs = 10;

std::int64_t framesOf(std::int32_t ms, const FloatAudioFormat& format)
{
    return std::llround(static_cast<double>(ms) * format.sampleRate / 1000.0);
}

double normalizationGain(const EffectsSettings& settings, const EffectsAnalysis& analysis)
{
    switch (settings.normalization) {
    case NormalizationMethod::Off:
        break;
    case NormalizationMethod::Peak:
        if (analysis.samplePeak > 0.0)
            return settings.peakTargetPercent / 100.0 / analysis.samplePeak;
        break;
    case NormalizationMethod::Loudness:
        // Silence and streams shorter than one gating block have no loudness to adjust.
        if (analysis.integratedLufs)
            return std::pow(10.0, (settings.loudnessTargetLufs - *analysis.integratedLufs) / 20.0);
        break;
    }
    return 1.0;
}

// Automatic volume control keeps its own peaks under the ceiling; a plain loudness gain needs the
// limiter only where it pushes a true peak over it (where it does not, the limiter would pass the
// stream unchanged). The gained sample peak settles most streams: well under the ceiling no peak
// between samples can reach it, over it the limiter is certainly needed. Between the two, only a
// measurement of the whole stream's true peak tells; a stream cut by trimming or a duration limit
// starts or ends where that measurement would see no edge, so it gets the limiter.
void decideLimiter(const EffectsSettings& settings, const EffectsAnalysis& analysis, EffectsPlan& plan)
{
    if (settings.normalization != NormalizationMethod::Loudness || settings.automaticVolumeControl)
        return;
    const double gainedPeak = analysis.samplePeak * plan.staticGain;
    if (!PeakLimiter::mayLimit(gainedPeak, settings.truePeakCeiling))
        return;
    const bool whole = plan.firstFrame == 0 && plan.outputFrames == analysis.frames;
    if (whole && !PeakLimiter::limits(gainedPeak, settings.truePeakCeiling))
        plan.truePeakThreshold = PeakLimiter::largestPassed(settings.truePeakCeiling) / plan.staticGain;
    else
        plan.limitPeaks = true;
}

} // namespace

EffectsPlan EffectsPlan::make(const EffectsSettings& settings, const FloatAudioFormat& format,
                              const EffectsAnalysis* analysis, std::optional<std::int64_t> totalFrames)
{
    EffectsPlan plan;
    std::optional<std::int64_t> length = totalFrames;
    std::int64_t trimFadeIn = 0, trimFadeOut = 0;
    if (analysis) {
        length = analysis->frames;
        plan.staticGain = normalizationGain(settings, *analysis);
        if (settings.trimSilence) {
            // The threshold applies to the normalized level. A stream that is silent throughout
            // is kept whole rather than turned into nothing.
            const double threshold = std::pow(10.0, settings.silenceThresholdDbfs / 20.0) / plan.staticGain;
            if (const auto audible = analysis->silence.audibleRange(threshold)) {
                const std::int64_t margin = framesOf(kTrimMarginMs, format);
                plan.firstFrame = std::max<std::int64_t>(0, audible->first - margin);
                const std::int64_t last = std::min(analysis->frames - 1, audible->last + margin);
                length = last - plan.firstFrame + 1;
                trimFadeIn = audible->first - plan.firstFrame;
                trimFadeOut = last - audible->last;
            }
        }
    }
    if (settings.durationLimitMs > 0) {
        const std::int64_t limit = framesOf(settings.durationLimitMs, format);
        length = length ? std::min(*length, limit) : limit;
    }
    plan.outputFrames = length;
    if (analysis)
        decideLimiter(settings, *analysis, plan);
    plan.fadeInFrames = std::max(framesOf(settings.fadeInMs, format), trimFadeIn);
    if (length)
        plan.fadeOutFrames = std::max(framesOf(settings.fadeOutMs, format), trimFadeOut);
    return plan;
}

double EffectsPlan::envelopeAt(std::int64_t outputFrame) const
{
    double gain = 1.0;
    if (outputFrame < fadeInFrames)
        gain *= static_cast<double>(outputFrame) / static_cast<double>(fadeInFrames);
    if (fadeOutFrames > 0 && outputFrames) {
        const std::int64_t framesAfter = *outputFrames - 1 - outputFrame;
        if (framesAfter < fadeOutFrames)
            gain *= static_cast<double>(std::max<std::int64_t>(framesAfter, 0)) /
                    static_cast<double>(fadeOutFrames);
    }
    return gain;
}

} // namespace sonvale::effects
