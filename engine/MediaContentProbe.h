#pragma once

#include <cstddef>
#include <filesystem>

namespace sonvale::engine {

// Whether a file holds audio or video that FFmpeg reads, judged by its first bytes alone: for the
// files of a folder whose extension does not say (tracker modules, Shorten, a renamed Ogg file). It
// reads one small block and runs only FFmpeg's format probes over it, never a demuxer, so a large
// folder scan stays fast and a hostile file cannot reach a decoder in the application's process.
// Pictures, subtitles and text formats FFmpeg also recognises do not count.
class MediaContentProbe final {
public:
    static constexpr size_t kProbeBytes = 4096;

    static bool holdsMedia(const std::filesystem::path& path);
};

} // namespace sonvale::engine
