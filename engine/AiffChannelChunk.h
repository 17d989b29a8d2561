#pragma once

#include <cstdint>
#include <string>

#include "platform/system/Status.h"

namespace sonvale::engine {

// The speakers of an AIFF file, in its CHAN chunk. FFmpeg names a layout there by a layout tag
// that some layouts share: 5.1 with its surrounds at the back reads back with them at the side.
// A channel bitmap names every speaker as it is, and readers take it as they find it.
class AiffChannelChunk final {
public:
    // Rewrites the CHAN chunk of the AIFF file at `path` as the bitmap of `channelMask` (AV_CH_*
    // bits, which the bitmap's bits are). Nothing to do for a file without one.
    static Status writeBitmap(const std::string& path, uint64_t channelMask);
};

} // namespace sonvale::engine
