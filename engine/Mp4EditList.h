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
// GStreamer turns the edit's end into whole nanoseconds, rounding down, and cuts the last decoded
// frame by the samples that lie wholly past it: an end on the boundary after the last sample comes
// out a nanosecond early, and the sample after it plays. So the movie counts half samples and the
// edit ends in the middle of the last one, which FFmpeg rounds up to the whole sample.
// FFmpeg 5.1's demuxer applies an edit's start (and iTunSMPB's priming) to the sample, but ends on
// whole packets: it plays the packet that holds the edit's end to its last sample, whatever the
// edit, iTunSMPB's remainder or the last packet's duration say. Only a result whose priming and
// length together fill whole packets ends there exactly; with the priming in whole packets, as
// GStreamer needs, players on FFmpeg 5.1 go on for the rest of the last packet (under a frame).
class Mp4EditList final {
public:
    // The movie timescale MP4 results are written with: half samples at `sampleRate`.
    static int movieTimescale(int sampleRate);

    // Makes each track of the MP4 file at `path` and its last edit end with the last of `frames`
    // frames at `sampleRate`, and the movie after `priming` + `frames`. Its AAC sample entries
    // state `channels` channels.
    static Status endAfter(const std::string& path, int64_t priming, int64_t frames, int sampleRate, int channels);

    // The priming a stream should start with: `leastPriming`, or as many whole frames more as
    // GStreamer needs to cut it exactly (where none of the next few does, `leastPriming`). Whole
    // frames, for GStreamer starts decoding at the packet that holds the media time: one inside a
    // packet would start it on a packet whose predecessor it never decoded.
    static int64_t primingGStreamerCuts(int64_t leastPriming, int frameSize, int sampleRate);
};

} // namespace sonvale::engine
