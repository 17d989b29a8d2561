#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sonvale::engine {

// The last MPEG audio frame of a file, found by walking the frames of its tail from header to
// header. A stream cut within a frame that no tag counts still decodes without complaint; only
// its last frame's header, which states more bytes than are left, shows the loss.
class Mp3LastFrame final {
public:
    // Whether the last frame runs past `audioEnd`, where the file or the tags after its audio
    // begin; none when no run of frames lies near it (or the file can't be read).
    static std::optional<bool> runsPastEnd(const std::string& path, uint64_t audioEnd);
};

} // namespace sonvale::engine
