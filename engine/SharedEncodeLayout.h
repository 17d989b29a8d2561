#pragma once

#include <cstdint>
#include <vector>

namespace sonvale::engine {

// Where the tracks of an image lie in the encode of it that they are cut from. GStreamer's parser
// drops every packet that ends before a track's presentation starts, so a track whose first sample
// lies inside a packet is decoded from that packet on, without the one before it: up to a frame of
// wrong audio where the track starts. So the encode codes a bridge before each track, which puts
// the track's first sample where a packet starts: under a frame, or a frame more where that would
// be too short to fade without a click. The tracks' edit lists leave the bridges out.
class SharedEncodeLayout final {
public:
    struct Bridge {
        int64_t at = 0;     // a track's start, in frames into the stretch the encode codes
        int64_t frames = 0; // coded there, before the track
    };

    // Tracks starting `trackStarts` frames into the stretch, in an encode that codes `priming`
    // frames before the stretch, in packets of `frameSize`.
    SharedEncodeLayout(std::vector<int64_t> trackStarts, int64_t priming, int frameSize);

    // In the order of the stretch; none where a track starts where a packet does anyway.
    const std::vector<Bridge>& bridges() const { return bridges_; }
    // Where the track starting `frame` frames into the stretch starts in the encode's presentation:
    // after the bridge there.
    int64_t trackStart(int64_t frame) const { return frame + bridgedUpTo(frame, true); }
    // Where a track ending `frame` frames into the stretch ends in it: before the bridge there.
    int64_t trackEnd(int64_t frame) const { return frame + bridgedUpTo(frame, false); }

private:
    int64_t bridgedUpTo(int64_t frame, bool including) const;

    std::vector<Bridge> bridges_;
};

} // namespace sonvale::engine
