/*
 * Drives one stream through up to three kinds of pass: analysis, trial and render. The stage_
 * field enforces their order (Analyzing, then CheckingPeaks or Trying, then Rendering, then
 * Flushed). The analysis feeds EffectsPlan::make. Where the plan leaves the limiter open, one
 * trial pass measures the stream's true peak. Where loudness must hold under a limiter or volume
 * control, repeated trial passes run the stream through that stage so LoudnessSearch can find the
 * gain that meets the target. The render pass then gates and gains the input, runs it through the
 * dynamics stage if there is one, and applies the fade envelope by output frame.
 */
#include "engine/effects/EffectsProcessor.h"

#include "engine/effects/AutomaticVolumeControl.h"
#include "engine/effects/EffectsAnalyzer.h"
#include "engine/effects/IntegratedLoudnessMeter.h"
#include "engine/effects/LoudnessSearch.h"
#include "engine/effects/PeakLimiter.h"
#include "engine/effects/TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace sonvale::effects {

namespace {

Status unmeasurable()
{
    return Status::failure("The loudness of audio in this format cannot be measured.");
}

} // namespace

std::unique_ptr<EffectsProcessor> EffectsProcessor::create(const EffectsSettings& settings,
                                                           const FloatAudioFormat& format,
                                                           std::optional<std::int64_t> knownTotalFrames,
                                                           Status& status)
{
    status = settings.validate(format);
    if (!status)
        return nullptr;
    std::unique_ptr<EffectsProcessor> processor(new EffectsProcessor(settings, format, knownTotalFrames));
    // An analysis pass is needed for normalization and trimming. It is also needed for a fade-out
    // when the length is unknown, because the fade ends at the last frame.
    if (processor->needsAnalysis()) {
        processor->analyzer_ =
            EffectsAnalyzer::create(format, settings.normalization == NormalizationMethod::Loudness,
                                    settings.trimSilence);
        if (!processor->analyzer_)
            status = unmeasurable();
    } else {
        status = processor->startRendering(nullptr);
    }
    // On any failure the processor is discarded and status says why.
    return status ? std::move(processor) : nullptr;
}

EffectsProcessor::EffectsProcessor(const EffectsSettings& settings, const FloatAudioFormat& format,
                                   std::optional<std::int64_t> knownTotalFrames)
    : settings_(settings), format_(format), knownTotalFrames_(knownTotalFrames), stage_(Stage::Analyzing)
{
}

EffectsProcessor::~EffectsProcessor() = default;

bool EffectsProcessor::needsAnalysis() const
{
    // Example: a fade-out with knownTotalFrames set and no other effects needs no analysis and
    // starts rendering at once.
    return settings_.normalization != NormalizationMethod::Off || settings_.trimSilence ||
           (settings_.fadeOutMs > 0 && !knownTotalFrames_);
}

Status EffectsProcessor::stageError(const char* call) const
{
    const char* state = stage_ == Stage::Analyzing                               ? "the analysis pass has not finished"
                        : stage_ == Stage::CheckingPeaks || stage_ == Stage::Trying ? "the trial passes have not finished"
                        : stage_ == Stage::Rendering ? "the render pass has begun"
                                                     : "the stream has been flushed";
    return Status::failure(std::string("Effects: ") + call + " is not possible: " + state + ".");
}

Status EffectsProcessor::analyze(const double* frames, std::int64_t frameCount)
{
    if (stage_ != Stage::Analyzing)
        return stageError("analyze");
    if (frameCount < 0)
        return Status::failure("Effects: a negative frame count.");
    analyzer_->add(frames, frameCount);
    return Status::success();
}

Status EffectsProcessor::finishAnalysis()
{
    if (stage_ != Stage::Analyzing)
        return stageError("finishAnalysis");
    // The plan is made from the analysis before the analyzer is reset, because the analysis is a
    // reference into the analyzer.
    const Status status = startRendering(&analyzer_->finish());
    analyzer_.reset();
    return status;
}

Status EffectsProcessor::startRendering(const EffectsAnalysis* analysis)
{
    plan_ = EffectsPlan::make(settings_, format_, analysis, knownTotalFrames_);
    if (plan_->truePeakThreshold) {
        // Only moments that could pass the threshold are interpolated: on most streams a few.
        peakCheck_ = std::make_unique<TruePeakMeter>(format_.channels, *plan_->truePeakThreshold);
        stage_ = Stage::CheckingPeaks;
        return Status::success();
    }
    return startLoudnessStages();
}

