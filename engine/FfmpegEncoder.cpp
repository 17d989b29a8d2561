#include "engine/FfmpegEncoder.h"

#include <algorithm>
#include <vector>

#include "engine/AiffChannelChunk.h"
#include "engine/EncoderPlanner.h"
#include "engine/Mp4EditList.h"
#include "engine/ResultContainer.h"
#include "engine/SharedEncodeLayout.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace sonvale::engine {
namespace {

constexpr int kFramesPerPcmPacket = 4096;
// The lead-in: the frame whose window overlaps the edge needs its neighbour, and the coder takes
// many frames to settle on the music. Measured on real music at a variable bit rate: with 8 to 24
// frames of 1,024 some tracks still had two frames a few frames in coded 10-30 dB worse than the
// rest; with 32, none. At an average bit rate the rate control remembers seconds: with 32 frames
// a track's first frames were still coded up to 6.5 dB worse than the rest of it; with 128 (about
// 3 s), none more than 3 dB. A longer lead-in gained nothing more.
constexpr int kAacLeadInFrames = 32 * 1024;
constexpr int kAacAverageRateLeadInFrames = 128 * 1024;
// The lead-out coded: the frame kept past the end (writePackets) and the frame the coder looks ahead.
constexpr int kAacLeadOutFrames = 4 * 1024;

// The codec's sample format that holds the plan's depth: 32-bit integer for more than 16 bits.
AVSampleFormat pickSampleFormat(const AVCodec& codec, int bits)
{
    if (!codec.sample_fmts)
        return AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = codec.sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        const AVSampleFormat packed = av_get_packed_sample_fmt(*f);
        if ((bits > 16 && packed == AV_SAMPLE_FMT_S32) || (bits > 0 && bits <= 16 && packed == AV_SAMPLE_FMT_S16))
            return *f;
    }
    return codec.sample_fmts[0];
}

// The resolution an integer codec keeps: its sample format's, or the fewer bits it is told to use.
std::optional<int> integerBits(const AVCodecContext& codec)
{
    const AVSampleFormat packed = av_get_packed_sample_fmt(codec.sample_fmt);
    if (packed != AV_SAMPLE_FMT_U8 && packed != AV_SAMPLE_FMT_S16 && packed != AV_SAMPLE_FMT_S32
        && packed != AV_SAMPLE_FMT_S64)
        return std::nullopt;
    const int formatBits = av_get_bytes_per_sample(packed) * 8;
    return codec.bits_per_raw_sample > 0 ? std::min(codec.bits_per_raw_sample, formatBits) : formatBits;
}

} // namespace

Status FfmpegEncoder::open(const std::string& path)
{
    path_ = path;
    const AVCodec* codec = avcodec_find_encoder(plan_.codec);
    if (!codec)
        return Status::failure(std::string("no encoder for ") + avcodec_get_name(plan_.codec));
    if (Status s = ResultContainer::create(plan_, path, format_); !s)
        return s;
    if (Status s = openCodec(*codec); !s)
        return s;
    if (Status s = openContainer(path); !s)
        return s;
    return openSampleConverter();
}

Status FfmpegEncoder::openCodec(const AVCodec& codec)
{
    codec_.reset(avcodec_alloc_context3(&codec));
    if (!codec_)
        return Status::failure("out of memory");
    AVCodecContext* c = codec_.get();
    c->sample_rate = plan_.sampleRate;
    if (!plan_.channelMask || av_channel_layout_from_mask(&c->ch_layout, plan_.channelMask) < 0)
        av_channel_layout_default(&c->ch_layout, plan_.channels);
    c->sample_fmt = pickSampleFormat(codec, plan_.bitsPerSample);
    c->time_base = AVRational{1, plan_.sampleRate};
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (plan_.bitsPerSample > 16 && av_get_packed_sample_fmt(c->sample_fmt) == AV_SAMPLE_FMT_S32)
        c->bits_per_raw_sample = plan_.bitsPerSample;
    if (plan_.compressionLevel >= 0)
        c->compression_level = plan_.compressionLevel;
    if (plan_.alacMaxPredictionOrder > 0)
        av_opt_set_int(c->priv_data, "max_prediction_order", plan_.alacMaxPredictionOrder, 0);
    if (plan_.variableBitRate) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = int(plan_.quality * FF_QP2LAMBDA);
    } else if (plan_.bitRate > 0) {
        c->bit_rate = plan_.bitRate;
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(c, &codec, nullptr); rc < 0)
        return Status::failure(std::string("cannot open the ") + codec.name + " encoder with these settings ("
                               + ffmpegErrorText(rc) + ")");
    const bool variableFrames = codec.capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    frameSize_ = c->frame_size > 0 && !variableFrames ? c->frame_size : kFramesPerPcmPacket;
    acceptsShortLastFrame_ = variableFrames || (codec.capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    if (const auto bits = integerBits(*c))
        quantizer_.emplace(*bits);
    priming_ = c->initial_padding;
    return Status::success();
}

