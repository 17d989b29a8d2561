#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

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

    // Frames [first, first + frames) of the encode at `encodePath` (to its end when `frames` is
    // none) into `outputPath`, in the plan's container. A set stop flag ends it between packets.
    static Status write(const std::string& encodePath, int64_t first, std::optional<int64_t> frames,
                        const EncoderPlan& plan, const std::string& outputPath, const std::atomic<bool>* stopFlag,
                        Written& written);
};

} // namespace sonvale::engine
