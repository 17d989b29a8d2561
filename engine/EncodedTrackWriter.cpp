#include "engine/EncodedTrackWriter.h"

#include <algorithm>

#include "engine/FfmpegHandles.h"
#include "engine/Mp4EditList.h"
#include "engine/ResultContainer.h"
#include "engine/SharedEncodeLayout.h"

namespace sonvale::engine {
namespace {

// Packets kept before the one a track starts in: an AAC frame decodes whole only after the frame
// before it, and a decoder's first frame is its own warm-up.
constexpr int kFramesBeforeStart = 2;

const Status kUnreadable = Status::failure("cannot read the image's shared encode");

Status openEncode(const std::string& path, bool withEditList, InputFormatPtr& format)
{
    AVDictionary* options = nullptr;
    if (!withEditList)
        av_dict_set(&options, "ignore_editlist", "1", 0);
    AVFormatContext* raw = nullptr;
    const int rc = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return kUnreadable;
    format.reset(raw);
    if (format->nb_streams != 1 || format->streams[0]->codecpar->codec_id != AV_CODEC_ID_AAC)
        return kUnreadable;
    return Status::success();
}

// Where the encode's presentation lies in its coded stream: the frames its edit list skips and the
// frames it presents. FFmpeg reads these from the edit list, whose end it also takes as the end of
// the packets: the packets coded past it are read with the edit list left aside.
struct Presentation {
    int64_t priming = 0;
    int64_t frames = 0;
};

Status presentationOf(const std::string& path, int sampleRate, Presentation& presentation)
{
    InputFormatPtr format;
    if (Status s = openEncode(path, true, format); !s)
        return s;
    const AVStream& stream = *format->streams[0];
    const AVRational samples{1, sampleRate};
    PacketPtr packet(av_packet_alloc());
    if (!packet || stream.duration <= 0 || av_read_frame(format.get(), packet.get()) < 0
        || packet->pts == AV_NOPTS_VALUE)
        return kUnreadable;
    presentation.priming = -av_rescale_q(packet->pts, stream.time_base, samples);
    presentation.frames = av_rescale_q(stream.duration, stream.time_base, samples);
    return presentation.priming >= 0 ? Status::success() : kUnreadable;
}

} // namespace

Status EncodedTrackWriter::write(const std::string& encodePath, const Track& track, const EncoderPlan& plan,
                                 const std::string& outputPath, const std::atomic<bool>* stopFlag, Written& written)
{
    Presentation encode;
    if (Status s = presentationOf(encodePath, plan.sampleRate, encode); !s)
        return s;
    InputFormatPtr input;
    if (Status s = openEncode(encodePath, false, input); !s)
        return s;
    const AVStream& from = *input->streams[0];
    const int frameSize = from.codecpar->frame_size > 0 ? from.codecpar->frame_size : 1024;
    const SharedEncodeLayout layout(track.trackStarts, encode.priming, frameSize);
    const int64_t first = layout.trackStart(track.first);
    const int64_t end =
        std::min(encode.frames, track.frames ? layout.trackEnd(track.first + *track.frames) : encode.frames);
    if (track.first < 0 || end <= first)
        return Status::failure("the track lies outside the image's shared encode");
    const AVRational samples{1, plan.sampleRate};

    OutputFormatPtr output;
    if (Status s = ResultContainer::create(plan, outputPath, output); !s)
        return s;
    AVStream* to = avformat_new_stream(output.get(), nullptr);
    if (!to || avcodec_parameters_copy(to->codecpar, from.codecpar) < 0)
        return Status::failure("out of memory");
    to->codecpar->codec_tag = 0;
    to->time_base = samples;
    if (Status s = ResultContainer::open(*output, plan, outputPath, written.file); !s)
        return s;

    // Kept: from kFramesBeforeStart frames before the one the track starts in (or a frame or two
    // more, where GStreamer would not cut that priming to the sample) to the first frame that ends a
    // frame past the track, which players need to decode its last frames whole.
    // Near the encode's start there may be fewer packets before the track than that.
    const int64_t coded = first + encode.priming;
    const int64_t least = std::min(coded % frameSize + kFramesBeforeStart * frameSize, coded);
    const int64_t cut = Mp4EditList::primingGStreamerCuts(least, frameSize, plan.sampleRate);
    const int64_t priming = cut <= coded ? cut : least;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return Status::failure("out of memory");
    bool keptAny = false;
    int64_t packets = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (stopFlag && stopFlag->load())
            return Status::failure("stopped");
        const int64_t at = av_rescale_q(packet->pts, from.time_base, samples) - encode.priming;
        if (at < first - priming) {
            av_packet_unref(packet.get());
            continue;
        }
        if (at >= end + frameSize)
            break;
        keptAny = true;
        ++packets;
        av_packet_free_side_data(packet.get());
        packet->stream_index = to->index;
        packet->pts = packet->dts = at - first;
        packet->duration = frameSize;
        packet->pos = -1;
        av_packet_rescale_ts(packet.get(), samples, to->time_base);
        if (int rc = av_interleaved_write_frame(output.get(), packet.get()); rc < 0)
            return Status::failure("cannot write the result file (" + ffmpegErrorText(rc) + ")");
    }
    if (!keptAny)
        return kUnreadable;
    if (int rc = av_write_trailer(output.get()); rc < 0)
        return Status::failure("cannot complete the result file (" + ffmpegErrorText(rc) + ")");
    if (int rc = avio_closep(&output->pb); rc < 0)
        return Status::failure("cannot write the result file (" + ffmpegErrorText(rc) + ")");
    written.frames = end - first;
    written.gapless = {priming, packets * frameSize - priming - written.frames, written.frames};
    return Mp4EditList::endAfter(outputPath, priming, written.frames, plan.sampleRate, plan.channels);
}

} // namespace sonvale::engine
