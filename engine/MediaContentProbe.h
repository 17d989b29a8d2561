#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace sonvale::engine {

// What a file holds, judged by its bytes alone: for the files of a folder whose extension does not
// say (tracker modules, Shorten, a renamed Ogg file, an MP3 without an extension). It runs only
// FFmpeg's format probes, never a demuxer, so a large folder scan stays fast and a hostile file
// cannot reach a decoder in the application's process.
//
// It reads as FFmpeg does when it opens a file: a small block first, twice as much each time the
// best probe is unsure, up to kMostBytes, so that a 320 kbps MP3 without a tag shows enough frames
// to be sure of. ID3v2 tags at the start (a cover of any size) are stepped over, as FFmpeg's MP3
// reader does. Pictures (also those in HEIF and AVIF containers, FITS, multipart JPEG), subtitles,
// lyrics, text art and lists of other files are recognised, but hold no sound. Packed data (gzip,
// zip and their kin) is of no kind known here, whatever a probe claims of it.
class MediaContentProbe final {
public:
    enum class Kind {
        Media,      // audio or video FFmpeg reads
        Picture,    // a picture FFmpeg reads
        Text,       // subtitles, lyrics, text art, lists of other files
        Unknown,    // nothing FFmpeg recognises with confidence
        Unreadable, // the file cannot be opened or read
    };
    struct Verdict {
        Kind kind = Kind::Unknown;
        int error = 0; // errno, for Kind::Unreadable
    };

    static constexpr size_t kFirstBytes = 2048;
    static constexpr size_t kMostBytes = size_t(1) << 20;

    static Verdict probe(const std::filesystem::path& path);
};

} // namespace sonvale::engine
