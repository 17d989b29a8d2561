#include "engine/ContainerEnd.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "engine/ByteOrder.h"
#include "engine/Mp3InfoTag.h"
#include "engine/Mp3LastFrame.h"
#include "engine/OggEnd.h"
#include "engine/TagBounds.h"
#include "engine/WavHeader.h"

namespace sonvale::engine {
namespace {

// How a container lays out its top-level boxes, chunks or objects, one after another from `first` on.
struct Layout {
    uint64_t first;
    bool sizeFirst;        // MP4: the size, then the type; the others: the type, then the size
    int typeBytes;         // 4, or ASF's 16 of a GUID
    int sizeBytes;
    bool littleEndian;     // RIFF and ASF
    bool sizeCountsHeader; // MP4's and ASF's sizes count their own header
    bool padded;           // IFF and RIFF pad odd chunks to even sizes
};
constexpr Layout kMp4{0, true, 4, 4, false, true, false};
constexpr Layout kAiff{12, false, 4, 4, false, false, true};
constexpr Layout kCaf{8, false, 4, 8, false, false, false};
constexpr Layout kRiff{0, false, 4, 4, true, false, true}; // AVI: a RIFF chunk, and an AVIX chunk each further GB
constexpr Layout kAsf{0, false, 16, 8, true, true, false};

// Whether a box, chunk or object runs past `end`. MP4 states a size of 1 for a 64-bit size after
// the type, and 0 for a box that reaches to the end of the file; CAF all ones for its data chunk
// while it is written.
std::optional<bool> runsPast(std::ifstream& in, uint64_t end, const Layout& layout)
{
    std::array<unsigned char, 24> header{};
    const uint64_t headerBytes = uint64_t(layout.typeBytes + layout.sizeBytes);
    for (uint64_t at = layout.first; at < end;) {
        const uint64_t left = end - at;
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(header.data()), std::streamsize(std::min<uint64_t>(left, header.size()))))
            return std::nullopt;
        // Too little for a header: part of one, or zeros some writers pad the file with.
        if (left < headerBytes)
            return std::any_of(header.begin(), header.begin() + ptrdiff_t(left), [](unsigned char b) { return b != 0; });
        const unsigned char* field = header.data() + (layout.sizeFirst ? 0 : layout.typeBytes);
        const uint64_t size = layout.littleEndian ? readLittleEndian(field, layout.sizeBytes)
                                                  : readBigEndian(field, layout.sizeBytes);
        uint64_t bytes = size + (layout.sizeCountsHeader ? 0 : headerBytes);
        if (layout.sizeFirst && size == 1)
            bytes = left >= 16 ? readBigEndian(header.data() + 8, 8) : left + 1;
        const bool toTheEnd = layout.sizeFirst ? size == 0 : size == ~uint64_t(0) >> (64 - 8 * layout.sizeBytes);
        if (toTheEnd)
            return false;
        if (bytes < headerBytes)
            return std::nullopt; // no box: nothing more to go by
        if (bytes > left)
            return true;
        at += bytes + (layout.padded ? size & 1 : 0);
    }
    return false;
}

// An EBML number: its length in its first byte's leading zeros. As an element's size, all ones
// leave it open; none when it is no number.
struct EbmlNumber {
    uint64_t value;
    int length;
    bool open;
};
std::optional<EbmlNumber> ebmlNumber(const unsigned char* bytes, size_t available, bool keepMarker)
{
    int length = 1;
    while (length <= 8 && !(bytes[0] & (0x80 >> (length - 1))))
        ++length;
    if (length > 8 || size_t(length) > available)
        return std::nullopt;
    uint64_t value = keepMarker ? bytes[0] : bytes[0] & (0xff >> length);
    for (int i = 1; i < length; ++i)
        value = value << 8 | bytes[i];
    const uint64_t ones = (uint64_t(1) << (7 * length)) - 1;
    return EbmlNumber{value, length, !keepMarker && value == ones};
}

// Whether a Matroska file's segment, or an element of it, runs past `end`: the segment states its
// size when the writer could seek back, and its elements theirs except a cluster written live.
std::optional<bool> matroskaRunsPast(std::ifstream& in, uint64_t end)
{
    constexpr uint64_t kSegment = 0x18538067;
    std::array<unsigned char, 12> header{};
    for (uint64_t at = 0; at < end;) {
        const uint64_t left = end - at;
        const size_t available = size_t(std::min<uint64_t>(left, header.size()));
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(header.data()), std::streamsize(available)))
            return std::nullopt;
        const auto id = ebmlNumber(header.data(), available, true);
        const auto size =
            id ? ebmlNumber(header.data() + id->length, available - size_t(id->length), false) : std::nullopt;
        if (!id || !size)
            return left < header.size() ? std::optional(true) : std::nullopt; // part of a header; or no element
        const uint64_t headerBytes = uint64_t(id->length + size->length);
        if (size->open) {
            if (id->value != kSegment)
                return false; // a cluster written live: nothing more to go by
            at += headerBytes; // a segment of open size: its elements tell
            continue;
        }
        if (size->value > left - headerBytes)
            return true;
        at += headerBytes + size->value;
    }
    return false;
}

} // namespace

std::optional<bool> ContainerEnd::cutShort(const std::string& path, std::string_view container)
{
    const std::optional<TagBounds> bounds = TagBounds::of(path);
    std::ifstream in(path, std::ios::binary);
    if (!bounds || !in)
        return std::nullopt;
    const uint64_t end = bounds->audioEnd;
    if (container == "ogg")
        return OggEnd::endsInsidePage(path);
    if (container == "mp3") {
        // Fewer bytes than the coder's tag counts, or a last frame its header says is longer.
        const std::optional<Mp3InfoTag> tag = Mp3InfoTag::read(path);
        if (tag && tag->streamCutShort() == true)
            return true;
        return Mp3LastFrame::runsPastEnd(path, end);
    }
    if (container.find("mp4") != std::string_view::npos)
        return runsPast(in, end, kMp4);
    if (container == "wav") {
        const std::optional<WavHeader::DataChunk> data = WavHeader::dataChunk(path);
        return data ? std::optional(data->start + data->bytes > end) : std::nullopt;
    }
    if (container == "aiff")
        return runsPast(in, end, kAiff);
    if (container == "avi")
        return runsPast(in, end, kRiff);
    if (container == "asf")
        return runsPast(in, end, kAsf);
    if (container == "matroska,webm")
        return matroskaRunsPast(in, end);
    if (container == "caf")
        return runsPast(in, end, kCaf);
    return std::nullopt;
}

std::optional<bool> ContainerEnd::cutShort(const std::string& path)
{
    std::array<char, 8> head{};
    if (!std::ifstream(path, std::ios::binary).read(head.data(), head.size()))
        return std::nullopt;
    const std::string_view type(head.data() + 4, 4), magic(head.data(), 4);
    for (const char* box : {"ftyp", "moov", "mdat", "free", "wide"})
        if (type == box)
            return cutShort(path, "mov,mp4,m4a,3gp,3g2,mj2");
    if (magic == "caff")
        return cutShort(path, "caf");
    if (magic == "FORM")
        return cutShort(path, "aiff");
    if (magic == "RIFF" || magic == "RF64")
        return cutShort(path, "wav");
    if (magic == "OggS")
        return cutShort(path, "ogg");
    if (magic == "\x1a\x45\xdf\xa3")
        return cutShort(path, "matroska,webm");
    return std::nullopt;
}

} // namespace sonvale::engine