Status EffectsProcessor::finishPeakCheck()
{
    // The limiter's meter sees the stream's last moments decay into silence.
    constexpr int kFrames = 2 * TruePeakMeter::kLatency;
    const std::vector<double> silence(static_cast<std::size_t>(kFrames * format_.channels), 0.0);
    // The silence must be pushed before the reading, or peaks in the meter's last kLatency frames
    // would be missed.
    checkedPeak_ = std::max(checkedPeak_, peakCheck_->pushAll(silence.data(), kFrames));
    peakCheck_.reset();
    // For example, a threshold of 0.9 with a checked peak of 0.93 turns the limiter on.
    plan_->limitPeaks = checkedPeak_ > *plan_->truePeakThreshold;
    return startLoudnessStages();
}

Status EffectsProcessor::startLoudnessStages()
{
    // What a limiter takes away lowers the loudness: the gain that reaches the target is searched.
    // The volume control brings every passage to its own target, so there the search moves that
    // target; otherwise it is the static gain.
    if (settings_.normalization == NormalizationMethod::Loudness
        && (plan_->limitPeaks || settings_.automaticVolumeControl)) {
        // The search works relative to a starting gain in dB. With volume control it offsets the
        // target, so it starts at 0. Otherwise it starts at the analysed static gain, for example
        // 0.5 → about -6.02 dB.
        const double startGainDb = settings_.automaticVolumeControl ? 0.0 : 20.0 * std::log10(plan_->staticGain);
        search_ = std::make_unique<LoudnessSearch>(settings_.loudnessTargetLufs, startGainDb);
        return startTrial(*search_->nextGainDb());
    }
    return beginRenderPass();
}

// The stage that holds the peaks of loudness normalization, with `gainDb` as the search sets it.
Status EffectsProcessor::makeLoudnessStage(double gainDb)
{
    // The limiter holds peaks at the ceiling scaled by the headroom. For example, a ceiling of 0.9
    // with headroom 0.95 holds them at 0.855.
    const double held = settings_.truePeakCeiling * settings_.limiterHeadroom;
    if (settings_.automaticVolumeControl) {
        dynamics_ = AutomaticVolumeControl::forLoudnessTarget(format_, settings_.loudnessTargetLufs + gainDb, held);
        return dynamics_ ? Status::success() : unmeasurable();
    }
    // appendGated applies staticGain before the limiter, so each trial's gain reaches the stream
    // through it. For example, -6 dB gives about 0.501.
    plan_->staticGain = std::pow(10.0, gainDb / 20.0);
    dynamics_ = std::make_unique<PeakLimiter>(format_, held);
    return Status::success();
}

// A trial renders the stream as the render pass would, without the fades, and measures the result.
Status EffectsProcessor::startTrial(double gainDb)
{
    // Each trial reads the stream again from frame 0, so the gating window counts from there.
    inputFrames_ = 0;
    if (Status s = makeLoudnessStage(gainDb); !s)
        return s;
    // A fresh meter is made for each trial so that no loudness carries over from the previous
    // gain.
    trialMeter_ = IntegratedLoudnessMeter::create(format_);
    if (!trialMeter_)
        return unmeasurable();
    stage_ = Stage::Trying;
    return Status::success();
}

Status EffectsProcessor::trial(const double* frames, std::int64_t frameCount)
{
    if (!needsTrial())
        return stageError("trial");
    if (frameCount < 0)
        return Status::failure("Effects: a negative frame count.");
    // During the peak check, trial frames only feed the true-peak meter.
    if (peakCheck_) {
        checkedPeak_ = std::max(checkedPeak_, peakCheck_->pushAll(frames, frameCount));
        return Status::success();
    }
    gained_.clear();
    appendGated(frames, frameCount, gained_);
    trialOut_.clear();
    // gained_ always holds whole frames, so its size divides evenly by the channel count.
    dynamics_->process(gained_.data(), static_cast<std::int64_t>(gained_.size()) / format_.channels, trialOut_);
    trialMeter_->add(trialOut_.data(), static_cast<std::int64_t>(trialOut_.size()) / format_.channels);
    return Status::success();
}

