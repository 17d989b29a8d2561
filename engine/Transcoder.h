#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EdgedEncoderInput.h"
#include "engine/EncoderPlan.h"
#include "engine/FileIdentity.h"
#include "engine/GaplessInfo.h"
#include "engine/ItemStage.h"
#include "engine/OutputSettings.h"
#include "engine/SharedEncodeSlice.h"
#include "engine/SourceInfo.h"
#include "engine/SourceSpan.h"
#include "engine/SpilledAudio.h"
#include "engine/effects/EffectsSettings.h"
#include "platform/system/Status.h"

namespace sonvale::effects {
class EffectsProcessor;
struct EffectsPlan;
}

namespace sonvale::engine {

class DecodedStream;

// What a transcode does besides changing the format: the span of the source it takes and the
// effects it applies; for a track of an image, the encode of the image it may be cut from.
struct TranscodeOptions {
    std::optional<SourceSpan> span;
    effects::EffectsSettings effects;
    std::optional<SharedEncodeSlice> sharedEncode;
    // The encode tracks will be cut from: where they start, in CD frames like the span.
    std::vector<int64_t> trackStartFrames;
    // Where the passes after the analysis keep what it decoded; empty: beside the result.
    std::string workFolder;
};

// One source to one result file: decode, convert to 64-bit float at the output rate, the effects,
// encode.
// Effects that need the whole stream (normalization, trimming, a fade-out) get an analysis pass
// over the source first. Runs on the calling thread; a set stop flag ends it within one frame (or
// one blocked read). Writes exactly the output path it is given; naming, tags and the final rename
// belong to the callers.
class Transcoder final {
public:
    // `pass` is the running pass (adjusting the volume, trimming or converting); `fraction` how far
    // it has got.
    using Progress = std::function<void(ItemStage pass, double fraction)>;

    Transcoder(const std::atomic<bool>* stopFlag, Progress progress);

    Status run(const std::string& sourcePath, const std::string& outputPath, const OutputSettings& settings,
               const TranscodeOptions& options = {});

    // Valid after run() got past opening the source and planning the encoder.
    const SourceInfo& source() const { return source_; }
    const EncoderPlan& plan() const { return plan_; }
    // Length of the written result.
    int64_t framesWritten() const { return framesWritten_; }
    // After a successful run: what could not be done as asked, or was done to the audio on the way.
    const std::vector<std::string>& notes() const { return notes_; }
    // After a successful run: where the rendered loudness missed its target, by how much, in words for
    // the item's status (not among the notes: what is decoded may say it better); empty otherwise.
    const std::string& loudnessShortfall() const { return loudnessShortfall_; }
    // After a successful run: what of the source was damaged and stands as silence in the result;
    // empty for an intact source.
    const std::string& damage() const { return damage_; }
    // After a successful run: where the source's samples lie in the coded stream (AAC only).
    const std::optional<GaplessInfo>& gapless() const { return gapless_; }
    // After a successful run: the file the result was written into.
    const std::optional<FileIdentity>& resultFile() const { return resultFile_; }

private:
    Status analyze(const std::string& sourcePath, const std::string& outputPath, const TranscodeOptions& options,
                   effects::EffectsProcessor& effects);
    Status render(DecodedStream& stream, effects::EffectsProcessor* effects, EdgedEncoderInput& encoder);
    Status write(const std::vector<double>& samples, EdgedEncoderInput& encoder);
    // The image's audio around a track, where the encoder wants it, at the gain the effects give the
    // track; otherwise the result's own edges stand in.
    Status surroundingsOf(const std::string& sourcePath, const TranscodeOptions& options,
                          const effects::EffectsPlan* effectsPlan, AudioEncoder::EdgeFrames edgeFrames,
                          EdgedEncoderInput::Surroundings& surroundings) const;
    // A plain cut of an image at its own rate takes its frames from the encode its batch shares.
    bool cutsSharedEncode(const TranscodeOptions& options) const;
    // Where the CD frame `cdFrame` of the source lies in `span`, in frames at the result's rate.
    int64_t framesIntoSpan(int64_t cdFrame, const SourceSpan& span) const;
    std::vector<int64_t> framesIntoSpan(const std::vector<int64_t>& cdFrames, const SourceSpan& span) const;
    Status cutFromSharedEncode(const std::string& outputPath, const TranscodeOptions& options);
    void report(ItemStage pass, double fraction) const;

    const std::atomic<bool>* stopFlag_;
    Progress progress_;
    SourceInfo source_;
    EncoderPlan plan_;
    int64_t framesWritten_ = 0;
    std::vector<std::string> notes_;
    std::string loudnessShortfall_;
    std::string damage_;
    std::optional<GaplessInfo> gapless_;
    std::optional<FileIdentity> resultFile_;
    // What the analysis pass decoded, while the passes after it read it back.
    std::unique_ptr<SpilledAudio> spill_;
    std::string analysisDamage_; // what the analysis pass found damaged
};

} // namespace sonvale::engine
