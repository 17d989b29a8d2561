#include "engine/AudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/ContainerEnd.h"
#include "engine/Mp3InfoTag.h"
#include "engine/OggPageGaps.h"
#include "engine/SpeakerMix.h"
#include "engine/TagBounds.h"
#include "engine/UnreadableSource.h"
#include "engine/WavHeader.h"
#include "platform/system/ErrnoWords.h"

extern "C" {
#include <libavutil/error.h>
}

namespace sonvale::engine {
namespace {

int interruptWhenStopped(void* opaque)
{
    auto* flag = static_cast<const std::atomic<bool>*>(opaque);
    return flag && flag->load(std::memory_order_relaxed) ? 1 : 0;
}

constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768000;
constexpr int64_t kPcmProbeBytes = 64 * 1024;

// Containers whose time stamps say where each packet belongs: sample numbers in FLAC frames, granule
// positions of Ogg pages, MP4 sample tables, and for raw MP3 and AAC streams the frames the
// packets stand for.
bool countsEverySample(std::string_view container)
{
    return container == "flac" || container == "ogg" || container == "mov,mp4,m4a,3gp,3g2,mj2" || container == "mp3"
           || container == "aac";
}

// No master decodes this loud, however hot: AAC of clipped masters reaches a few dB over full scale.
// AAC has no checksum; a packet that damage left decodable comes out far louder than that.
constexpr float kLoudestDecodedMaster = 16; // +24 dBFS

bool decodedFromDamage(const AVFrame* frame)
{
    if (frame->format != AV_SAMPLE_FMT_FLTP)
        return false;
    for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
        const auto* samples = reinterpret_cast<const float*>(frame->extended_data[c]);
        // Written so that a sample that is not a number fails it too.
        if (!std::all_of(samples, samples + frame->nb_samples, [](float s) { return std::fabs(s) <= kLoudestDecodedMaster; }))
            return true;
    }
    return false;
}

// Why FFmpeg found no audio in a file it could not open or read the streams of.
std::string unreadable(const std::string& path, int rc)
{
    // FFmpeg answers "invalid argument" or "invalid data" for anything it doesn't know; other
    // errors are the system's (a file that can't be read).
    if (rc == AVERROR(EINVAL) || rc == AVERROR_INVALIDDATA || rc == AVERROR_EOF || rc == AVERROR(ENOSYS)
        || rc == AVERROR_PATCHWELCOME)
        return UnreadableSource::reason(path);
    return "the file cannot be read (" + ffmpegErrorText(rc) + ")";
}

} // namespace

std::string ffmpegErrorText(int code)
{
    // FFmpeg passes system errors on as their negated numbers (AVERROR); those and its commonest
    // own errors get words, the rest its own text.
    constexpr int kHighestErrno = 4095;
    if (code == AVERROR_EOF)
        return "the file ends early";
    if (code == AVERROR_INVALIDDATA)
        return "the data is damaged";
    if (code == AVERROR_PATCHWELCOME)
        return "it uses a part of its format that cannot be decoded";
    if (code < 0 && code >= -kHighestErrno)
        return errnoInWords(-code);
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

Status AudioDecoder::open(const std::string& path)
{
    if (Status s = openInput(path); !s)
        return s;
    if (Status s = openStream(); !s)
        return s;
    const std::string_view container = format_->iformat->name;
    // Only bytes missing from what the file lays out make it cut: a stream cut at a frame or page
    // still decodes without complaint, while a whole one may decode to more or fewer samples than
    // its container states.
    cutShort_ = ContainerEnd::cutShort(path, container) == true;
    stampsCountSamples_ = countsEverySample(container);
    if (container == "mp3" || container == "aac") {
        rawClock_.emplace(container == "mp3" ? RawFrameClock::Kind::Mp3 : RawFrameClock::Kind::Adts, path);
        if (const std::optional<TagBounds> bounds = TagBounds::of(path))
            audioEnd_ = bounds->audioEnd;
    }
    const std::optional<Mp3InfoTag> mp3Tag = container == "mp3" ? Mp3InfoTag::read(path) : std::nullopt;
    if (container == "ogg" && codec_->codec_id == AV_CODEC_ID_VORBIS)
        pageGaps_ = OggPageGaps::find(path);
    readsEveryPacket_ = container.find("mp4") != std::string_view::npos;
    describeSource(path);
    statedLength_ = statedLength(mp3Tag);
    // A lossless stream has no padding to leave out, and what it decodes to wins over a count its
    // container rounds to its ticks (ASF's milliseconds) or takes from whole packets (CAF).
    const AVRational tick = format_->streams[streamIndex_]->time_base;
    const bool countsSamples = int64_t(tick.num) * info_.sampleRate <= tick.den;
    if (info_.bitsPerSample == 0 || countsSamples)
        info_.lengthFrames = statedLength_;
    packet_.reset(av_packet_alloc());
    spare_.reset(av_frame_alloc());
    return packet_ && spare_ ? Status::success() : Status::failure("out of memory");
}

Status AudioDecoder::openInput(const std::string& path)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return Status::failure("out of memory");
    raw->interrupt_callback = {interruptWhenStopped, const_cast<std::atomic<bool>*>(stopFlag_)};
    if (int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); rc < 0)
        return Status::failure(unreadable(path, rc));
    format_.reset(raw);
    // A WAV header states its codec, yet FFmpeg also runs every audio probe over the first
    // megabytes of PCM data, in case it holds another codec: more work than converting a short
    // file. What another codec's data would show is in its first few frames.
    if (std::string_view(raw->iformat->name) == "wav")
        raw->probesize = kPcmProbeBytes;
    if (int rc = avformat_find_stream_info(raw, nullptr); rc < 0)
        return Status::failure(unreadable(path, rc));
    return Status::success();
}