Status FfmpegEncoder::openContainer(const std::string& path)
{
    stream_ = avformat_new_stream(format_.get(), nullptr);
    if (!stream_)
        return Status::failure("out of memory");
    stream_->time_base = codec_->time_base;
    if (int rc = avcodec_parameters_from_context(stream_->codecpar, codec_.get()); rc < 0)
        return Status::failure("cannot describe the stream (" + ffmpegErrorText(rc) + ")");
    return ResultContainer::open(*format_, plan_, path, resultFile_);
}

Status FfmpegEncoder::openSampleConverter()
{
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &codec_->ch_layout, codec_->sample_fmt, plan_.sampleRate,
                                 &codec_->ch_layout, AV_SAMPLE_FMT_DBL, plan_.sampleRate, 0, nullptr);
    converter_.reset(raw);
    if (rc < 0 || (rc = swr_init(raw)) < 0)
        return Status::failure("cannot convert samples for the encoder (" + ffmpegErrorText(rc) + ")");
    queue_.reset(av_audio_fifo_alloc(codec_->sample_fmt, plan_.channels, frameSize_ * 2));
    packet_.reset(av_packet_alloc());
    if (!queue_ || !packet_)
        return Status::failure("out of memory");
    return Status::success();
}

// A frame of the codec's sample format with room for `samples`, reused while it is large enough.
Status FfmpegEncoder::ensureCapacity(FramePtr& frame, int samples)
{
    if (frame && frame->nb_samples >= samples && av_frame_make_writable(frame.get()) == 0)
        return Status::success();
    frame.reset(av_frame_alloc());
    if (!frame)
        return Status::failure("out of memory");
    frame->nb_samples = samples;
    frame->format = codec_->sample_fmt;
    frame->sample_rate = plan_.sampleRate;
    av_channel_layout_copy(&frame->ch_layout, &codec_->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return Status::failure("out of memory");
    return Status::success();
}

Status FfmpegEncoder::write(const double* samples, int frames)
{
    if (frames <= 0)
        return Status::success();
    if (Status s = EncoderPlanner::checkSize(plan_, framesIn_ + frames); !s)
        return s;
    return bridged_ ? bridged_->write(samples, frames) : present(samples, frames);
}

Status FfmpegEncoder::present(const double* samples, int frames)
{
    framesIn_ += frames;
    return queue(samples, frames);
}

AudioEncoder::EdgeFrames FfmpegEncoder::edgeFrames() const
{
    if (plan_.codec != AV_CODEC_ID_AAC)
        return {};
    return {plan_.variableBitRate ? kAacLeadInFrames : kAacAverageRateLeadInFrames, kAacLeadOutFrames};
}

// The lead-in takes the time before 0 and warms the coder up: its levels and window choices are
// those of the music by the time the result starts. Of its packets only those whose windows reach
// into the priming are kept (writePackets), so the stream starts with the coder's own priming, or
// a frame or two more of the lead-in, and the edit list and iTunSMPB say what they say for any result.
Status FfmpegEncoder::writeLeadIn(const double* samples, int frames)
{
    if (framesIn_ > 0 || leadIn_ > 0)
        return Status::success();
    // Silence first, so that a packet starts where the priming starts: the lead-in is the priming
    // past the coder's own, and whole codec frames.
    priming_ = Mp4EditList::primingGStreamerCuts(codec_->initial_padding, frameSize_, plan_.sampleRate);
    if (!plan_.trackStarts.empty())
        bridged_.emplace(SharedEncodeLayout(plan_.trackStarts, priming_, frameSize_).bridges(), plan_.channels,
                         [this](const double* samples, int frames) { return present(samples, frames); });
    const int64_t beyondCoder = priming_ - codec_->initial_padding;
    leadIn_ = beyondCoder + std::max<int64_t>(0, frames - beyondCoder + frameSize_ - 1) / frameSize_ * frameSize_;
    nextPts_ = -leadIn_;
    if (leadIn_ > frames) {
        const std::vector<double> silence(size_t(leadIn_ - frames) * plan_.channels, 0.0);
        if (Status s = queue(silence.data(), int(leadIn_ - frames)); !s)
            return s;
    }
    return frames > 0 ? queue(samples, frames) : Status::success();
}

// The stream codes one whole frame past the source's end (writePackets): the last frame of the
// source decodes whole only with the next one. The edit list still ends with the source's last
// sample (finish). A lead-out shorter than a frame goes on in silence.
Status FfmpegEncoder::writeLeadOut(const double* samples, int frames)
{
    if (end_)
        return Status::success();
    if (bridged_)
        if (Status s = bridged_->end(); !s)
            return s;
    end_ = framesIn_;
    const int needed = std::clamp(frames, 0, kAacLeadOutFrames);
    std::vector<double> leadOut(samples, samples + size_t(needed) * plan_.channels);
    leadOut.resize(std::max(leadOut.size(), size_t(frameSize_) * plan_.channels), 0.0);
    return queue(leadOut.data(), int(leadOut.size()) / plan_.channels);
}

Status FfmpegEncoder::queue(const double* samples, int frames)
{
    if (Status s = ensureCapacity(converted_, frames); !s)
        return s;
    if (quantizer_) {
        quantized_.assign(samples, samples + size_t(frames) * plan_.channels);
        quantizer_->quantize(quantized_.data(), quantized_.size());
        samples = quantized_.data();
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int converted = swr_convert(converter_.get(), converted_->extended_data, frames, in, frames);
    const int rc = converted < 0 ? converted
                                 : av_audio_fifo_write(queue_.get(), reinterpret_cast<void**>(converted_->extended_data),
                                                       converted);
    if (rc < 0)
        return Status::failure("cannot queue samples (" + ffmpegErrorText(rc) + ")");
    return encodeQueued(false);
}

Status FfmpegEncoder::encodeQueued(bool final)
{
    while (av_audio_fifo_size(queue_.get()) >= frameSize_ || (final && av_audio_fifo_size(queue_.get()) > 0)) {
        const int available = std::min(av_audio_fifo_size(queue_.get()), frameSize_);
        const int frameSamples = available < frameSize_ && !acceptsShortLastFrame_ ? frameSize_ : available;
        // The encoder may still hold the previous frame: ensureCapacity copies it away then.
        if (Status s = ensureCapacity(frame_, frameSize_); !s)
            return s;
        frame_->nb_samples = frameSamples;
        if (frameSamples > available)
            av_samples_set_silence(frame_->extended_data, 0, frameSamples, plan_.channels, codec_->sample_fmt);
        if (av_audio_fifo_read(queue_.get(), reinterpret_cast<void**>(frame_->extended_data), available) < available)
            return Status::failure("cannot read queued samples");
        frame_->pts = nextPts_;
        nextPts_ += frameSamples;
        if (Status s = sendFrame(frame_.get()); !s)
            return s;
    }
    return Status::success();
}

Status FfmpegEncoder::sendFrame(const AVFrame* frame)
{
    if (int rc = avcodec_send_frame(codec_.get(), frame); rc < 0)
        return Status::failure("encoding failed (" + ffmpegErrorText(rc) + ")");
    return writePackets();
}

Status FfmpegEncoder::writePackets()
{
    while (true) {
        int rc = avcodec_receive_packet(codec_.get(), packet_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return Status::success();
        if (rc < 0)
            return Status::failure("encoding failed (" + ffmpegErrorText(rc) + ")");
        if (packet_->pts < -priming_ || (end_ && packet_->pts >= *end_ + frameSize_)) {
            av_packet_unref(packet_.get());
            continue;
        }
        ++packetsOut_;
        packet_->stream_index = stream_->index;
        av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
        rc = av_interleaved_write_frame(format_.get(), packet_.get());
        if (rc < 0)
            return Status::failure("cannot write the result file (" + ffmpegErrorText(rc) + ")");
    }
}

Status FfmpegEncoder::finish()
{
    if (Status s = encodeQueued(true); !s)
        return s;
    if (Status s = sendFrame(nullptr); !s)
        return s;
    if (int rc = av_write_trailer(format_.get()); rc < 0)
        return Status::failure("cannot complete the result file (" + ffmpegErrorText(rc) + ")");
    if (int rc = avio_closep(&format_->pb); rc < 0)
        return Status::failure("cannot write the result file (" + ffmpegErrorText(rc) + ")");
    if (end_ && (plan_.muxer == "ipod" || plan_.muxer == "mp4"))
        return Mp4EditList::endAfter(path_, priming_, *end_, plan_.sampleRate, plan_.channels);
    if (plan_.muxer == "aiff")
        return AiffChannelChunk::writeBitmap(path_, plan_.channelMask);
    return Status::success();
}

std::optional<GaplessInfo> FfmpegEncoder::gapless() const
{
    if (plan_.codec != AV_CODEC_ID_AAC)
        return std::nullopt;
    return GaplessInfo{priming_, packetsOut_ * frameSize_ - priming_ - framesIn_, framesIn_};
}

std::vector<std::string> FfmpegEncoder::notes() const
{
    if (!quantizer_ || quantizer_->clippedSamples() == 0)
        return {};
    return {std::to_string(quantizer_->clippedSamples()) + " samples above full scale were clipped"};
}

} // namespace sonvale::engine
