#include "engine/Mp3InfoTag.h"

#include <array>
#include <cstring>
#include <fstream>

#include "engine/ByteOrder.h"
#include "engine/TagBounds.h"

namespace sonvale::engine {

std::optional<Mp3InfoTag> Mp3InfoTag::read(const std::string& path)
{
    const std::optional<TagBounds> bounds = TagBounds::of(path);
    std::ifstream in(path, std::ios::binary);
    if (!bounds || !in)
        return std::nullopt;
    const uint64_t offset = bounds->audioStart;
    // The frame header, the side information (at most 32 bytes), the tag's counts, table and
    // quality, and the coder's version and the fields up to its delay and padding.
    std::array<uint8_t, 4 + 32 + 120 + 24> frame{};
    in.seekg(std::streamoff(offset));
    if (!in.read(reinterpret_cast<char*>(frame.data()), frame.size()))
        return std::nullopt;
    const bool sync = frame[0] == 0xff && (frame[1] & 0xe0) == 0xe0;
    const bool layer3 = ((frame[1] >> 1) & 3) == 1;
    if (!sync || !layer3)
        return std::nullopt;
    const bool mpeg1 = ((frame[1] >> 3) & 3) == 3;
    const bool mono = (frame[3] >> 6) == 3;
    const size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const uint8_t* tag = frame.data() + 4 + sideInfo;
    if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0)
        return std::nullopt;

    Mp3InfoTag info;
    info.streamBytes_ = bounds->fileSize - offset;
    info.samplesPerFrame_ = mpeg1 ? 1152 : 576;
    const uint32_t flags = uint32_t(readBigEndian(tag + 4, 4));
    constexpr uint32_t kFramesField = 0x1, kBytesField = 0x2, kTableField = 0x4, kQualityField = 0x8;
    const uint8_t* field = tag + 8;
    if (flags & kFramesField) {
        info.frames_ = uint32_t(readBigEndian(field, 4));
        field += 4;
    }
    if (flags & kBytesField) {
        info.bytes_ = uint32_t(readBigEndian(field, 4));
        field += 4;
    }
    field += (flags & kTableField ? 100 : 0) + (flags & kQualityField ? 4 : 0);
    // The coders that write the extension name themselves in its first bytes; its delay and
    // padding are 12 bits each, 21 bytes on.
    const bool extension = std::memcmp(field, "LAME", 4) == 0 || std::memcmp(field, "Lavc", 4) == 0
                           || std::memcmp(field, "Lavf", 4) == 0;
    if (extension) {
        const uint32_t both = uint32_t(field[21]) << 16 | uint32_t(field[22]) << 8 | field[23];
        info.delay_ = int(both >> 12);
        info.padding_ = int(both & 0xfff);
    }
    return info;
}

std::optional<bool> Mp3InfoTag::streamCutShort() const
{
    if (!bytes_)
        return std::nullopt;
    return streamBytes_ < *bytes_;
}

std::optional<int64_t> Mp3InfoTag::lengthSamples() const
{
    if (!frames_ || !delay_ || !padding_)
        return std::nullopt;
    return int64_t(*frames_) * samplesPerFrame_ - *delay_ - *padding_;
}

} // namespace sonvale::engine