Status AudioDecoder::openStream()
{
    const AVCodec* decoder = nullptr;
    streamIndex_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex_ == AVERROR_DECODER_NOT_FOUND) {
        const int stream = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodecDescriptor* codec =
            stream >= 0 ? avcodec_descriptor_get(format_->streams[stream]->codecpar->codec_id) : nullptr;
        return Status::failure(UnreadableSource::withoutDecoder(codec ? codec->long_name : "its audio"));
    }
    if (streamIndex_ < 0 || !decoder)
        return Status::failure("there is no audio in the file");
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_)
        return Status::failure("out of memory");
    const AVStream* stream = format_->streams[streamIndex_];
    if (int rc = avcodec_parameters_to_context(codec_.get(), stream->codecpar); rc < 0)
        return Status::failure("bad audio parameters (" + ffmpegErrorText(rc) + ")");
    codec_->pkt_timebase = stream->time_base;
    // FFmpeg checks the checksums of FLAC frames and protected MP3 frames only when asked; a frame
    // that fails its own is damage, to be replaced by silence like a frame that can't be decoded.
    if (decoder->id == AV_CODEC_ID_FLAC || decoder->id == AV_CODEC_ID_MP3)
        codec_->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
    if (int rc = avcodec_open2(codec_.get(), decoder, nullptr); rc < 0) {
        if (rc == AVERROR(ENOMEM))
            return Status::failure("out of memory");
        // Its header holds what the decoder cannot take, such as a zero it divides by.
        return Status::failure("the header of its " + std::string(decoder->long_name)
                               + " audio holds values that cannot be decoded");
    }
    // A damaged or hostile header can claim anything; 1 Hz would make hours of audio of a few bytes.
    if (codec_->sample_rate < kMinSampleRate || codec_->sample_rate > kMaxSampleRate)
        return Status::failure("the file claims an impossible sample rate (" + std::to_string(codec_->sample_rate)
                               + " Hz)");
    if (codec_->ch_layout.nb_channels <= 0)
        return Status::failure("the file claims an audio stream without channels");
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        info_.channelMask = codec_->ch_layout.u.mask;
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        SpeakerMix::sourceLayout(codec_->ch_layout, codec_->ch_layout.nb_channels, 0);
    return Status::success();
}

void AudioDecoder::describeSource(const std::string& path)
{
    const AVStream* stream = format_->streams[streamIndex_];
    const AVCodecParameters* par = stream->codecpar;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
    info_.codecName = descriptor ? descriptor->name : "unknown";
    info_.sampleRate = codec_->sample_rate;
    info_.channels = codec_->ch_layout.nb_channels;
    const bool lossless = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
    if (lossless) {
        info_.bitsPerSample = par->bits_per_raw_sample > 0     ? par->bits_per_raw_sample
                              : par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample
                                                               : av_get_bytes_per_sample(codec_->sample_fmt) * 8;
    }
    const AVSampleFormat packed = av_get_packed_sample_fmt(codec_->sample_fmt);
    info_.floatingPoint = lossless && (packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL);
    info_.bitRate = par->bit_rate > 0 ? par->bit_rate : format_->bit_rate;
    if (stream->duration != AV_NOPTS_VALUE)
        info_.durationSeconds = stream->duration * av_q2d(stream->time_base);
    else if (format_->duration != AV_NOPTS_VALUE)
        info_.durationSeconds = double(format_->duration) / AV_TIME_BASE;
    info_.durationIsExact = format_->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
    // PCM's length is its data chunk's; FFmpeg guesses it from the bit rate.
    const bool pcm = par->block_align > 0 && par->block_align == par->bits_per_coded_sample / 8 * par->ch_layout.nb_channels;
    if (std::string_view(format_->iformat->name) == "wav" && pcm)
        if (const auto data = WavHeader::dataChunk(path)) {
            info_.durationSeconds = double(data->bytes / uint64_t(par->block_align)) / info_.sampleRate;
            info_.durationIsExact = true;
        }
}

