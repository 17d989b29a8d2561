#pragma once

#include <cstdint>

#include "platform/system/Status.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace sonvale::engine {

// Which speaker each channel plays on when a stream moves between layouts, shared by the planner
// (which layout a result gets) and the resampler (how the channels get there).
//
// FFmpeg's own mixer places only the floor-level speakers (fronts, centres, sides, backs, LFE):
// channels above or beside them (heights, wides) and channels no layout names would vanish, or a
// count without a default layout would not mix at all. Here every such channel is mixed as the
// floor speaker nearest to it (a top front left as the front left, an unnamed one as the centre),
// at the levels FFmpeg's mixer gives that speaker, the whole mix scaled as every other down-mix is
// so that no sum of gains passes 1.
class SpeakerMix final {
public:
    // The speaker mask of `channels` channels a source names (0: none): the mask itself when it
    // has that many speakers; otherwise FFmpeg's default of the count up to eight channels, and
    // beyond eight the speakers in the order of the mask bits, as WAV files order them.
    static void sourceLayout(AVChannelLayout& layout, int channels, uint64_t mask);

    // True when channel n of `from` may stay channel n of `to`, whatever the two call the speakers:
    // when no full-range channel lands on the LFE and the LFE on no full-range speaker.
    static bool keepsChannelsInOrder(const AVChannelLayout& from, const AVChannelLayout& to);

    // True when FFmpeg's mixer places every channel of `layout` itself (floor speakers only, in
    // whole pairs, one in front).
    static bool mixerPlacesAll(const AVChannelLayout& layout);

    // Gives `swr` (allocated, not yet initialised) the mix of `in` into `out` described above.
    static Status setMix(SwrContext* swr, const AVChannelLayout& in, const AVChannelLayout& out);
};

} // namespace sonvale::engine
