#include "engine/EncoderPlanner.h"

#include "engine/SizeText.h"
#include "engine/SpeakerMix.h"
#include "platform/tqkit/TQKitEncoderRules.h"
#include "platform/tqkit/TQM4ASettingsRecord.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <tuple>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace sonvale::engine {
namespace {

constexpr std::array kMp3Rates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr std::array kAacRates{7350, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000,
                               64000, 88200, 96000};
constexpr std::array kMp3BitRates{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// Rates of one family (multiples of 11,025 Hz, or of 4,000 Hz) resample by a simple ratio.
int rateFamily(int rate)
{
    return rate % 11025 == 0 ? 11025 : rate % 4000 == 0 ? 4000 : 0;
}

// The largest supported rate not above the wanted one, of its family where the wanted rate has one
// and the format a rate of it below; the smallest when all are above it.
template <size_t N>
int fitRate(int wanted, const std::array<int, N>& rates)
{
    int best = rates.front(), bestOfFamily = 0;
    for (int r : rates)
        if (r <= wanted) {
            best = r;
            if (rateFamily(wanted) && rateFamily(r) == rateFamily(wanted))
                bestOfFamily = r;
        }
    return bestOfFamily ? bestOfFamily : best;
}

int chosenRate(int32_t option, const SourceInfo& source)
{
    return option > 0 ? option : (source.sampleRate > 0 ? source.sampleRate : 44100);
}

// "As the source" with more channels than the format takes mixes every channel into those it
// takes, and says so.
int chosenChannels(uint8_t option, const SourceInfo& source, int maxChannels, const char* format, EncoderPlan& plan)
{
    const int channels = option == 1 ? 1 : option == 2 ? 2 : source.channels;
    if (channels > maxChannels)
        plan.notes.push_back(std::to_string(channels) + " channels mixed down to " + std::to_string(maxChannels)
                             + " for " + format);
    return std::clamp(channels, 1, maxChannels);
}

std::string describeLayout(const AVChannelLayout& layout)
{
    char text[64] = {};
    av_channel_layout_describe(&layout, text, sizeof text);
    return text;
}

// The result's speakers: the source's when it keeps its channel count. An encoder with a fixed set
// of layouts that has not the source's takes the nearest it has: its own of that count, the
// channels kept in order so nothing is mixed away, unless that would put a full-range channel on the
// LFE or the LFE on a full-range speaker; then the smallest layout that holds every speaker of the
// source, the others silent; else, mixed by speaker, its own of that count, or a layout that keeps
// more of the source's speakers as they are, so that no result channel is silent while two of the
// source's share one.
Status chooseLayout(const SourceInfo& source, EncoderPlan& plan)
{
    const bool named = plan.channels == source.channels && source.channelMask
                       && std::popcount(source.channelMask) == source.channels;
    plan.channelMask = named ? source.channelMask : 0;
    const AVCodec* encoder = avcodec_find_encoder(plan.codec);
    if (!encoder || !encoder->ch_layouts)
        return Status::success();
    const AVChannelLayout* sameCount = nullptr;
    const AVChannelLayout* holdsAll = nullptr;
    const AVChannelLayout* keepsMost = nullptr;
    const auto kept = [&](const AVChannelLayout& l) { return std::popcount(l.u.mask & plan.channelMask); };
    // More of the source's speakers kept, then a count nearer the source's, then fewer it lacks.
    const auto nearer = [&](const AVChannelLayout& a, const AVChannelLayout& b) {
        const auto rank = [&](const AVChannelLayout& l) {
            return std::tuple(-kept(l), std::abs(l.nb_channels - plan.channels),
                              std::popcount(l.u.mask & ~plan.channelMask));
        };
        return rank(a) < rank(b);
    };
    for (const AVChannelLayout* layout = encoder->ch_layouts; layout->nb_channels; ++layout) {
        if (layout->order != AV_CHANNEL_ORDER_NATIVE)
            continue;
        if (layout->nb_channels == plan.channels) {
            if (plan.channelMask == layout->u.mask)
                return Status::success();
            if (!sameCount)
                sameCount = layout;
        }
        if (plan.channelMask && (plan.channelMask & ~layout->u.mask) == 0
            && (!holdsAll || layout->nb_channels < holdsAll->nb_channels))
            holdsAll = layout;
        if (!keepsMost || nearer(*layout, *keepsMost))
            keepsMost = layout;
    }
    const std::string codecName = avcodec_descriptor_get(plan.codec)->long_name;
    if (!sameCount)
        return Status::failure(codecName + " cannot hold " + std::to_string(plan.channels) + " channels");
    if (plan.channelMask) {
        AVChannelLayout wanted{};
        av_channel_layout_from_mask(&wanted, plan.channelMask);
        const std::string lacks = codecName + " has no " + describeLayout(wanted) + " layout";
        if (SpeakerMix::keepsChannelsInOrder(wanted, *sameCount)) {
            plan.notes.push_back(lacks + ", channels kept in order as " + describeLayout(*sameCount));
        } else if (holdsAll) {
            plan.notes.push_back(lacks + ", its speakers kept in " + describeLayout(*holdsAll)
                                 + " with the others silent");
            plan.channels = holdsAll->nb_channels;
            plan.channelMask = holdsAll->u.mask;
            return Status::success();
        } else {
            const AVChannelLayout& mixed = kept(*keepsMost) > kept(*sameCount) ? *keepsMost : *sameCount;
            plan.notes.push_back(lacks + ", channels mixed by speaker into " + describeLayout(mixed));
            plan.channels = mixed.nb_channels;
            plan.channelMask = mixed.u.mask;
            return Status::success();
        }
    }
    plan.channelMask = sameCount->u.mask;
    return Status::success();
}

// Depth "as the source": lossy sources and unknown depths count as 16 bits.
int sourceDepth(const SourceInfo& source)
{
    return source.bitsPerSample > 0 ? source.bitsPerSample : 16;
}

// The depth of a lossless result "as the source": 16 or 24 bits, said when the source had more.
int depthAsSource(const SourceInfo& source, const char* codec, EncoderPlan& plan)
{
    const int depth = sourceDepth(source) <= 16 ? 16 : 24;
    if (sourceDepth(source) > depth)
        plan.notes.push_back("24-bit instead of the source's " + std::to_string(sourceDepth(source)) + "-bit, which "
                             + codec + " can't carry");
    return depth;
}

std::string kbpsText(int kbps) { return std::to_string(kbps) + " kbps"; }
std::string hzText(int hz) { return std::to_string(hz) + " Hz"; }

// The chosen bit rates of an MP3 as the encoder rules read them.
std::string bitRatesText(const TQMP3SettingsRecord& r)
{
    return r.cbr ? kbpsText(r.cbrBitRate)
                 : "VBR " + std::to_string(r.vbrMinBitRate) + " to " + kbpsText(r.vbrMaxBitRate);
}

// Each MPEG version of Layer III carries its own bit rates at its own sample rates (see
// TQKitEncoderRules). The rules settle both before encoding, as the MP3 panel does: a chosen sample
// rate moves to one that carries the chosen bit rates, then any bit rate still out of reach moves
// to the nearest one the rate carries. The source's own rate, where MP3 has it, is never raised
// for a bit rate: the bit rates move instead. LAME would otherwise clamp on its own and say nothing.
// Leaves the bit rates in `rules` (Auto resolved) and the sample rate in the plan.
void fitMp3Rates(const Mp3Options& o, const SourceInfo& source, EncoderPlan& plan, TQMP3SettingsRecord& rules)
{
    rules.cbr = o.cbr;
    rules.cbrBitRate = o.cbr ? std::max(0, o.cbrBitRate) : 0;
    rules.vbrMinBitRate = std::min(o.vbrMinBitRate, o.vbrMaxBitRate);
    rules.vbrMaxBitRate = std::max(o.vbrMinBitRate, o.vbrMaxBitRate);
    const TQMP3SettingsRecord chosen = rules;
    const int wanted = chosenRate(o.sampleRate, source);
    const int asked = fitRate(wanted, kMp3Rates);
    if (asked != wanted)
        plan.notes.push_back(hzText(asked) + " instead of " + hzText(wanted) + ", which MP3 can't carry");
    int32_t rate = asked;
    const uint8_t channels = 2; // the rules allow the same bit rates for one and two channels
    TQKitMP3SampleRateFitBitRate(&rules, &rate, &channels);
    if (o.sampleRate <= 0 && asked == wanted && rate > asked)
        rate = asked; // the source's own rate is not raised for a bit rate: the bit rate moves
    if (rate != asked)
        plan.notes.push_back(hzText(rate) + " instead of " + hzText(asked) + ", which can't carry "
                             + bitRatesText(chosen));
    rules.sampleRate = rate;
    if (TQKitMP3BitRatesFitSampleRate(&rules))
        plan.notes.push_back(bitRatesText(rules) + " instead of " + bitRatesText(chosen) + ", which "
                             + hzText(rate) + " can't carry");
    if (rules.cbr && rules.cbrBitRate == 0) {
        // Automatic: the standard rate that keeps a lossy source's rate; lossless gets the top.
        const int sourceKbps = source.bitsPerSample > 0 ? 0 : int(source.bitRate / 1000);
        rules.cbrBitRate = 320;
        if (sourceKbps > 0)
            for (int r : kMp3BitRates)
                if (r >= sourceKbps) {
                    rules.cbrBitRate = r;
                    break;
                }
        TQKitMP3BitRatesFitSampleRate(&rules);
    }
    plan.sampleRate = rate;
}

Status planMp3(const Mp3Options& o, const SourceInfo& source, EncoderPlan& plan)
{
    plan.kind = EncoderPlan::Kind::Lame;
    plan.extension = "mp3";
    plan.codec = AV_CODEC_ID_MP3;
    plan.mp3Crc = o.useCrc;
    plan.mp3HighQuality = o.cbrHighQuality;
    plan.variableBitRate = !o.cbr;
    TQMP3SettingsRecord rules;
    fitMp3Rates(o, source, plan, rules);
    int lowestKbps;
    if (o.cbr) {
        plan.bitRate = int64_t(rules.cbrBitRate) * 1000;
        lowestKbps = rules.cbrBitRate;
    } else {
        plan.mp3VbrMinKbps = rules.vbrMinBitRate;
        plan.mp3VbrMaxKbps = rules.vbrMaxBitRate;
        plan.quality = std::clamp(o.vbrQuality, 0, 9);
        lowestKbps = plan.mp3VbrMinKbps;
    }
    int mode = o.channelMode;
    if (mode < 0 || mode > 3)
        mode = chosenChannels(0, source, 2, "MP3", plan) == 1 ? 3 : 1;
    if (lowestKbps > 0 && lowestKbps < 24 && mode != 3) {
        mode = 3; // below 24 kbps stereo isn't worth its bits
        plan.notes.push_back("mono, as the bit rate is below 24 kbps");
    }
    plan.mp3ChannelMode = mode;
    plan.channels = mode == 3 ? 1 : 2;
    switch (o.metadataFormat) {
    case 1: plan.tagLayout = TagLayout::Id3v24; break;
    case 2: plan.tagLayout = TagLayout::Id3v23WithV1; break;
    case 0: plan.tagLayout = TagLayout::Id3v24WithV1; break;
    default: plan.tagLayout = TagLayout::Id3v23; break;
    }
    return Status::success();
}

// The AAC encoder spends at most 6144 bits per channel on a frame of 1024 samples.
int64_t aacBitRateLimit(int channels, int sampleRate) { return int64_t(6144) * channels * sampleRate / 1024; }

// Automatic AAC rate in kb/s: the offered rate that keeps a lossy source's rate, as MP3 does;
// a lossless source, or one whose rate is unknown, gets 128 kb/s a channel.
int automaticAacKbps(const SourceInfo& source, int channels)
{
    const int sourceKbps = source.bitsPerSample > 0 ? 0 : int(source.bitRate / 1000);
    if (sourceKbps <= 0)
        return 128 * channels;
    const int32_t* rate = TQKitM4ABitRateList(kTQM4ACodecAACLC);
    while (rate[1] != 0 && *rate < sourceKbps)
        ++rate;
    return *rate;
}

Status planM4a(const M4aOptions& o, const SourceInfo& source, EncoderPlan& plan)
{
    plan.kind = EncoderPlan::Kind::Ffmpeg;
    plan.extension = resultExtension({OutputFormat::M4a, o});
    plan.muxer = o.extension == 3 ? "mp4" : "ipod";
    plan.tagLayout = TagLayout::Mp4;
    plan.channels = chosenChannels(o.codec == kTQM4ACodecAACHEv2 ? 2 : o.channels, source, 8, o.codec == kTQM4ACodecALAC ? "ALAC" : "AAC", plan);
    const int quality = std::clamp(o.quality, 1, 3);
    if (o.codec == kTQM4ACodecALAC) {
        plan.codec = AV_CODEC_ID_ALAC;
        plan.sampleRate = std::min(chosenRate(o.sampleRate, source), 384000);
        if (o.sampleSize == 4)
            plan.notes.push_back("32-bit ALAC is not available, encoded with 24 bits");
        plan.bitsPerSample = o.sampleSize == 2 ? 16 : o.sampleSize >= 3 ? 24 : depthAsSource(source, "ALAC", plan);
        // Every level predicts (the encoder's level 0 stores frames uncompressed): low with the
        // fixed predictor, medium and high adaptively, high looking further back.
        plan.compressionLevel = quality == 1 ? 1 : 2;
        plan.alacMaxPredictionOrder = quality == 3 ? 16 : 0;
        return chooseLayout(source, plan);
    }
    plan.codec = AV_CODEC_ID_AAC;
    if (o.codec == kTQM4ACodecAACHEv2)
        plan.channels = 2; // parametric stereo: always two channels, a mono source is upmixed
    if (o.codec == kTQM4ACodecAACHEv1 || o.codec == kTQM4ACodecAACHEv2)
        plan.notes.push_back(std::string(o.codec == kTQM4ACodecAACHEv1 ? "HE-AAC v1" : "HE-AAC v2")
                             + " is not available, encoded as AAC-LC");
    const int askedRate = chosenRate(o.sampleRate, source);
    plan.sampleRate = fitRate(askedRate, kAacRates);
    if (plan.sampleRate != askedRate)
        plan.notes.push_back(hzText(plan.sampleRate) + " instead of " + hzText(askedRate) + ", which AAC can't carry");
    else if (o.sampleRate <= 0 && plan.sampleRate > 48000)
        // AAC has these rates, but the profile level most devices decode ends at 48 kHz.
        plan.notes.push_back("AAC at " + hzText(plan.sampleRate)
                             + " as the source: players made for AAC up to 48000 Hz can't play it");
    if (o.bitRateMode == kTQM4ABitRateVariable) {
        // The native encoder's quality scale: about 0.5 (small) to 2 (transparent).
        plan.variableBitRate = true;
        plan.quality = std::array{0.6, 1.0, 1.6}[quality - 1];
        return chooseLayout(source, plan);
    }
    if (o.bitRateMode == kTQM4ABitRateConstant)
        plan.notes.push_back("AAC is encoded at an average bit rate: constant is not available");
    int64_t bitRate = int64_t(o.bitRate > 0 ? o.bitRate : automaticAacKbps(source, plan.channels)) * 1000;
    const int64_t limit = aacBitRateLimit(plan.channels, plan.sampleRate);
    if (bitRate > limit) {
        if (o.bitRate > 0)
            plan.notes.push_back(kbpsText(int(limit / 1000)) + " instead of " + kbpsText(int(bitRate / 1000)) + ", the most "
                                 + hzText(plan.sampleRate) + " carries");
        bitRate = limit / 1000 * 1000;
    }
    plan.bitRate = bitRate;
    return chooseLayout(source, plan);
}

Status planFlac(const FlacOptions& o, const SourceInfo& source, EncoderPlan& plan)
{
    plan.kind = EncoderPlan::Kind::Ffmpeg;
    plan.extension = "flac";
    plan.muxer = "flac";
    plan.codec = AV_CODEC_ID_FLAC;
    plan.sampleRate = std::min(chosenRate(o.sampleRate, source), 655350);
    plan.channels = chosenChannels(o.channels, source, 8, "FLAC", plan);
    if (o.sampleSize == 1)
        plan.notes.push_back("8-bit FLAC is not available, encoded with 16 bits");
    plan.bitsPerSample = o.sampleSize == 1 || o.sampleSize == 2 ? 16
                         : o.sampleSize == 3                   ? 24
                                                               : depthAsSource(source, "FLAC", plan);
    plan.compressionLevel = std::array{2, 5, 8}[std::clamp(o.compressionLevel, 1, 3) - 1];
    plan.tagLayout = o.tagsFormat == 2   ? TagLayout::VorbisWithId3v23
                     : o.tagsFormat == 1 ? TagLayout::VorbisWithId3v24
                                         : TagLayout::Vorbis;
    return chooseLayout(source, plan);
}

struct PcmCodec {
    int32_t code;
    AVCodecID id;
    int bits;
    bool monoOnly;
};

// The shared codec codes of the WAV and AIFF panels.
constexpr std::array kWavCodecs{
    PcmCodec{2, AV_CODEC_ID_PCM_U8, 8, false},     PcmCodec{3, AV_CODEC_ID_PCM_S16LE, 16, false},
    PcmCodec{7, AV_CODEC_ID_PCM_S24LE, 24, false}, PcmCodec{11, AV_CODEC_ID_PCM_S32LE, 32, false},
    PcmCodec{17, AV_CODEC_ID_PCM_F32LE, 32, false}, PcmCodec{15, AV_CODEC_ID_PCM_ALAW, 8, false},
    PcmCodec{16, AV_CODEC_ID_PCM_MULAW, 8, false}, PcmCodec{24, AV_CODEC_ID_ADPCM_IMA_WAV, 4, false},
    PcmCodec{26, AV_CODEC_ID_ADPCM_MS, 4, false},  PcmCodec{19, AV_CODEC_ID_GSM_MS, 0, true},
};
constexpr std::array kAiffCodecs{
    PcmCodec{1, AV_CODEC_ID_PCM_S8, 8, false},      PcmCodec{4, AV_CODEC_ID_PCM_S16BE, 16, false},
    PcmCodec{8, AV_CODEC_ID_PCM_S24BE, 24, false},  PcmCodec{12, AV_CODEC_ID_PCM_S32BE, 32, false},
    PcmCodec{18, AV_CODEC_ID_PCM_F32BE, 32, false}, PcmCodec{2, AV_CODEC_ID_PCM_U8, 8, false},
    PcmCodec{3, AV_CODEC_ID_PCM_S16LE, 16, false},  PcmCodec{15, AV_CODEC_ID_PCM_ALAW, 8, false},
    PcmCodec{16, AV_CODEC_ID_PCM_MULAW, 8, false},  PcmCodec{25, AV_CODEC_ID_ADPCM_IMA_QT, 4, false},
};

template <size_t N>
const PcmCodec* findCodec(int32_t code, const std::array<PcmCodec, N>& table)
{
    for (const PcmCodec& c : table)
        if (c.code == code)
            return &c;
    return nullptr;
}

// Codec 0: the PCM codec of the source's depth (8, 16, 24 or 32 bits); float stays float, so
// peaks over full scale survive.
int32_t automaticCodec(const SourceInfo& source, bool aiff)
{
    if (source.floatingPoint)
        return aiff ? 18 : 17;
    const int depth = sourceDepth(source);
    if (depth <= 8)
        return aiff ? 1 : 2;
    if (depth <= 16)
        return aiff ? 4 : 3;
    if (depth <= 24)
        return aiff ? 8 : 7;
    return aiff ? 12 : 11;
}

Status planPcm(bool aiff, const PcmOptions& o, const SourceInfo& source, EncoderPlan& plan)
{
    plan.kind = EncoderPlan::Kind::Ffmpeg;
    plan.extension = aiff ? "aiff" : "wav";
    plan.muxer = aiff ? "aiff" : "wav";
    const int32_t code = o.codec == 0 ? automaticCodec(source, aiff) : o.codec;
    const PcmCodec* codec = aiff ? findCodec(code, kAiffCodecs) : findCodec(code, kWavCodecs);
    if (!codec)
        return Status::failure("unknown " + plan.extension + " codec " + std::to_string(code));
    plan.codec = codec->id;
    plan.bitsPerSample = codec->bits;
    plan.sampleRate = chosenRate(o.sampleRate, source);
    plan.channels = chosenChannels(o.channels, source, 8, aiff ? "AIFF" : "WAV", plan);
    if (codec->monoOnly) {
        plan.channels = 1;
        if (plan.sampleRate != 8000)
            plan.notes.push_back("GSM 6.10 is encoded at 8000 Hz");
        plan.sampleRate = 8000;
    }
    if (aiff) {
        // Room is kept for the header and the tags within the 32-bit sizes of the file.
        plan.maxAudioBytes = 0xffffffffLL - (16LL << 20);
        plan.tagLayout = TagLayout::Id3v24;
    } else {
        switch (o.tagsFormat) {
        case 4: plan.tagLayout = TagLayout::Id3v23; break;
        case 2: plan.tagLayout = TagLayout::Id3v24; break;
        case 3: plan.tagLayout = TagLayout::Id3v23WithInfo; break;
        case 1: plan.tagLayout = TagLayout::InfoOnly; break;
        default: plan.tagLayout = TagLayout::Id3v24WithInfo; break;
        }
    }
    // A source known to be too large fails now rather than after minutes of work.
    if (source.durationIsExact)
        if (Status s = EncoderPlanner::checkSize(plan, std::llround(source.durationSeconds * plan.sampleRate)); !s)
            return s;
    return chooseLayout(source, plan);
}

} // namespace

Status EncoderPlanner::plan(const OutputSettings& settings, const SourceInfo& source, EncoderPlan& plan)
{
    plan = EncoderPlan{};
    plan.format = settings.format;
    switch (settings.format) {
    case OutputFormat::Mp3:
        if (auto o = std::get_if<Mp3Options>(&settings.options))
            return planMp3(*o, source, plan);
        break;
    case OutputFormat::M4a:
        if (auto o = std::get_if<M4aOptions>(&settings.options))
            return planM4a(*o, source, plan);
        break;
    case OutputFormat::Flac:
        if (auto o = std::get_if<FlacOptions>(&settings.options))
            return planFlac(*o, source, plan);
        break;
    case OutputFormat::Wav:
    case OutputFormat::Aiff:
        if (auto o = std::get_if<PcmOptions>(&settings.options))
            return planPcm(settings.format == OutputFormat::Aiff, *o, source, plan);
        break;
    }
    return Status::failure("the output format " + std::to_string(int(settings.format))
                           + " has no matching options");
}

Status EncoderPlanner::checkSize(const EncoderPlan& plan, int64_t frames)
{
    if (plan.maxAudioBytes <= 0)
        return Status::success();
    // IMA ADPCM codes each channel in blocks of 64 samples in 34 bytes; the others sample by sample.
    constexpr int64_t kImaBlockFrames = 64, kImaBlockBytes = 34;
    const int64_t mostFrames = plan.codec == AV_CODEC_ID_ADPCM_IMA_QT
                                   ? plan.maxAudioBytes / (kImaBlockBytes * plan.channels) * kImaBlockFrames
                                   : plan.maxAudioBytes * 8 / (int64_t(plan.channels) * plan.bitsPerSample);
    if (frames <= mostFrames)
        return Status::success();
    return Status::failure("the result would pass the " + sizeText(uint64_t(plan.maxAudioBytes))
                           + " of audio an AIFF file can hold; choose WAV or FLAC for this source");
}

} // namespace sonvale::engine
