#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sonvale::engine {

// Whether a file ends inside what it lays out: a top-level box, chunk or object of an MP4, AIFF,
// CAF, AVI or ASF file, the segment of a Matroska file or an element in it, or the data chunk of a
// WAV file, reaching past the end of the file (the tags after it left out); an Ogg file ending inside a page; an MP3 file whose last frame runs past its end, or
// with fewer bytes than its coder's tag counts. Bytes missing are the sure sign of a cut: a length
// the container states may disagree with what decodes in whole files, where a coder counted its
// priming or whole packets, or a container rounded it.
class ContainerEnd final {
public:
    // `container` as FFmpeg names the format; none for one this does not know (or a file that
    // can't be read).
    static std::optional<bool> cutShort(const std::string& path, std::string_view container);
    // The same for a file FFmpeg could not open (an MP4 file cut before its sample tables), its
    // container known by its first bytes.
    static std::optional<bool> cutShort(const std::string& path);
};

} // namespace sonvale::engine
