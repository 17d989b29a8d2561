#include "engine/Transcoder.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "engine/AudioEncoder.h"
#include "engine/DecodedStream.h"
#include "engine/EncodedTrackWriter.h"
#include "engine/EncoderPlanner.h"
#include "engine/effects/EffectsPlan.h"
#include "engine/effects/EffectsProcessor.h"
#include "engine/lists/CueSheet.h"

namespace sonvale::engine {
namespace {

// A lossy coder raises the peaks a limiter pins to the ceiling by a few tenths of a decibel: held
// this far under it, what a player decodes stays under the ceiling without the item being encoded
// again. Peaks under the ceiling that need no limiter are coded as they are.
constexpr double kLossyLimiterHeadroomDb = 0.3;

effects::EffectsSettings effectsFor(const EncoderPlan& plan, effects::EffectsSettings settings)
{
    if (plan.lossy())
        settings.limiterHeadroom = std::pow(10.0, -kLossyLimiterHeadroomDb / 20.0);
    return settings;
}

// A pass's frames: the source decoded again, or read back from what the analysis pass kept of it.
class PassInput {
public:
    PassInput(DecodedStream* stream, SpilledAudio* spill, const std::atomic<bool>* stopFlag)
        : stream_(stream), spill_(spill), stopFlag_(stopFlag)
    {
    }

    Status read(std::vector<double>& samples, bool& end)
    {
        if (!spill_)
            return stream_->read(samples, end);
        if (stopFlag_ && stopFlag_->load(std::memory_order_relaxed))
            return Status::failure("stopped");
        return spill_->read(samples, end);
    }

    double fraction() const { return spill_ ? spill_->fraction() : stream_->fraction(); }

