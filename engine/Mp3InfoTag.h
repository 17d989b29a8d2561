#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sonvale::engine {

// The Xing or Info tag in the first frame of an MP3 stream: how many bytes the coder wrote. A file
// cut within its last frame still decodes to its full length; only this count shows the loss.
class Mp3InfoTag final {
public:
    // Whether the stream, from its first frame on, is shorter than its tag says; none when the
    // file has no such count (or can't be read).
    static std::optional<bool> streamCutShort(const std::string& path);
};

} // namespace sonvale::engine
