/*
 * Turns an ItemJob and an ItemOutcome into JSON text and back. Texts that are not valid UTF-8
 * travel as base64 byte objects, so paths and tags round-trip byte for byte. Encoder options are
 * written by the variant they hold and read back by the output format. Reading goes through
 * parseJson, which bounds nesting first and turns any missing, mistyped or out-of-range field into
 * a failed Status.
 */
#include "engine/ItemJob.h"

#include <nlohmann/json.hpp>

#include "platform/system/Base64.h"
#include "platform/system/BoundedJson.h"
#include "platform/system/Utf16.h"

namespace sonvale::engine {
namespace {

using nlohmann::json;

// File names are bytes, and so are tags taken from them: a text that is not UTF-8 travels as
// {"bytes": <base64>}, so that it arrives as it left and the service opens the very file named.
json textToJson(const std::string& text)
{
    // nlohmann's dump throws on invalid UTF-8 under its default error handler, so only valid text
    // goes as a plain string.
    if (isValidUtf8(text))
        return text;
    return {{"bytes", base64Encode(text.data(), text.size())}};
}

std::string textFromJson(const json& j)
{
    // Anything but a string must be an object with a `bytes` member; a missing one throws from
    // at(), which parseJson turns into a failure.
    if (j.is_string())
        return j.get<std::string>();
    const auto bytes = base64Decode(j.at("bytes").get<std::string>());
    if (!bytes)
        throw std::invalid_argument("text bytes are not base64");
    return {bytes->begin(), bytes->end()};
}

json textsToJson(const std::vector<std::string>& texts)
{
    // An explicit array, so an empty list is written as [] instead of null.
    json list = json::array();
    for (const std::string& text : texts)
        list.push_back(textToJson(text));
    return list;
}

std::vector<std::string> textsFromJson(const json& j)
{
    std::vector<std::string> texts;
    for (const json& text : j)
        texts.push_back(textFromJson(text));
    return texts;
}

json optionsToJson(const EncoderOptions& options)
{
    // Writes only the members of the alternative the variant holds; the format is written beside
    // them, and optionsFromJson dispatches on it, not on these keys.
    return std::visit(
        [](const auto& o) -> json {
            using T = std::decay_t<decltype(o)>;
            // The final else catches every remaining alternative and writes the four keys
            // optionsFromJson reads into PcmOptions.
            if constexpr (std::is_same_v<T, Mp3Options>)
                return {{"cbr", o.cbr}, {"cbrBitRate", o.cbrBitRate}, {"cbrHighQuality", o.cbrHighQuality},
                        {"vbrMinBitRate", o.vbrMinBitRate}, {"vbrMaxBitRate", o.vbrMaxBitRate},
                        {"vbrQuality", o.vbrQuality}, {"useCrc", o.useCrc}, {"channelMode", o.channelMode},
                        {"sampleRate", o.sampleRate}, {"metadataFormat", o.metadataFormat}};
            else if constexpr (std::is_same_v<T, M4aOptions>)
                return {{"codec", o.codec}, {"sampleRate", o.sampleRate}, {"channels", o.channels},
                        {"bitRate", o.bitRate}, {"quality", o.quality}, {"bitRateMode", o.bitRateMode},
                        {"sampleSize", o.sampleSize}, {"extension", o.extension}};
            else if constexpr (std::is_same_v<T, FlacOptions>)
                return {{"sampleRate", o.sampleRate}, {"channels", o.channels}, {"compressionLevel", o.compressionLevel},
                        {"sampleSize", o.sampleSize}, {"tagsFormat", o.tagsFormat}};
            else
                return {{"codec", o.codec}, {"sampleRate", o.sampleRate}, {"channels", o.channels},
                        {"tagsFormat", o.tagsFormat}};
        },
        options);
}

EncoderOptions optionsFromJson(OutputFormat format, const json& j)
{
    switch (format) {
    case OutputFormat::Mp3:
        // Each at() throws on a missing key and each conversion throws on a wrong JSON type; the
        // values fill the struct by position, so their order must match its members.
        return Mp3Options{j.at("cbr"), j.at("cbrBitRate"), j.at("cbrHighQuality"), j.at("vbrMinBitRate"),
                          j.at("vbrMaxBitRate"), j.at("vbrQuality"), j.at("useCrc"), j.at("channelMode"),
                          j.at("sampleRate"), j.at("metadataFormat")};
    case OutputFormat::M4a:
        return M4aOptions{j.at("codec"), j.at("sampleRate"), j.at("channels"), j.at("bitRate"),
                          j.at("quality"), j.at("bitRateMode"), j.at("sampleSize"), j.at("extension")};
    case OutputFormat::Flac:
        return FlacOptions{j.at("sampleRate"), j.at("channels"), j.at("compressionLevel"), j.at("sampleSize"),
                           j.at("tagsFormat")};
    case OutputFormat::Wav:
    case OutputFormat::Aiff:
        return PcmOptions{j.at("codec"), j.at("sampleRate"), j.at("channels"), j.at("tagsFormat")};
    }
    // Every case returns, so only a format integer matching no enumerator arrives here.
    throw std::invalid_argument("unknown output format");
}

json tagsToJson(const TagSet& tags)
{
    json fields = json::array();
    for (const auto& [name, value] : tags.fields)
        fields.push_back({textToJson(name), textToJson(value)});
    return {{"fields", fields},
            {"artwork", base64Encode(tags.artwork.data.data(), tags.artwork.data.size())},
            {"artworkType", textToJson(tags.artwork.mimeType)}};
}

TagSet tagsFromJson(const json& j)
{
    TagSet tags;
    for (const auto& field : j.at("fields"))
        tags.fields.emplace_back(textFromJson(field.at(0)), textFromJson(field.at(1)));
    const auto bytes = base64Decode(j.at("artwork").get<std::string>());
    if (!bytes)
        throw std::invalid_argument("artwork is not base64");
    tags.artwork.data.assign(bytes->begin(), bytes->end());
    tags.artwork.mimeType = textFromJson(j.at("artworkType"));
    return tags;
}

json effectsToJson(const effects::EffectsSettings& e)
{
    // The normalization enum goes as its integer, which effectsFromJson range-checks on the way
    // back.
    return {{"normalization", int(e.normalization)}, {"peakTarget", e.peakTargetPercent},
            {"loudnessTarget", e.loudnessTargetLufs}, {"volumeControl", e.automaticVolumeControl},
            {"fadeIn", e.fadeInMs}, {"fadeOut", e.fadeOutMs}, {"durationLimit", e.durationLimitMs},
            {"trimSilence", e.trimSilence}, {"silenceThreshold", e.silenceThresholdDbfs}};
}

effects::EffectsSettings effectsFromJson(const json& j)
{
    effects::EffectsSettings e;
    e.normalization = effects::NormalizationMethod(j.at("normalization").get<int>());
    // The integer is cast first and then checked to lie between Off and Loudness, so an unknown
    // number is refused rather than kept as an unnamed method.
    if (e.normalization > effects::NormalizationMethod::Loudness || e.normalization < effects::NormalizationMethod::Off)
        throw std::invalid_argument("unknown normalization method");
    e.peakTargetPercent = j.at("peakTarget");
    e.loudnessTargetLufs = j.at("loudnessTarget");
    e.automaticVolumeControl = j.at("volumeControl");
    e.fadeInMs = j.at("fadeIn");
    e.fadeOutMs = j.at("fadeOut");
    e.durationLimitMs = j.at("durationLimit");
    e.trimSilence = j.at("trimSilence");
    e.silenceThresholdDbfs = j.at("silenceThreshold");
    return e;
}

// Untrusted text: any malformed field becomes a failure, never an exception past this file.
template <typename Parse>
Status parseJson(const std::string& text, Parse parse)
{
    // Depth is bounded before json::parse runs, so overly nested text is refused as a plain
    // failure.
    if (!jsonNestsWithin(text))
        return Status::failure("malformed message: not JSON, or nested too deep");
    try {
        // Errors from nlohmann (missing keys, wrong types, bad syntax) and the invalid_argument
        // checks in the callbacks all derive from std::exception and are caught below.
        parse(json::parse(text));
        return Status::success();
    } catch (const std::exception& e) {
        return Status::failure(std::string("malformed message: ") + e.what());
    }
}

} // namespace

std::string ItemJob::toJson() const
{
    // Enums go as integers and every path or text goes through textToJson, so a non-UTF-8 file
    // name reaches the reader unchanged.
    json j{{"source", textToJson(sourcePath)},
           {"output", textToJson(outputPath)},
           {"format", int(settings.format)},
           {"options", optionsToJson(settings.options)},
           {"transferTags", transferTags},
           {"stripTags", stripTags},
           {"effects", effectsToJson(effects)},
           {"tagsFromPath", textsToJson({tagsFromPath.path, tagsFromPath.baseFolder})},
           {"artworkFormat", int(artwork.format)},
           {"maxArtworkSize", artwork.maxSize},
           {"trackTags", tagsToJson(trackTags)},
           {"lookedUpTags", tagsToJson(lookedUpTags)}};
    if (span)
        j["span"] = {span->startFrame, span->endFrame ? *span->endFrame : -1};
    if (replacementTags)
        j["replacementTags"] = tagsToJson(*replacementTags);
    if (sharedEncode)
        j["sharedEncode"] = {textToJson(sharedEncode->path), sharedEncode->stretchStartFrame,
                             sharedEncode->trackStartFrames};
    // Empty or false members are left out; fromJson's defaults restore them when the key is
    // absent.
    if (!trackStartFrames.empty())
        j["trackStartFrames"] = trackStartFrames;
    if (fingerprintOnly)
        j["fingerprintOnly"] = true;
    if (!workFolder.empty())
        j["workFolder"] = textToJson(workFolder);
    return j.dump();
}

// Fills `job` field by field; when a field fails, the ones before it are already set, so the job
// is only whole after success.
Status ItemJob::fromJson(const std::string& text, ItemJob& job)
{
    return parseJson(text, [&](const json& j) {
        job.sourcePath = textFromJson(j.at("source"));
        job.outputPath = textFromJson(j.at("output"));
        // The cast accepts any integer; a value no case names is refused by optionsFromJson's
        // final throw.
        job.settings.format = OutputFormat(j.at("format").get<int>());
        job.settings.options = optionsFromJson(job.settings.format, j.at("options"));
        job.transferTags = j.at("transferTags");
        job.stripTags = j.at("stripTags");
        job.effects = effectsFromJson(j.at("effects"));
        const std::vector<std::string> paths = textsFromJson(j.at("tagsFromPath"));
        // toJson always writes the path, then the base folder; any other count is refused.
        if (paths.size() != 2)
            throw std::invalid_argument("tagsFromPath needs two texts");
        job.tagsFromPath = {paths[0], paths[1]};
        const int artworkFormat = j.at("artworkFormat");
        // Only the integers from 0 up to Png's value are accepted as an artwork format.
        if (artworkFormat < 0 || artworkFormat > int(artwork::ArtworkFormat::Png))
            throw std::invalid_argument("unknown artwork format");
        job.artwork = {artwork::ArtworkFormat(artworkFormat), j.at("maxArtworkSize").get<int>()};
        job.trackTags = tagsFromJson(j.at("trackTags"));
        job.lookedUpTags = tagsFromJson(j.at("lookedUpTags"));
        if (j.contains("span")) {
            // A negative end maps back to no end, undoing the -1 that toJson writes for an open
            // span.
            const int64_t end = j.at("span").at(1);
            job.span = SourceSpan{j.at("span").at(0).get<int64_t>(), end < 0 ? std::nullopt : std::optional(end)};
        }
        if (j.contains("replacementTags"))
            job.replacementTags = tagsFromJson(j.at("replacementTags"));
        if (j.contains("sharedEncode"))
            job.sharedEncode = SharedEncodeSlice{textFromJson(j.at("sharedEncode").at(0)),
                                                 j.at("sharedEncode").at(1).get<int64_t>(),
                                                 j.at("sharedEncode").at(2).get<std::vector<int64_t>>()};
        // value() falls back to the default only when the key is absent; a key of the wrong type
        // still throws.
        job.trackStartFrames = j.value("trackStartFrames", std::vector<int64_t>());
        job.fingerprintOnly = j.value("fingerprintOnly", false);
        if (j.contains("workFolder"))
            job.workFolder = textFromJson(j.at("workFolder"));
    });
}

// The message is written whatever the status; fromJson reads it only when ok is false.
std::string ItemOutcome::toJson() const
{
    return json{{"ok", status.isOk()},
                {"message", textToJson(status.message())},
                {"notes", textsToJson(notes)},
                {"damage", textToJson(damage)},
                {"tags", tagsToJson(namingTags)},
                {"extension", textToJson(extension)},
                {"durationMs", durationMs},
                {"fingerprint", fingerprint}}
        .dump();
}

Status ItemOutcome::fromJson(const std::string& text, ItemOutcome& outcome)
{
    return parseJson(text, [&](const json& j) {
        outcome.status = j.at("ok").get<bool>() ? Status::success() : Status::failure(textFromJson(j.at("message")));
        outcome.notes = textsFromJson(j.at("notes"));
        outcome.damage = textFromJson(j.at("damage"));
        outcome.namingTags = tagsFromJson(j.at("tags"));
        outcome.extension = textFromJson(j.at("extension"));
        outcome.durationMs = j.at("durationMs");
        outcome.fingerprint = j.value("fingerprint", std::string());
    });
}

} // namespace sonvale::engine