Status EffectsProcessor::finishTrial()
{
    if (!needsTrial())
        return stageError("finishTrial");
    if (peakCheck_)
        return finishPeakCheck();
    trialOut_.clear();
    // Flushing gives back the frames the stage held for lookahead, so the trial measures the full
    // stream.
    dynamics_->flush(trialOut_);
    trialMeter_->add(trialOut_.data(), static_cast<std::int64_t>(trialOut_.size()) / format_.channels);
    search_->report(trialMeter_->integratedLoudness());
    if (const std::optional<double> next = search_->nextGainDb())
        return startTrial(*next);
    // The search has ended. Its best gain is used for rendering, and its shortfall is kept.
    searchedGainDb_ = search_->bestGainDb();
    loudnessShortfall_ = search_->shortfall();
    search_.reset();
    trialMeter_.reset();
    // The render pass also reads the stream from frame 0.
    inputFrames_ = 0;
    return beginRenderPass();
}

Status EffectsProcessor::beginRenderPass()
{
    // The trial's stage still holds state from the last trial, so it is dropped and a fresh one is
    // built.
    dynamics_.reset();
    stage_ = Stage::Rendering;
    const bool volumeControl =
        settings_.automaticVolumeControl && settings_.normalization != NormalizationMethod::Off;
    if (volumeControl && settings_.normalization == NormalizationMethod::Peak)
        dynamics_ = AutomaticVolumeControl::forPeakTarget(format_, settings_.peakTargetPercent / 100.0);
    else if (volumeControl || plan_->limitPeaks)
        return makeLoudnessStage(searchedGainDb_);
    return Status::success();
}

Status EffectsProcessor::process(const double* frames, std::int64_t frameCount, std::vector<double>& out)
{
    out.clear();
    if (stage_ != Stage::Rendering)
        return stageError("process");
    if (frameCount < 0)
        return Status::failure("Effects: a negative frame count.");
    // With a dynamics stage, out may receive fewer frames than were gated, because the stage holds
    // some back.
    if (dynamics_) {
        gained_.clear();
        appendGated(frames, frameCount, gained_);
        dynamics_->process(gained_.data(), static_cast<std::int64_t>(gained_.size()) / format_.channels, out);
    } else {
        appendGated(frames, frameCount, out);
    }
    // The envelope is applied after the dynamics stage, so fades fall on output frames and the
    // stage's delay does not shift them.
    applyEnvelope(out);
    return Status::success();
}

Status EffectsProcessor::flush(std::vector<double>& out)
{
    out.clear();
    if (stage_ != Stage::Rendering)
        return stageError("flush");
    // The stage is marked Flushed first, so any later call fails through stageError.
    stage_ = Stage::Flushed;
    if (dynamics_)
        dynamics_->flush(out);
    applyEnvelope(out);
    return Status::success();
}

const EffectsPlan* EffectsProcessor::plan() const
{
    // This is null until a plan exists, that is, while analysis is still running.
    return plan_ ? &*plan_ : nullptr;
}

void EffectsProcessor::appendGated(const double* frames, std::int64_t frameCount, std::vector<double>& gained)
{
    // Only the frames of [firstFrame, firstFrame + outputFrames) of the stream are rendered.
    const std::int64_t chunkStart = inputFrames_;
    // The counter advances even for chunks that lie wholly outside the window.
    inputFrames_ += frameCount;
    std::int64_t end = inputFrames_;
    if (plan_->outputFrames)
        end = std::min(end, plan_->firstFrame + *plan_->outputFrames);
    // Example: firstFrame 1000, 500 output frames, and an 800-frame chunk starting at 900. Then
    // end = min(1700, 1500) = 1500 and begin = 1000, so chunk frames 100 to 599 are kept.
    const std::int64_t begin = std::max(chunkStart, plan_->firstFrame);
    if (end <= begin)
        return;
    const double* first = frames + (begin - chunkStart) * format_.channels;
    const double* last = frames + (end - chunkStart) * format_.channels;
    const double gain = plan_->staticGain;
    std::transform(first, last, std::back_inserter(gained), [gain](double sample) { return sample * gain; });
}

void EffectsProcessor::applyEnvelope(std::vector<double>& out)
{
    const auto frames = static_cast<std::int64_t>(out.size()) / format_.channels;
    if (plan_->hasEnvelope()) {
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            const double gain = plan_->envelopeAt(outputFrames_ + frame);
            // Frames at full gain are skipped.
            if (gain == 1.0)
                continue;
            for (int channel = 0; channel < format_.channels; ++channel)
                out[static_cast<std::size_t>(frame * format_.channels + channel)] *= gain;
        }
    }
    // outputFrames_ counts every frame given out, with or without an envelope, so that envelopeAt
    // indexes by output frame.
    outputFrames_ += frames;
}

} // namespace sonvale::effects
