#pragma once

#include "engine/effects/EffectsAnalysis.h"
#include "engine/effects/EffectsSettings.h"
#include "engine/effects/FloatAudioFormat.h"

#include <cstdint>
#include <optional>

namespace sonvale::effects {

// What the render pass does to one stream, worked out from the settings and, where they need the
// whole stream, from its analysis. Frame counts are at the stream's own sample rate.
struct EffectsPlan {
    double staticGain = 1.0; // amplitude factor of normalization
    bool limitPeaks = false; // a lookahead limiter holds the gained peaks at the ceiling
    // Where the samples leave it open whether the gained stream's peaks between them pass the
    // ceiling: the limiter is needed exactly when the stream's true peak (before the gain, read
    // with silence before and after) is above this. limitPeaks waits for that measurement.
    std::optional<double> truePeakThreshold;
    std::int64_t firstFrame = 0;              // first input frame that is rendered
    std::optional<std::int64_t> outputFrames; // how many frames the render writes; none: all that come
    std::int64_t fadeInFrames = 0;
    std::int64_t fadeOutFrames = 0;           // the fade ends with the last output frame

    // analysis is null when the stream has had no analysis pass; totalFrames is its length when the
    // caller knows it exactly (the analysis' count takes precedence).
    static EffectsPlan make(const EffectsSettings& settings, const FloatAudioFormat& format,
                            const EffectsAnalysis* analysis, std::optional<std::int64_t> totalFrames);

    // The fade gain (0..1, linear ramps) of one output frame.
    double envelopeAt(std::int64_t outputFrame) const;
    bool hasEnvelope() const { return fadeInFrames > 0 || fadeOutFrames > 0; }
};

} // namespace sonvale::effects
