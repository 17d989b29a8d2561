#pragma once

#include <optional>
#include <string>

#include "engine/EncoderPlan.h"
#include "engine/FfmpegHandles.h"
#include "engine/FileIdentity.h"
#include "platform/system/Status.h"

namespace sonvale::engine {

// The container of a result written by FFmpeg: the plan's writer, opened on the result's file
// through a descriptor checked to be a regular file, with its header written.
class ResultContainer final {
public:
    // The plan's writer, before its stream is added (a codec asks it whether it wants global headers).
    static Status create(const EncoderPlan& plan, const std::string& path, OutputFormatPtr& format);
    // Opens the file at `path` for `format`, whose stream is added, and writes the header. `file`
    // receives the file created.
    static Status open(AVFormatContext& format, const EncoderPlan& plan, const std::string& path,
                       std::optional<FileIdentity>& file);
};

} // namespace sonvale::engine
