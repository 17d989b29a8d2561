#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sonvale::engine {

// The Xing or Info tag in the first frame of an MP3 stream: how many frames and bytes the coder
// wrote, and (in the coder's extension) how many samples of delay and padding they hold.
class Mp3InfoTag final {
public:
    // The tag of the file's stream; none when it has none (or the file can't be read).
    static std::optional<Mp3InfoTag> read(const std::string& path);

    // Whether the stream, from its first frame on, is shorter than the tag says; none when it
    // states no byte count. A file cut within its last frame still decodes to its full length;
    // only this count shows the loss.
    std::optional<bool> streamCutShort() const;
    // The samples the stream decodes to: its frames without the coder's delay and padding; none
    // when the tag does not state them all.
    std::optional<int64_t> lengthSamples() const;

private:
    uint64_t streamBytes_ = 0; // from the first frame to the end of the file
    int samplesPerFrame_ = 0;
    std::optional<uint32_t> frames_;
    std::optional<uint32_t> bytes_;
    std::optional<int> delay_;
    std::optional<int> padding_;
};

} // namespace sonvale::engine
