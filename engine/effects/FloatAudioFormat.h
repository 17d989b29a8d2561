#pragma once

#include <cstdint>

namespace sonvale::effects {

// The shape of the samples the effects work on: 64-bit float, interleaved, nominal range -1..1,
// at the output sample rate (the layout FFmpeg calls AV_SAMPLE_FMT_DBL).
struct FloatAudioFormat {
    int sampleRate = 0;         // frames per second
    int channels = 0;           // samples per frame
    std::uint64_t channelMask = 0; // the speakers (AV_CH_*); 0, or a mask of another count: FFmpeg's default
};

} // namespace sonvale::effects