std::optional<int64_t> AudioDecoder::statedLength(const std::optional<Mp3InfoTag>& mp3Tag) const
{
    const std::string_view container = format_->iformat->name;
    const AVStream* stream = format_->streams[streamIndex_];
    const bool stated = format_->duration_estimation_method == AVFMT_DURATION_FROM_STREAM
                        && stream->duration != AV_NOPTS_VALUE && stream->duration > 0;
    const int64_t duration =
        stated ? av_rescale_q(stream->duration, stream->time_base, AVRational{1, info_.sampleRate}) : 0;
    if (container == "mp3")
        return mp3Tag ? mp3Tag->lengthSamples() : std::nullopt;
    if (!stated)
        return std::nullopt;
    // The MP4 family states the length without the coder's priming and padding; FFmpeg skips the
    // priming but leaves the padding at the end to the caller.
    if (container.find("mp4") != std::string_view::npos)
        return duration;
    // An Ogg Opus stream's last granule counts the pre-skip, which the decoder drops.
    if (codec_->codec_id == AV_CODEC_ID_OPUS)
        return std::max<int64_t>(0, duration - stream->codecpar->initial_padding);
    // A lossless stream states every sample it holds, give or take a rounding.
    if (info_.bitsPerSample > 0)
        return duration;
    return std::nullopt;
}

Status AudioDecoder::sendNextPacket()
{
    while (true) {
        int rc = av_read_frame(format_.get(), packet_.get());
        if (rc == AVERROR_EOF || rc == AVERROR_INVALIDDATA || (rc < 0 && avio_feof(format_->pb))) {
            // Anything but a plain end there is a packet the file cut short, or bytes that are not
            // audio.
            readEndedInPacket_ = readEndedInPacket_ || rc != AVERROR_EOF;
            endInput();
            return Status::success();
        }
        if (rc < 0)
            return Status::failure(stopFlag_ && *stopFlag_ ? "stopped" : "read error (" + ffmpegErrorText(rc) + ")");
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_.get());
            continue;
        }
        // The tags after a raw stream's frames hold no audio, whatever frames a cover in them seems
        // to hold: the stream ends where they begin.
        if (audioEnd_ && packet_->pos >= 0 && uint64_t(packet_->pos) >= *audioEnd_) {
            av_packet_unref(packet_.get());
            endInput();
            return Status::success();
        }
        if (rawClock_) {
            const RawFrameClock::Stamp stamp = rawClock_->stamp(packet_->data, packet_->size, packet_->pos);
            // A damaged stretch of a raw stream is not decoded at all: without checksums its frames
            // would decode to noise, and the frames after it would draw on its bytes (an MP3's bit
            // reservoir) unless the decoder starts afresh.
            if (!stamp.intact) {
                av_packet_unref(packet_.get());
                lastPacketLost_ = true;
                restart_ = true;
                continue;
            }
            packet_->pts = packet_->dts = av_rescale_q(stamp.sample, AVRational{1, info_.sampleRate},
                                                       format_->streams[streamIndex_]->time_base);
        }
        if (restart_) {
            avcodec_flush_buffers(codec_.get());
            restart_ = false;
            priming_ = codec_->codec_id == AV_CODEC_ID_AAC;
        }
        const bool corrupt = packet_->flags & AV_PKT_FLAG_CORRUPT;
        rc = avcodec_send_packet(codec_.get(), packet_.get());
        av_packet_unref(packet_.get());
        // Damaged packets are skipped as players do, whatever the decoder took them for; where they
        // belonged shows in the time stamps of the frames after them. A file of nothing but damage
        // fails below.
        if (rc == AVERROR(ENOMEM))
            return Status::failure("decode error (" + ffmpegErrorText(rc) + ")");
        if (corrupt || (rc < 0 && rc != AVERROR(EAGAIN)))
            packetLost();
        return Status::success();
    }
}

