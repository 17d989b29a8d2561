/*
 * Runs the analysis pass over a stream in one forward sweep. It folds each chunk into a single
 * EffectsAnalysis: the frame count, the largest absolute sample, the per-frame peaks for the
 * silence profile when trimming is wanted, and the frames for an integrated loudness meter when
 * loudness is wanted. finish reads the meter and returns the accumulated analysis.
 */
#include "engine/effects/EffectsAnalyzer.h"

#include "engine/effects/IntegratedLoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace sonvale::effects {

std::unique_ptr<EffectsAnalyzer> EffectsAnalyzer::create(const FloatAudioFormat& format, bool measureLoudness,
                                                         bool findSilence)
{
    std::unique_ptr<IntegratedLoudnessMeter> loudness;
    // The meter exists only for loudness normalization; if this format cannot be measured, no
    // analyzer is made at all.
    if (measureLoudness) {
        loudness = IntegratedLoudnessMeter::create(format);
        if (!loudness)
            return nullptr;
    }
    return std::unique_ptr<EffectsAnalyzer>(new EffectsAnalyzer(format.channels, std::move(loudness), findSilence));
}

EffectsAnalyzer::EffectsAnalyzer(int channels, std::unique_ptr<IntegratedLoudnessMeter> loudness, bool findSilence)
    : channels_(channels), findSilence_(findSilence), loudness_(std::move(loudness))
{
}

EffectsAnalyzer::~EffectsAnalyzer() = default;

void EffectsAnalyzer::add(const double* frames, std::int64_t frameCount)
{
    double streamPeak = analysis_.samplePeak;
    if (findSilence_) {
        // Each frame's peak is the largest absolute sample over its channels. The silence profile
        // gets it together with the frame's index in the whole stream.
        for (std::int64_t frame = 0; frame < frameCount; ++frame) {
            const double* samples = frames + frame * channels_;
            double framePeak = 0.0;
            for (int channel = 0; channel < channels_; ++channel)
                framePeak = std::max(framePeak, std::fabs(samples[channel]));
            // analysis_.frames still holds the count from earlier chunks here, so the index is
            // absolute. For example, frame 3 of a chunk after 1000 frames is 1003.
            analysis_.silence.addFrame(analysis_.frames + frame, static_cast<float>(framePeak));
            streamPeak = std::max(streamPeak, framePeak);
        }
    } else {
        // Without trimming, the largest sample is all that is wanted of them, taken in one sweep.
        for (std::int64_t sample = 0; sample < frameCount * channels_; ++sample)
            streamPeak = std::max(streamPeak, std::fabs(frames[sample]));
    }
    analysis_.samplePeak = streamPeak;
    // This runs after the loop so that the indices above stay correct.
    analysis_.frames += frameCount;
    if (loudness_)
        loudness_->add(frames, frameCount);
}

const EffectsAnalysis& EffectsAnalyzer::finish()
{
    if (loudness_)
        analysis_.integratedLufs = loudness_->integratedLoudness();
    return analysis_;
}

} // namespace sonvale::effects
