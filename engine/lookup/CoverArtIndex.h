#pragma once

#include <string>

namespace sonvale::engine::lookup {

// A release's image index at the Cover Art Archive (JSON): the address of its front cover in the
// size that serves a largest-side limit best: the smallest thumbnail that still reaches the
// limit, or the original when none does or there is no limit (0); and its largest thumbnail, for
// when that one cannot be had (an original too large to fetch, or not a picture we can embed).
class CoverArtIndex final {
public:
    static std::string url(const std::string& base, const std::string& releaseId);
    // Empty when the index names no front cover.
    static std::string frontImage(const std::string& answer, int maxSize);
    // Empty when the front cover has no thumbnail.
    static std::string largestFrontThumbnail(const std::string& answer);
};

} // namespace sonvale::engine::lookup