Status AudioDecoder::nextFrame(AVFrame* frame, bool& endOfStream)
{
    endOfStream = false;
    while (true) {
        if (stopFlag_ && stopFlag_->load(std::memory_order_relaxed))
            return Status::failure("stopped");
        int rc = avcodec_receive_frame(codec_.get(), frame);
        // A lost AAC frame's place is left to silence by the time stamps of the frames after it.
        if (rc == 0 && codec_->codec_id == AV_CODEC_ID_AAC && aacFrameIsLost(frame)) {
            av_frame_unref(frame);
            continue;
        }
        if (rc == 0) {
            lostBeforeFrame_ = lastPacketLost_;
            lastPacketLost_ = false;
            judgeStamp(frame);
            // Time stamps say where a frame belongs; streams without them count decoded samples.
            const AVStream* stream = format_->streams[streamIndex_];
            const double length = double(frame->nb_samples) / std::max(1, frame->sample_rate);
            decoded_ += length;
            position_ = frame->best_effort_timestamp != AV_NOPTS_VALUE
                            ? frame->best_effort_timestamp * av_q2d(stream->time_base) + length
                            : std::max(position_, decoded_);
            return Status::success();
        }
        if (rc == AVERROR_EOF) {
            endOfStream = true;
            return Status::success();
        }
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA)
            return Status::failure("decode error (" + ffmpegErrorText(rc) + ")");
        if (rc == AVERROR_INVALIDDATA)
            packetLost();
        if (inputEnded_) {
            endOfStream = true;
            return Status::success();
        }
        if (Status s = sendNextPacket(); !s)
            return s;
    }
}

bool AudioDecoder::endedEarly(int64_t decoded) const
{
    return (readEndedInPacket_ || lastPacketLost_) && !(statedLength_ && decoded >= *statedLength_);
}

void AudioDecoder::endInput()
{
    inputEnded_ = true;
    avcodec_send_packet(codec_.get(), nullptr);
}

void AudioDecoder::packetLost()
{
    lastPacketLost_ = true;
    // An AAC frame overlaps half of the one before: after a lost packet it would carry what that
    // packet left half decoded.
    restart_ = restart_ || codec_->codec_id == AV_CODEC_ID_AAC;
}

bool AudioDecoder::aacFrameIsLost(const AVFrame* frame)
{
    // Without the frame before, the first frame of a decoder started afresh comes out as half an
    // overlap, its aliasing uncancelled; it fills the overlap for the next one and goes silent.
    if (priming_) {
        priming_ = false;
        lastPacketLost_ = true;
        return true;
    }
    // AAC has no checksum. A damaged packet shows as one that decodes far over full scale, or as
    // bytes left over after its frame (an intact packet holds one frame exactly).
    const int after = avcodec_receive_frame(codec_.get(), spare_.get());
    av_frame_unref(spare_.get());
    if ((after == AVERROR(EAGAIN) || after == AVERROR_EOF) && !decodedFromDamage(frame))
        return false;
    packetLost();
    return true;
}

bool AudioDecoder::seekBefore(int64_t sample)
{
    const AVCodecID id = codec_->codec_id;
    const bool exact = id == AV_CODEC_ID_FLAC || (id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT);
    if (!exact || info_.sampleRate <= 0)
        return false;
    const AVStream* stream = format_->streams[streamIndex_];
    const int64_t timestamp = av_rescale_q(sample, AVRational{1, info_.sampleRate}, stream->time_base);
    if (av_seek_frame(format_.get(), streamIndex_, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(codec_.get());
    inputEnded_ = false;
    return true;
}

void AudioDecoder::judgeStamp(const AVFrame* frame)
{
    // Stamps stray by their rounding to milliseconds; FFmpeg's Vorbis stamps also by part of a
    // block (up to 8192 samples) where block sizes change. So a jump in those shows missing audio
    // only where pages are missing: the first jump after such a gap (the first frame after it
    // keeps the stamps' count; the next one or two pages jump), however short the gap.
    constexpr int64_t kLongestVorbisBlock = 8192;
    constexpr int kPagesToJump = 2;
    const int64_t rounding = std::max(1, info_.sampleRate) / 500;
    const std::optional<int64_t> start = frameStart(frame);
    const bool jumps = start && stampEnd_ && *start > *stampEnd_ + rounding;
    stampEnd_ = start ? std::optional(*start + frame->nb_samples) : std::nullopt;
    if (codec_->codec_id != AV_CODEC_ID_VORBIS) {
        stampSlack_ = rounding;
        return;
    }
    stampSlack_ = kLongestVorbisBlock;
    if (nextGap_ < pageGaps_.size() && frame->pkt_pos >= pageGaps_[nextGap_]) {
        pagesSinceGap_ = 0;
        ++nextGap_;
    } else if (pagesSinceGap_ >= 0 && frame->pkt_pos != lastPagePosition_ && ++pagesSinceGap_ > kPagesToJump) {
        pagesSinceGap_ = -1;
    }
    lastPagePosition_ = frame->pkt_pos;
    if (pagesSinceGap_ >= 0 && jumps) {
        stampSlack_ = rounding;
        pagesSinceGap_ = -1;
    }
}

std::optional<int64_t> AudioDecoder::frameStart(const AVFrame* frame) const
{
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE || info_.sampleRate <= 0)
        return std::nullopt;
    return av_rescale_q(frame->best_effort_timestamp, format_->streams[streamIndex_]->time_base,
                        AVRational{1, info_.sampleRate});
}

} // namespace sonvale::engine
