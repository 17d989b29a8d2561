#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace sonvale::effects {

// The speakers the engine's float stream of `channels` plays on: those `mask` names where they are
// as many as the channels, else FFmpeg's default layout of the count. The resampler labels its
// output so and the meters weigh the channels by it. In native order: the layout owns no memory.
void labelStreamLayout(AVChannelLayout& layout, int channels, uint64_t mask);

} // namespace sonvale::effects
