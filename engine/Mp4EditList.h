#pragma once

#include <cstdint>
#include <string>

#include "platform/system/Status.h"

namespace sonvale::engine {

// The end of an MP4 result's presentation. An AAC frame decodes whole only with the frame after
// it: the stream codes a frame past the result's end, and the track and its edit list end where the
// result does. FFmpeg's writer ends them with the last packet, so they are rewritten in place.
// GStreamer stops a track once its media time (which counts the coder's priming) reaches the
// movie's duration: the movie lasts as long as the media up to the edit's end, priming included.
class Mp4EditList final {
public:
    // Makes each track of the MP4 file at `path` and its last edit end after `frames` frames at
    // `sampleRate`, and the movie after `priming` + `frames`.
    static Status endAfter(const std::string& path, int64_t priming, int64_t frames, int sampleRate);
};

} // namespace sonvale::engine
