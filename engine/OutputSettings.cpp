/*
 * Turns output settings into the extension of their results; only M4a consults its options.
 */
#include "engine/OutputSettings.h"

namespace sonvale::engine {

std::string resultExtension(const OutputSettings& settings)
{
    switch (settings.format) {
    case OutputFormat::Mp3: return "mp3";
    case OutputFormat::Wav: return "wav";
    case OutputFormat::Aiff: return "aiff";
    case OutputFormat::Flac: return "flac";
    case OutputFormat::M4a:
        // Extension codes 3, 2 and 1 give mp4, m4r and m4b; any other code, or options of another
        // kind, gives m4a.
        if (auto o = std::get_if<M4aOptions>(&settings.options))
            return o->extension == 3 ? "mp4" : o->extension == 2 ? "m4r" : o->extension == 1 ? "m4b" : "m4a";
        return "m4a";
    }
    return "out";
}

} // namespace sonvale::engine
