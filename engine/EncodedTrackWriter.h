#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/EncoderPlan.h"
#include "engine/FileIdentity.h"
#include "engine/GaplessInfo.h"
#include "platform/system/Status.h"

namespace sonvale::engine {

// Writes one track of a disc image from an AAC encode of a stretch of the image that the batch's
// tracks share: the packets that cover the track go unchanged into an MP4 of its own, whose edit
// list presents exactly the track's frames. The track's frames are then the very frames the
// stretch was coded as, and the tracks played back to back sound as the stretch does.
class EncodedTrackWriter final {
public:
    struct Written {
        int64_t frames = 0;
        GaplessInfo gapless;
        std::optional<FileIdentity> file;
    };

    // A track: frames [first, first + frames) of the stretch the encode codes (to its end when
    // `frames` is none), in an encode bridged before the starts of `trackStarts` (SharedEncodeLayout).
    struct Track {
        int64_t first = 0;
        std::optional<int64_t> frames;
        std::vector<int64_t> trackStarts;
    };

    // The track from the encode at `encodePath` into `outputPath`, in the plan's container. A set
    // stop flag ends it between packets.
    static Status write(const std::string& encodePath, const Track& track, const EncoderPlan& plan,
                        const std::string& outputPath, const std::atomic<bool>* stopFlag, Written& written);
};

} // namespace sonvale::engine
