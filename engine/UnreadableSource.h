#pragma once

#include <string>

namespace sonvale::engine {

// Why a file in which FFmpeg finds no audio stream to read holds none Sonvale can convert, in the
// words of an item's status: it is empty, it holds tags or text and no audio, it is in a format
// Sonvale cannot decode (named), its bytes end inside its tag or first frame, or its format is
// unknown.
class UnreadableSource final {
public:
    static std::string reason(const std::string& path);
    // For a stream of a codec FFmpeg has no decoder for.
    static std::string withoutDecoder(const std::string& codecName);
};

} // namespace sonvale::engine
