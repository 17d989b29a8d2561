#include "engine/SharedEncodeLayout.h"

#include <algorithm>

namespace sonvale::engine {
namespace {

// A bridge fades over its whole length: over a few dozen frames the fade is a click that the coder
// codes with the frames around it, which then decode several dB worse than one continuous encode
// codes them. A bridge a frame longer puts the track on a packet start all the same.
constexpr int64_t kShortestBridge = 256;

} // namespace

SharedEncodeLayout::SharedEncodeLayout(std::vector<int64_t> trackStarts, int64_t priming, int frameSize)
{
    std::sort(trackStarts.begin(), trackStarts.end());
    trackStarts.erase(std::unique(trackStarts.begin(), trackStarts.end()), trackStarts.end());
    int64_t bridged = 0;
    for (const int64_t start : trackStarts) {
        const int64_t intoPacket = start < 0 ? 0 : (priming + start + bridged) % frameSize;
        if (intoPacket == 0)
            continue;
        const int64_t frames = frameSize - intoPacket < kShortestBridge ? 2 * frameSize - intoPacket : frameSize - intoPacket;
        bridges_.push_back({start, frames});
        bridged += frames;
    }
}

int64_t SharedEncodeLayout::bridgedUpTo(int64_t frame, bool including) const
{
    int64_t bridged = 0;
    for (const Bridge& bridge : bridges_)
        if (bridge.at < frame || (including && bridge.at == frame))
            bridged += bridge.frames;
    return bridged;
}

} // namespace sonvale::engine
