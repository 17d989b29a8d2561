/*
 * Turns decoded frames into interleaved doubles at the rate, channel count and speaker mask set by
 * open(). convert() checks each frame against the sample format, rate and layout the converter was
 * built for. When any of them changes, it drains the old converter into the output and rebuilds it
 * from that frame. A null frame drains what the converter still holds. open() must come first; no
 * converter exists until the first frame arrives.
 */
#include "engine/AudioResampler.h"

#include "engine/SpeakerMix.h"
#include "engine/effects/StreamLayout.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/opt.h>
}

namespace sonvale::engine {
namespace {

// A frame's layout, with a stand-in where the file named no speakers.
void layoutOf(const AVFrame& frame, AVChannelLayout& layout)
{
    // Frees any layout held before, such as input_.layout on a rebuild, before it is overwritten.
    av_channel_layout_uninit(&layout);
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&layout, &frame.ch_layout) < 0)
        SpeakerMix::sourceLayout(layout, frame.ch_layout.nb_channels, 0);
}

// A mono source reaches the front pair at -3 dB in FFmpeg's mix; here it keeps its level on every
// channel it reaches.
Status spreadMono(SwrContext* swr, const AVChannelLayout& in, const AVChannelLayout& out)
{
    // The input is mono, so the matrix has one gain for each output channel, filled with a stride
    // of 1.
    std::vector<double> matrix(size_t(out.nb_channels));
    int rc = swr_build_matrix2(&in, &out, M_SQRT1_2, M_SQRT1_2, 0, 1.0, 1.0, matrix.data(), 1,
                               AV_MATRIX_ENCODING_NONE, nullptr);
    // Dividing by the largest gain brings the loudest channel to 1. For example, a front pair at
    // 0.707 becomes 1.0, and other channels scale in proportion. If the build failed, the gains
    // are left as they are and rc carries the error.
    const double largest = rc < 0 ? 0 : *std::max_element(matrix.begin(), matrix.end());
    if (largest > 0)
        for (double& gain : matrix)
            gain /= largest;
    if (rc >= 0)
        rc = swr_set_matrix(swr, matrix.data(), 1);
    return rc < 0 ? Status::failure("cannot mix the audio (" + ffmpegErrorText(rc) + ")") : Status::success();
}

} // namespace

void AudioResampler::open(int outRate, int outChannels, uint64_t outChannelMask)
{
    outRate_ = outRate;
    outChannels_ = outChannels;
    outMask_ = outChannelMask;
}

bool AudioResampler::fits(const AVFrame& frame) const
{
    // With no converter yet, this returns false, so the first frame always builds one.
    if (!swr_ || frame.format != input_.format || frame.sample_rate != input_.rate)
        return false;
    AVChannelLayout layout{};
    // The frame's layout is filled the same way rebuild() fills input_.layout, so an unnamed
    // layout still matches the one it was built for.
    layoutOf(frame, layout);
    const bool same = av_channel_layout_compare(&layout, &input_.layout) == 0;
    av_channel_layout_uninit(&layout);
    return same;
}

Status AudioResampler::rebuild(const AVFrame& frame)
{
    input_.format = frame.format;
    input_.rate = frame.sample_rate;
    layoutOf(frame, input_.layout);
    AVChannelLayout outLayout{};
    effects::labelStreamLayout(outLayout, outChannels_, outMask_);
    // The same count: channel n stays channel n where the speakers allow it, whatever the two
    // layouts call them; always where the file named none (the decoder gives those FFmpeg's default).
    const bool sameCount = input_.layout.nb_channels == outChannels_;
    AVChannelLayout usual{};
    av_channel_layout_default(&usual, input_.layout.nb_channels);
    const bool unnamed = frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
                         || av_channel_layout_compare(&usual, &input_.layout) == 0;
    const bool inOrder = sameCount && (unnamed || SpeakerMix::keepsChannelsInOrder(input_.layout, outLayout));
    // When channels keep their order, the input is given the output's own layout, so the converter
    // passes channel n to channel n without remixing.
    AVChannelLayout& inLayout = inOrder ? outLayout : input_.layout;
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_DBL, outRate_, &inLayout,
                                 AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
    // The old converter is released even when allocation fails. A failed build leaves swr_ null,
    // so fits() fails and the next frame tries again.
    swr_.reset(raw);
    if (rc < 0)
        return Status::failure("cannot convert the audio (" + ffmpegErrorText(rc) + ")");
    av_opt_set_sample_fmt(raw, "internal_sample_fmt", AV_SAMPLE_FMT_DBLP, 0);
    // A mix's largest sum of gains is 1, so it never passes the source's peak.
    av_opt_set_double(raw, "rematrix_maxval", 1.0, 0);
    if (input_.layout.nb_channels == 1 && outChannels_ > 1) {
        if (Status s = spreadMono(raw, input_.layout, outLayout); !s)
            return s;
    } else if (!inOrder && !SpeakerMix::mixerPlacesAll(input_.layout)) {
        if (Status s = SpeakerMix::setMix(raw, input_.layout, outLayout); !s)
            return s;
    }
    // The soxr resampler at precision 28 is set only when the rates differ.
    if (frame.sample_rate != outRate_) {
        av_opt_set(raw, "resampler", "soxr", 0);
        av_opt_set_int(raw, "precision", 28, 0);
    }
    if ((rc = swr_init(raw)) < 0)
        return Status::failure("cannot convert the audio (" + ffmpegErrorText(rc) + ")");
    return Status::success();
}

Status AudioResampler::append(const uint8_t* const* planes, int samples, std::vector<double>& out)
{
    // The vector grows to the estimated output plus a margin of 32 frames, then shrinks to the
    // frames actually produced.
    const int capacity = swr_get_out_samples(swr_.get(), samples) + 32;
    const size_t start = out.size();
    out.resize(start + size_t(capacity) * outChannels_);
    // The output format is interleaved doubles, so one plane holds every channel.
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data() + start)};
    const int produced = swr_convert(swr_.get(), outPlanes, capacity, const_cast<const uint8_t**>(planes), samples);
    if (produced < 0)
        return Status::failure("cannot convert the audio (" + ffmpegErrorText(produced) + ")");
    out.resize(start + size_t(produced) * outChannels_);
    return Status::success();
}

Status AudioResampler::convert(const AVFrame* frame, std::vector<double>& out)
{
    out.clear();
    if (frame && !fits(*frame)) {
        // Draining first keeps the samples the old converter still holds. They go out before the
        // new frame's samples.
        if (swr_)
            if (Status s = append(nullptr, 0, out); !s)
                return s;
        if (Status s = rebuild(*frame); !s)
            return s;
    }
    // A null frame before any converter exists yields empty output.
    if (!swr_)
        return Status::success();
    return frame ? append(frame->extended_data, frame->nb_samples, out) : append(nullptr, 0, out);
}

} // namespace sonvale::engine
