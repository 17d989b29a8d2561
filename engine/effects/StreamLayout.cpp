/*
 * Uses the mask's layout, or the count's default when the mask is zero, invalid or mismatched.
 */
#include "engine/effects/StreamLayout.h"

namespace sonvale::effects {

void labelStreamLayout(AVChannelLayout& layout, int channels, uint64_t mask)
{
    if (mask == 0 || av_channel_layout_from_mask(&layout, mask) < 0 || layout.nb_channels != channels)
        av_channel_layout_default(&layout, channels);
}

} // namespace sonvale::effects
