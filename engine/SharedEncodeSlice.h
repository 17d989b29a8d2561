#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonvale::engine {

// Where a track of a disc image finds its coded frames when the tracks of a batch share one encode
// of the image: the encode's file (an MP4 whose presentation starts at the stretch's first sample)
// and where that stretch starts in the image, in CD frames like the track's own span; where the
// tracks cut from it start, which decides where it is bridged (SharedEncodeLayout).
struct SharedEncodeSlice {
    std::string path;
    int64_t stretchStartFrame = 0;
    std::vector<int64_t> trackStartFrames;
};

} // namespace sonvale::engine
