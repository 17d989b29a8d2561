#include "engine/ItemConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/DecodedTruePeak.h"
#include "engine/FfmpegLog.h"
#include "engine/ItemTags.h"
#include "engine/OutputSettings.h"
#include "engine/SourceFingerprinter.h"
#include "engine/TagWriter.h"
#include "engine/Transcoder.h"
#include "engine/artwork/ArtworkConverter.h"

namespace sonvale::engine {
namespace {

// Normalization, the automatic volume control and a down-mix change the level that loudness
// tags describe: players would correct the result a second time.
bool changesLevel(const ItemJob& job, const Transcoder& transcoder)
{
    return job.effects.normalization != effects::NormalizationMethod::Off || job.effects.automaticVolumeControl
           || transcoder.plan().channels < transcoder.source().channels;
}

void dropLoudnessTags(TagSet& tags)
{
    std::erase_if(tags.fields, [](const auto& field) {
        return field.first.starts_with("REPLAYGAIN_") || field.first.starts_with("R128_") || field.first == "ITUNNORM";
    });
}

// The tags the result carries, with its artwork converted as asked. A picture that can't be
// converted is kept as it was and named in `notes`. Without tags transferred from the source,
// what its names told and lookups found is still written: that is what they were asked for.
TagSet tagsToWrite(const ItemJob& job, const TagSet& naming, bool levelChanged, std::vector<std::string>& notes)
{
    if (job.stripTags)
        return {};
    TagSet tags = naming;
    if (!ItemTags::transferred(job)) {
        tags = ItemTags::known(job);
        ItemTags::fillMissing(tags, job.lookedUpTags);
    }
    if (levelChanged)
        dropLoudnessTags(tags);
    if (job.artwork.changesNothing() || tags.artwork.empty())
        return tags;
    const auto* bytes = reinterpret_cast<const uint8_t*>(tags.artwork.data.data());
    artwork::ConvertedArtwork converted;
    if (Status s = artwork::ArtworkConverter::convert({bytes, tags.artwork.data.size()}, job.artwork, converted); !s)
        notes.push_back("artwork kept as it was: " + s.message());
    else if (converted.changed)
        tags.artwork = {{converted.bytes.begin(), converted.bytes.end()}, converted.mimeType};
    return tags;
}

// What each retry lowers the ceiling by past the overshoot measured, times the retry's number. Each
// step aims from the last try alone: the decoded peak follows the ceiling only on the whole (0.7 to
// 0.9 dB a dB over several), and between two close tries it can move a decibel or more the other
// way, so a slope read from two tries sends the step farther under than it aims.
constexpr double kRetryMarginDb = 0.2;

// The level the true peak of what a player decodes must stay under: loudness normalization's
// ceiling, or the target of peak normalization where a lossy coder moves the samples it set.
std::optional<double> decodedCeiling(const effects::EffectsSettings& effects, bool lossy)
{
    switch (effects.normalization) {
    case effects::NormalizationMethod::Loudness:
        return effects.truePeakCeiling;
    case effects::NormalizationMethod::Peak:
        if (lossy)
            return effects.peakTargetPercent / 100.0;
        break;
    case effects::NormalizationMethod::Off:
        break;
    }
    return std::nullopt;
}

// Scales what the ceiling of `effects` is set by.
void lowerCeiling(effects::EffectsSettings& effects, double factor)
{
    if (effects.normalization == effects::NormalizationMethod::Loudness)
        effects.truePeakCeiling *= factor;
    else
        effects.peakTargetPercent *= factor;
}

double decibels(double amplitude) { return 20 * std::log10(amplitude); }

// What the item's status says where the coding made the ceiling come down; empty where it did not.
std::string ceilingNote(const effects::EffectsSettings& asked, const effects::EffectsSettings& held)
{
    char note[96] = "";
    if (held.truePeakCeiling < asked.truePeakCeiling)
        std::snprintf(note, sizeof note, "true peaks held under %.1f dBTP, as the coding raises them",
                      decibels(held.truePeakCeiling));
    else if (held.peakTargetPercent < asked.peakTargetPercent)
        std::snprintf(note, sizeof note, "peaks brought to %.1f dBFS, as the coding raises them",
                      decibels(held.peakTargetPercent / 100.0));
    return note;
}

// What the item's status says where the decoded true peak stayed over the ceiling after the last try.
std::string overCeilingNote(const effects::EffectsSettings& asked, double peak)
{
    const bool loudness = asked.normalization == effects::NormalizationMethod::Loudness;
    const double askedDb = decibels(loudness ? asked.truePeakCeiling : asked.peakTargetPercent / 100.0);
    // Rounded up, so that the note never reads as the ceiling itself.
    const double peakDb = std::ceil(decibels(peak) * 10) / 10;
    char note[128] = "";
    std::snprintf(note, sizeof note, "true peaks reach %+.1f dBTP, over the %s of %.1f %s, as the coding raises them",
                  peakDb, loudness ? "ceiling" : "target", askedDb, loudness ? "dBTP" : "dBFS");
    return note;
}

// What the item's status says where the decoded true peak could not be read: the result is kept, as
// its check may be what failed, but nothing is said to be held.
std::string uncheckedNote(const std::string& why)
{
    return "true peaks not checked: the result could not be decoded (" + why + ")";
}

// Under this bit rate a channel's coder drops or adds whole bands, and the loudness with them (AAC at
// 16 kbps decodes 1.2 LU over the target): there what is decoded is measured too.
constexpr int64_t kLevelSafeBitRatePerChannel = 32000;

bool codingMovesLoudness(const effects::EffectsSettings& effects, const EncoderPlan& plan)
{
    return effects.normalization == effects::NormalizationMethod::Loudness && plan.lossy() && plan.bitRate > 0
           && plan.bitRate < kLevelSafeBitRatePerChannel * plan.channels;
}

// What the item's status says where the result misses its loudness target; empty where not. Where
// what is decoded was measured, that is what a listener hears, whatever the render reached: said
// once, with the limiting that held the render back where it did.
std::string loudnessNote(double targetLufs, const std::optional<double>& decodedLufs,
                         const std::string& renderShortfall)
{
    constexpr double kToleranceLu = 0.5;
    if (!decodedLufs)
        return renderShortfall;
    if (std::fabs(*decodedLufs - targetLufs) <= kToleranceLu)
        return {};
    char note[160] = "";
    std::snprintf(note, sizeof note, "loudness %.1f LUFS as decoded, %.1f LU %s the target, as %s", *decodedLufs,
                  std::fabs(*decodedLufs - targetLufs), *decodedLufs < targetLufs ? "under" : "over",
                  renderShortfall.empty() ? "the coding changes it" : "the peaks are limited and the coding changes it");
    return note;
}

} // namespace

ItemOutcome ItemConverter::run(const ItemJob& job, const std::atomic<bool>* stopFlag, const Progress& progress,
                               int ceilingRetries)
{
    silenceFfmpegLog();
    ItemOutcome outcome;
    if (job.fingerprintOnly) {
        SourceFingerprinter::Result print;
        outcome.status = SourceFingerprinter::run(job.sourcePath, job.span, stopFlag, print);
        outcome.fingerprint = print.compressed;
        outcome.durationMs = int64_t(print.durationSeconds) * 1000;
        return outcome;
    }
    outcome.extension = resultExtension(job.settings);
    // A pass run again goes on from where its progress got to.
    std::map<ItemStage, double> reached;
    const Progress steady = [&](ItemStage pass, double fraction) {
        double& most = reached[pass];
        most = std::max(most, fraction);
        if (progress)
            progress(pass, most);
    };
    TranscodeOptions options{job.span, job.effects, job.sharedEncode, job.trackStartFrames, job.workFolder};
    std::unique_ptr<Transcoder> run;
    std::optional<double> overCeiling; // the decoded true peak the last try left over the ceiling
    std::optional<std::string> unchecked; // why the last try's decoded true peak could not be read
    std::optional<double> decodedLufs; // of the last try, where its coding may have moved it
    for (int attempt = 0;; ++attempt) {
        run = std::make_unique<Transcoder>(stopFlag, steady);
        outcome.status = run->run(job.sourcePath, job.outputPath, job.settings, options);
        const std::optional<double> ceiling = decodedCeiling(job.effects, run->plan().lossy());
        if (!outcome.status || !ceiling)
            break;
        double peak = 0;
        decodedLufs.reset();
        std::optional<double>* loudness = codingMovesLoudness(job.effects, run->plan()) ? &decodedLufs : nullptr;
        if (Status checked = DecodedTruePeak::measure(job.outputPath, *ceiling, peak, loudness); !checked) {
            unchecked = checked.message();
            break;
        }
        if (peak <= *ceiling)
            break;
        if (attempt == ceilingRetries) {
            overCeiling = peak; // the closest there is, kept and said
            break;
        }
        const double marginDb = kRetryMarginDb * (attempt + 1);
        lowerCeiling(options.effects, *ceiling / peak * std::pow(10, -marginDb / 20));
    }
    const Transcoder& transcoder = *run;
    if (outcome.status) {
        outcome.notes = transcoder.notes();
        outcome.damage = transcoder.damage();
        // A lossless result was only held a little more exactly; a lossy one lost level to its coder.
        std::string note = unchecked                   ? uncheckedNote(*unchecked)
                           : overCeiling               ? overCeilingNote(job.effects, *overCeiling)
                           : transcoder.plan().lossy() ? ceilingNote(job.effects, options.effects)
                                                       : std::string();
        if (!note.empty())
            outcome.notes.push_back(std::move(note));
        if (std::string said = loudnessNote(job.effects.loudnessTargetLufs, decodedLufs, transcoder.loudnessShortfall());
            !said.empty())
            outcome.notes.push_back(std::move(said));
        outcome.durationMs = transcoder.framesWritten() * 1000 / std::max(1, transcoder.plan().sampleRate);
        outcome.namingTags = ItemTags::naming(job);
        const TagSet tags = tagsToWrite(job, outcome.namingTags, changesLevel(job, transcoder), outcome.notes);
        outcome.status = TagWriter::write(job.outputPath, transcoder.resultFile().value_or(FileIdentity{}), tags,
                                          transcoder.plan(), transcoder.gapless(), outcome.notes);
    }
    if (!outcome.status) {
        std::error_code ignored;
        std::filesystem::remove(job.outputPath, ignored);
    }
    return outcome;
}

} // namespace sonvale::engine