    // What is read back was checked as the analysis pass decoded it.
    Status checkComplete(int64_t framesHandedOut) const
    {
        return spill_ ? Status::success() : stream_->checkComplete(framesHandedOut);
    }

private:
    DecodedStream* stream_;
    SpilledAudio* spill_;
    const std::atomic<bool>* stopFlag_;
};

} // namespace

Transcoder::Transcoder(const std::atomic<bool>* stopFlag, Progress progress)
    : stopFlag_(stopFlag), progress_(std::move(progress))
{
}

Status Transcoder::run(const std::string& sourcePath, const std::string& outputPath,
                       const OutputSettings& settings, const TranscodeOptions& options)
{
    DecodedStream stream(stopFlag_);
    if (Status s = stream.open(sourcePath, options.span); !s)
        return s;
    source_ = stream.info();
    if (Status s = EncoderPlanner::plan(settings, source_, plan_); !s)
        return s;
    if (options.span)
        plan_.trackStarts = framesIntoSpan(options.trackStartFrames, *options.span);
    if (cutsSharedEncode(options))
        return cutFromSharedEncode(outputPath, options);
    std::unique_ptr<effects::EffectsProcessor> effects;
    if (options.effects.changesAudio()) {
        Status created = Status::success();
        effects = effects::EffectsProcessor::create(effectsFor(plan_, options.effects),
                                                    {plan_.sampleRate, plan_.channels, plan_.channelMask}, std::nullopt,
                                                    created);
        if (!effects)
            return created;
        if (effects->needsAnalysis())
            if (Status s = analyze(sourcePath, outputPath, options, *effects); !s)
                return s;
    }
    stream.startOutput(plan_.sampleRate, plan_.channels, plan_.channelMask);
    std::unique_ptr<AudioEncoder> encoder = AudioEncoder::forPlan(plan_);
    if (Status s = encoder->open(outputPath); !s)
        return s;
    // A loudness target is a level the result must decode at; a peak target is a most, which a coder
    // that scales its input down helps to hold.
    if (options.effects.normalization == effects::NormalizationMethod::Loudness)
        encoder->holdLevel();
    EdgedEncoderInput::Surroundings surroundings;
    if (encoder->edgeFrames().any())
        if (Status s = surroundingsOf(sourcePath, options, effects ? effects->plan() : nullptr, encoder->edgeFrames(),
                                      surroundings);
            !s)
            return s;
    EdgedEncoderInput input(*encoder, plan_.channels, std::move(surroundings));
    if (Status s = render(stream, effects.get(), input); !s)
        return s;
    if (Status s = input.end(); !s)
        return s;
    if (Status s = encoder->finish(); !s)
        return s;
    gapless_ = encoder->gapless();
    resultFile_ = encoder->resultFile();
    notes_ = plan_.notes;
    if (effects)
        loudnessShortfall_ = effects->loudnessShortfall();
    for (std::string& note : encoder->notes())
        notes_.push_back(std::move(note));
    damage_ = spill_ ? analysisDamage_ : stream.damageNote();
    spill_.reset();
    return Status::success();
}

// The passes before the render: the whole stream through the analyzer, then through as many trials
// as the effects ask for, at the same rate and channels the render pass will see. What the analysis
// decodes is kept in the work folder (or beside the result) where it can be, for the trials and the
// render to read back.
Status Transcoder::analyze(const std::string& sourcePath, const std::string& outputPath,
                           const TranscodeOptions& options, effects::EffectsProcessor& effects)
{
    // The pass is shown as trimming when that is all it is for, else as adjusting the volume.
    const bool onlyTrimming = options.effects.trimSilence
                              && options.effects.normalization == effects::NormalizationMethod::Off;
    const ItemStage pass = onlyTrimming ? ItemStage::Trimming : ItemStage::AdjustingVolume;
    // Pass k fills the next half of what is left of the analysis' share, so progress never runs back.
    double passStart = 0, passShare = 0.5;
    const auto passOver = [&](const auto& take, SpilledAudio* keeping) {
        std::optional<DecodedStream> stream;
        if (spill_) {
            spill_->rewind();
        } else {
            stream.emplace(stopFlag_);
            if (Status s = stream->open(sourcePath, options.span); !s)
                return s;
            stream->startOutput(plan_.sampleRate, plan_.channels, plan_.channelMask);
        }
        PassInput input(stream ? &*stream : nullptr, spill_.get(), stopFlag_);
        std::vector<double> samples;
        int64_t frames = 0;
        for (bool end = false;;) {
            if (Status s = input.read(samples, end); !s)
                return s;
            if (end)
                break;
            const int64_t count = int64_t(samples.size()) / plan_.channels;
            if (Status s = take(samples.data(), count); !s)
                return s;
            if (keeping)
                keeping->add(samples);
            frames += count;
            report(pass, passStart + passShare * input.fraction());
        }
        passStart += passShare;
        passShare /= 2;
        if (Status s = input.checkComplete(frames); !s)
            return s;
        if (stream)
            analysisDamage_ = stream->damageNote();
        return Status::success();
    };
    auto keeping = std::make_unique<SpilledAudio>(plan_.channels);
    const std::filesystem::path folder =
        options.workFolder.empty() ? std::filesystem::path(outputPath).parent_path() : std::filesystem::path(options.workFolder);
    if (!keeping->open(folder.empty() ? std::filesystem::path(".") : folder))
        keeping.reset();
    if (Status s = passOver([&](const double* frames, int64_t count) { return effects.analyze(frames, count); },
                            keeping.get());
        !s)
        return s;
    if (keeping && keeping->whole())
        spill_ = std::move(keeping);
    keeping.reset();
    if (Status s = effects.finishAnalysis(); !s)
        return s;
    while (effects.needsTrial()) {
        if (Status s = passOver([&](const double* frames, int64_t count) { return effects.trial(frames, count); },
                                nullptr);
            !s)
            return s;
        if (Status s = effects.finishTrial(); !s)
            return s;
    }
    if (spill_)
        spill_->rewind();
    return Status::success();
}

Status Transcoder::surroundingsOf(const std::string& sourcePath, const TranscodeOptions& options,
                                  const effects::EffectsPlan* effectsPlan, AudioEncoder::EdgeFrames edgeFrames,
                                  EdgedEncoderInput::Surroundings& surroundings) const
{
    if (!options.span)
        return Status::success();
    constexpr int64_t kCdFramesPerSecond = 75; // spans count in CD frames
    const auto cdFrames = [&](int frames) { return int64_t(frames) * kCdFramesPerSecond / plan_.sampleRate + 1; };
    // The neighbours get the track's gain, so that they go on at the level the track has.
    const double gain = effectsPlan ? effectsPlan->staticGain : 1.0;
    const auto decode = [&](SourceSpan span, std::vector<double>& audio) {
        DecodedStream stream(stopFlag_);
        if (Status s = stream.open(sourcePath, span); !s)
            return s;
        stream.startOutput(plan_.sampleRate, plan_.channels, plan_.channelMask);
        std::vector<double> block;
        for (bool end = false;;) {
            if (Status s = stream.read(block, end); !s || end)
                return s;
            for (double& sample : block)
                sample *= gain;
            audio.insert(audio.end(), block.begin(), block.end());
        }
    };
    // The image's own audio only where the track's edge is the image's as it is. Beside a fade or a
    // trimmed start, and at the image's ends, the mirrored edge stands in: it warms the coder up on
    // the music, which silence before the first track would not.
    const int64_t start = options.span->startFrame;
    if (start > 0 && !(effectsPlan && (effectsPlan->fadeInFrames > 0 || effectsPlan->firstFrame > 0))) {
        std::vector<double> before;
        if (Status s = decode({std::max<int64_t>(0, start - cdFrames(edgeFrames.before)), start}, before); !s)
            return s;
        const size_t wanted = size_t(edgeFrames.before) * plan_.channels;
        before.erase(before.begin(), before.end() - std::min(before.size(), wanted));
        surroundings.before = std::move(before);
    }
    const std::optional<int64_t> end = options.span->endFrame;
    if (end && !(effectsPlan && effectsPlan->fadeOutFrames > 0)) {
        std::vector<double> after;
        if (Status s = decode({*end, *end + cdFrames(edgeFrames.after)}, after); !s)
            return s;
        after.resize(std::min(after.size(), size_t(edgeFrames.after) * plan_.channels));
        surroundings.after = std::move(after);
    }
    return Status::success();
}

Status Transcoder::render(DecodedStream& stream, effects::EffectsProcessor* effects, EdgedEncoderInput& encoder)
{
    PassInput input(&stream, spill_.get(), stopFlag_);
    std::vector<double> samples, processed;
    int64_t decoded = 0;
    for (bool end = false; !end;) {
        if (Status s = input.read(samples, end); !s)
            return s;
        const int64_t count = int64_t(samples.size()) / plan_.channels;
        decoded += count;
        const std::vector<double>* ready = &samples;
        if (effects) {
            if (Status s = end ? effects->flush(processed) : effects->process(samples.data(), count, processed); !s)
                return s;
            ready = &processed;
        }
        if (Status s = write(*ready, encoder); !s)
            return s;
        report(ItemStage::Converting, input.fraction());
        // A duration limit reached: the rest of the source is not needed (nor checked).
        const effects::EffectsPlan* effectsPlan = effects ? effects->plan() : nullptr;
        if (!end && effectsPlan && effectsPlan->outputFrames && framesWritten_ >= *effectsPlan->outputFrames) {
            if (Status s = effects->flush(processed); !s)
                return s;
            encoder.endBeforeSurroundings();
            return write(processed, encoder);
        }
    }
    return input.checkComplete(decoded);
}

Status Transcoder::write(const std::vector<double>& samples, EdgedEncoderInput& encoder)
{
    const int frames = int(samples.size() / plan_.channels);
    if (frames == 0)
        return Status::success();
    framesWritten_ += frames;
    return encoder.write(samples.data(), frames);
}

bool Transcoder::cutsSharedEncode(const TranscodeOptions& options) const
{
    return options.sharedEncode && options.span && !options.effects.changesAudio() && plan_.codec == AV_CODEC_ID_AAC
           && plan_.sampleRate == source_.sampleRate;
}

Status Transcoder::cutFromSharedEncode(const std::string& outputPath, const TranscodeOptions& options)
{
    const SharedEncodeSlice& encode = *options.sharedEncode;
    const SourceSpan& span = *options.span;
    const int64_t first = framesIntoSpan(span.startFrame, {encode.stretchStartFrame});
    const std::optional<int64_t> frames =
        span.endFrame ? std::optional(framesIntoSpan(*span.endFrame, span)) : std::nullopt;
    const std::vector<int64_t> trackStarts = framesIntoSpan(encode.trackStartFrames, {encode.stretchStartFrame});
    EncodedTrackWriter::Written written;
    if (Status s = EncodedTrackWriter::write(encode.path, {first, frames, trackStarts}, plan_, outputPath, stopFlag_,
                                             written);
        !s)
        return s;
    framesWritten_ = written.frames;
    gapless_ = written.gapless;
    resultFile_ = written.file;
    notes_ = plan_.notes;
    report(ItemStage::Converting, 1.0);
    return Status::success();
}

int64_t Transcoder::framesIntoSpan(int64_t cdFrame, const SourceSpan& span) const
{
    const auto samples = [&](int64_t cdFrames) { return lists::CueTrack::framesToSamples(cdFrames, plan_.sampleRate); };
    return samples(cdFrame) - samples(span.startFrame);
}

std::vector<int64_t> Transcoder::framesIntoSpan(const std::vector<int64_t>& cdFrames, const SourceSpan& span) const
{
    std::vector<int64_t> frames;
    for (const int64_t cdFrame : cdFrames)
        frames.push_back(framesIntoSpan(cdFrame, span));
    return frames;
}

void Transcoder::report(ItemStage pass, double fraction) const
{
    if (progress_)
        progress_(pass, fraction);
}

} // namespace sonvale::engine
