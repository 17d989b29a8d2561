/*
 * Turns a settings record's method code and targets into a normalization method, says whether
 * settings alter the audio at all, and checks the values against a format before a conversion uses
 * them. validate returns the first failure it meets: the format first, then the chosen method's
 * target, the lengths, the ceiling, the headroom and the threshold.
 */
#include "engine/effects/EffectsSettings.h"

#include <cmath>
#include <string>

namespace sonvale::effects {

namespace {

constexpr std::int32_t kLoudnessMethodCode = 3;
constexpr int kMostChannels = 64;

} // namespace

NormalizationMethod EffectsSettings::methodFromRecord(std::int32_t methodCode, double peakTargetPercent,
                                                      double loudnessTargetLufs)
{
    // Both targets at 0 mean off whatever the code: code 3 with targets 0 and 0 gives Off. With
    // only one at 0, say a peak target of 0 and a loudness target of -18 under code 0, the result
    // is Peak, and validate then rejects that peak target.
    if (peakTargetPercent == 0.0 && loudnessTargetLufs == 0.0)
        return NormalizationMethod::Off;
    // Codes other than loudness read as peak, as the Effects page shows them.
    return methodCode == kLoudnessMethodCode ? NormalizationMethod::Loudness : NormalizationMethod::Peak;
}

bool EffectsSettings::changesAudio() const
{
    // automaticVolumeControl is left out because it acts only together with normalization, which
    // is already counted here.
    return normalization != NormalizationMethod::Off || fadeInMs > 0 || fadeOutMs > 0 || durationLimitMs > 0
           || trimSilence;
}

Status EffectsSettings::validate(const FloatAudioFormat& format) const
{
    if (format.sampleRate <= 0)
        return Status::failure("The sample rate " + std::to_string(format.sampleRate) + " is not valid.");
    if (format.channels <= 0 || format.channels > kMostChannels)
        return Status::failure("Audio with " + std::to_string(format.channels) +
                               " channels cannot be processed.");
    // Only the chosen method's target is checked, so a NaN loudness target passes under Peak; the
    // negated test also fails NaN, as every comparison with it is false.
    if (normalization == NormalizationMethod::Peak &&
        !(std::isfinite(peakTargetPercent) && peakTargetPercent > 0.0 && peakTargetPercent <= 100.0))
        return Status::failure("The peak target must lie above 0 and at most 100 percent of full scale.");
    if (normalization == NormalizationMethod::Loudness &&
        !(std::isfinite(loudnessTargetLufs) && loudnessTargetLufs <= 0.0))
        return Status::failure("The loudness target must be a level of 0 LUFS or below.");
    if (fadeInMs < 0 || fadeOutMs < 0 || durationLimitMs < 0)
        return Status::failure("Fade and duration limit lengths cannot be negative.");
    // Written as a negated range so that a NaN ceiling or headroom fails too.
    if (!(truePeakCeiling > 0.0 && truePeakCeiling <= 1.0))
        return Status::failure("The true-peak ceiling must lie above 0 and at most full scale.");
    if (!(limiterHeadroom > 0.0 && limiterHeadroom <= 1.0))
        return Status::failure("The limiter's headroom must lie above 0 and at most the whole ceiling.");
    // The threshold matters only when trimming, so a NaN threshold passes while trimming is off.
    if (trimSilence && !std::isfinite(silenceThresholdDbfs))
        return Status::failure("The silence threshold must be a level in dBFS.");
    return Status::success();
}

} // namespace sonvale::effects
