#include "engine/MediaContentProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <set>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
}

namespace sonvale::engine {
namespace {

// FFmpeg's own threshold for taking a probe's answer without reading further.
constexpr int kConfidentScore = AVPROBE_SCORE_RETRY + 1;

// Formats FFmpeg recognises by content that carry no sound: pictures, subtitles, lyrics and other
// texts, lists of other files.
bool isSoundless(std::string_view format)
{
    static const std::set<std::string_view> kSoundless{
        "alias_pix", "apng", "aqtitle", "ass", "brender_pix", "concat", "ffmetadata", "gif", "hls", "ico",
        "image2", "jacosub", "lrc", "mcc", "microdvd", "mpl2", "mpsub", "pjs", "realtext", "sami", "scc",
        "srt", "stl", "subviewer", "subviewer1", "sup", "tedcaptions", "tty", "vobsub", "vplayer", "webvtt"};
    return format.ends_with("pipe") || kSoundless.count(format) != 0; // "png_pipe", "image2pipe"
}

// Up to `buffer.size() - AVPROBE_PADDING_SIZE` bytes from the start of the file; the rest stays 0,
// as FFmpeg's probes expect.
int readStart(const std::filesystem::path& path, std::array<uint8_t, MediaContentProbe::kProbeBytes + AVPROBE_PADDING_SIZE>& buffer)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    size_t filled = 0;
    while (filled < MediaContentProbe::kProbeBytes) {
        const ssize_t got = ::read(fd, buffer.data() + filled, MediaContentProbe::kProbeBytes - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += size_t(got);
    }
    ::close(fd);
    return int(filled);
}

} // namespace

bool MediaContentProbe::holdsMedia(const std::filesystem::path& path)
{
    std::array<uint8_t, kProbeBytes + AVPROBE_PADDING_SIZE> buffer{};
    const int size = readStart(path, buffer);
    if (size <= 0)
        return false;
    // No file name: an extension FFmpeg knows must not raise the score of what the bytes do not show.
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = buffer.data();
    probe.buf_size = size;
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
    return format && score >= kConfidentScore && !isSoundless(format->name);
}

} // namespace sonvale::engine
