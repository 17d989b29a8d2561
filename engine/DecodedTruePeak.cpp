#include "engine/DecodedTruePeak.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/DecodedStream.h"

namespace sonvale::engine {

namespace {

constexpr int kOversampling = 8;

} // namespace

Status DecodedTruePeak::measure(const std::string& path, double& peak)
{
    peak = 0;
    DecodedStream stream(nullptr);
    if (Status s = stream.open(path, std::nullopt); !s)
        return s;
    const SourceInfo info = stream.info();
    // The resampler's long high-quality filter rebuilds the signal between the samples as an ideal
    // player would.
    stream.startOutput(info.sampleRate * kOversampling, info.channels, info.channelMask);
    std::vector<double> block;
    for (bool end = false;;) {
        if (Status s = stream.read(block, end); !s)
            return s;
        if (end)
            return Status::success();
        for (const double sample : block)
            peak = std::max(peak, std::fabs(sample));
    }
}

} // namespace sonvale::engine
