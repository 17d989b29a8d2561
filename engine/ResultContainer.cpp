#include "engine/ResultContainer.h"

#include <cerrno>
#include <unistd.h>

#include "engine/Mp4EditList.h"
#include "engine/PartialFile.h"

namespace sonvale::engine {

Status ResultContainer::create(const EncoderPlan& plan, const std::string& path, OutputFormatPtr& format)
{
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, plan.muxer.c_str(), path.c_str()) < 0 || !raw)
        return Status::failure("no " + plan.muxer + " writer");
    format.reset(raw);
    // No encoder names or versions in the result: what we write is only what the tags say.
    format->flags |= AVFMT_FLAG_BITEXACT;
    return Status::success();
}

Status ResultContainer::open(AVFormatContext& format, const EncoderPlan& plan, const std::string& path,
                             std::optional<FileIdentity>& file)
{
    const int fd = PartialFile::openForWriting(path);
    if (fd < 0)
        return PartialFile::creationFailure(errno);
    file = FileIdentity::ofDescriptor(fd);
    // FFmpeg opens by name; through this process's descriptor the name reaches the file checked above.
    const std::string checked = "file:/proc/self/fd/" + std::to_string(fd);
    const int rc = avio_open(&format.pb, checked.c_str(), AVIO_FLAG_WRITE);
    ::close(fd);
    if (rc < 0)
        return Status::failure("cannot create the result file (" + ffmpegErrorText(rc) + ")");
    AVDictionary* options = nullptr;
    // WAV turns into RF64 once its sizes pass 32 bits (4.3 GB); MP4 edit lists count in half samples,
    // not milliseconds, so players cut the coder's priming and padding to the sample.
    if (plan.muxer == "wav")
        av_dict_set(&options, "rf64", "auto", 0);
    else if (plan.muxer == "ipod" || plan.muxer == "mp4")
        av_dict_set_int(&options, "movie_timescale", Mp4EditList::movieTimescale(plan.sampleRate), 0);
    const int written = avformat_write_header(&format, &options);
    av_dict_free(&options);
    if (written < 0)
        return Status::failure("cannot write the " + plan.muxer + " header (" + ffmpegErrorText(written) + ")");
    return Status::success();
}

} // namespace sonvale::engine
