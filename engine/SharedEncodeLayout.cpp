#include "engine/SharedEncodeLayout.h"

#include <algorithm>

namespace sonvale::engine {

SharedEncodeLayout::SharedEncodeLayout(std::vector<int64_t> trackStarts, int64_t priming, int frameSize)
{
    std::sort(trackStarts.begin(), trackStarts.end());
    trackStarts.erase(std::unique(trackStarts.begin(), trackStarts.end()), trackStarts.end());
    int64_t bridged = 0;
    for (const int64_t start : trackStarts) {
        const int64_t intoPacket = start < 0 ? 0 : (priming + start + bridged) % frameSize;
        if (intoPacket == 0)
            continue;
        bridges_.push_back({start, frameSize - intoPacket});
        bridged += frameSize - intoPacket;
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
