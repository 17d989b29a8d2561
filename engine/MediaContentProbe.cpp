#include "engine/MediaContentProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace sonvale::engine {
namespace {

using Kind = MediaContentProbe::Kind;

// Formats FFmpeg recognises by content that are pictures: single images, image sequences, animated
// pictures.
bool isPicture(std::string_view format)
{
    static const std::set<std::string_view> kPictures{"alias_pix", "apng", "brender_pix", "fits", "gif", "ico",
                                                      "image2", "mpjpeg"};
    return format.ends_with("_pipe") || kPictures.count(format) != 0; // "png_pipe", "jpegxl_pipe"
}

// Formats FFmpeg recognises by content that carry no sound and are not pictures: subtitles, lyrics,
// text art, lists of other files.
bool isText(std::string_view format)
{
    static const std::set<std::string_view> kTexts{
        "adf",  "aqtitle", "ass",        "bin",         "concat",     "dvbsub",   "ffmetadata", "hls",     "idf",
        "imf",  "jacosub", "lrc",        "mcc",         "microdvd",   "mpl2",     "mpsub",      "pjs",     "realtext",
        "sami", "scc",     "sdp",        "srt",         "stl",        "subviewer", "subviewer1", "sup",    "tedcaptions",
        "tty",  "vobsub",  "vplayer",    "webvtt",      "xbin"};
    return kTexts.count(format) != 0;
}

// The ISO base media format also holds still pictures (HEIF, AVIF): its major brand tells them from
// recordings.
bool isPictureContainer(const uint8_t* start, size_t size)
{
    static const std::set<std::string_view> kPictureBrands{"avif", "avis", "avio", "heic", "heim", "heis", "heix",
                                                           "hevc", "hevm", "hevs", "hevx", "jpeg", "mif1", "mif2",
                                                           "msf1"};
    if (size < 12 || std::memcmp(start + 4, "ftyp", 4) != 0)
        return false;
    return kPictureBrands.count(std::string_view(reinterpret_cast<const char*>(start + 8), 4)) != 0;
}

Kind kindOf(const AVInputFormat& format, const uint8_t* start, size_t size)
{
    const std::string_view name = format.name;
    if (isPicture(name) || (name.starts_with("mov,") && isPictureContainer(start, size)))
        return Kind::Picture;
    return isText(name) ? Kind::Text : Kind::Media;
}

// Packed data (gzip, bzip2, xz, zstd, zip, 7z): no sound format begins so, yet FFmpeg's probes
// claim some of it (the game-music reader every gzip stream, as it may be packed game music; the
// AMR reader the repeats of a packed page), and unpacking one to see can take gigabytes.
bool isPacked(const uint8_t* start, size_t size)
{
    static constexpr std::string_view kMagics[] = {"\x1f\x8b", "BZh", "\xfd" "7zXZ", "\x28\xb5\x2f\xfd", "PK\x03\x04",
                                                   "7z\xbc\xaf\x27\x1c"};
    const std::string_view bytes(reinterpret_cast<const char*>(start), size);
    return std::any_of(std::begin(kMagics), std::end(kMagics),
                       [&](std::string_view magic) { return bytes.starts_with(magic); });
}

// Reads up to `count` bytes at `offset`; fewer only at the end of the file. -1 on an error.
ssize_t readAt(int fd, uint8_t* into, size_t count, off_t offset)
{
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::pread(fd, into + filled, count - filled, offset + off_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += size_t(got);
    }
    return ssize_t(filled);
}

// Where the data after the ID3v2 tags at the start of the file begins (0 without a tag). Each tag
// states its own size: a header of 10 bytes, then a size in 7-bit bytes, then an optional footer.
off_t afterId3v2Tags(int fd)
{
    off_t offset = 0;
    for (int tags = 0; tags < 16; ++tags) {
        uint8_t header[10];
        if (readAt(fd, header, sizeof header, offset) != ssize_t(sizeof header) || std::memcmp(header, "ID3", 3) != 0
            || header[3] == 0xff || header[4] == 0xff
            || std::any_of(header + 6, header + 10, [](uint8_t b) { return b >= 0x80; }))
            break;
        const off_t size = off_t(header[6]) << 21 | off_t(header[7]) << 14 | off_t(header[8]) << 7 | off_t(header[9]);
        const bool footer = header[5] & 0x10;
        offset += 10 + size + (footer ? 10 : 0);
    }
    return offset;
}

} // namespace

MediaContentProbe::Verdict MediaContentProbe::probe(const std::filesystem::path& path)
{
    // Not blocking: a file swapped for a named pipe must not hold the scan.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {Kind::Unreadable, errno};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {Kind::Unknown, 0};
    }
    const off_t start = afterId3v2Tags(fd);
    std::vector<uint8_t> buffer;
    Verdict verdict;
    // As FFmpeg opens a file: below the most it reads, an answer only counts when the probe is
    // sure. At the end of the file or at the most, FFmpeg takes any answer; here it must be half
    // sure, as the smallest run of MP3 or AAC frames makes its probe: the faintest answers come
    // from texts and programs that happen to hold a few bytes of a stream's sync.
    for (size_t want = kFirstBytes;; want = std::min(want * 2, kMostBytes)) {
        const size_t had = buffer.size();
        buffer.resize(want + AVPROBE_PADDING_SIZE);
        const ssize_t got = readAt(fd, buffer.data() + had, want - had, start + off_t(had));
        if (got < 0) {
            verdict = {Kind::Unreadable, errno};
            break;
        }
        const size_t size = had + size_t(got);
        buffer.resize(size);
        buffer.resize(size + AVPROBE_PADDING_SIZE, 0); // FFmpeg's probes expect zeroes past the end
        const bool last = size < want || want == kMostBytes;
        if (size == 0 || isPacked(buffer.data(), size))
            break;
        // No file name: an extension FFmpeg knows must not raise the score of what the bytes do not show.
        AVProbeData probe{};
        probe.filename = "";
        probe.buf = buffer.data();
        probe.buf_size = int(size);
        int score = last ? AVPROBE_SCORE_EXTENSION / 2 - 1 : AVPROBE_SCORE_RETRY;
        if (const AVInputFormat* format = av_probe_input_format2(&probe, 1, &score)) {
            verdict = {kindOf(*format, buffer.data(), size), 0};
            break;
        }
        if (last)
            break;
        buffer.resize(size);
    }
    ::close(fd);
    return verdict;
}

} // namespace sonvale::engine
