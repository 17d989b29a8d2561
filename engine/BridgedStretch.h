#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/SharedEncodeLayout.h"
#include "platform/system/Status.h"

namespace sonvale::engine {

// The stretch of an image that its tracks share one encode of, with the layout's bridges spliced
// in. A bridge fades from the audio after its track's start to the audio just before it, so that
// the coder hears music going on without a jump on either side: the previous track's last frame
// and the track's first are coded as the music around them. Holds back up to a bridge's length of
// audio until the bridge can be made. One thread.
class BridgedStretch final {
public:
    using Sink = std::function<Status(const double* samples, int frames)>;

    BridgedStretch(std::vector<SharedEncodeLayout::Bridge> bridges, int channels, Sink sink);

    // The stretch's next frames, interleaved.
    Status write(const double* samples, int frames);
    // The stretch is over: what is held goes out, a bridge too short to fill from what follows it
    // faded into silence.
    Status end();

private:
    Status pass(bool ended);
    Status forward(size_t frames);
    Status bridge(size_t frames);

    const std::vector<SharedEncodeLayout::Bridge> bridges_;
    const size_t channels_;
    const Sink sink_;
    size_t next_ = 0;          // the next bridge
    int64_t forwarded_ = 0;    // frames of the stretch passed on
    std::vector<double> held_; // frames of the stretch not yet passed on
    std::vector<double> last_; // the last frames passed on, as many as the longest bridge
    size_t longest_ = 0;
};

} // namespace sonvale::engine
