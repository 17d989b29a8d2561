#include "engine/Mp3LastFrame.h"

#include <cstdint>
#include <vector>

#include "engine/FileTail.h"
#include "engine/Mp3FrameHeader.h"

namespace sonvale::engine {
namespace {

// Several of the largest frames (MPEG-1 layer II at 384 kbps and 32 kHz: 1,729 bytes).
constexpr int64_t kTailBytes = 64 * 1024;
// Frames in a row that make a place a frame start rather than a chance match in other bytes.
constexpr int kFramesInARow = 3;

// Whether `count` frames of one stream follow each other from `at` on, within the bytes.
bool framesFollow(const std::vector<uint8_t>& bytes, size_t at, int count)
{
    std::optional<uint32_t> fixed;
    for (int i = 0; i < count; ++i) {
        if (at + Mp3FrameHeader::kBytes > bytes.size())
            return false;
        const std::optional<Mp3FrameHeader> header = Mp3FrameHeader::at(bytes.data() + at);
        if (!header || (fixed && header->fixed != *fixed))
            return false;
        fixed = header->fixed;
        at += header->length;
    }
    return true;
}

} // namespace

std::optional<bool> Mp3LastFrame::runsPastEnd(const std::string& path, uint64_t audioEnd)
{
    const std::optional<std::vector<uint8_t>> read = fileTail(path, kTailBytes, audioEnd);
    if (!read)
        return std::nullopt;
    const std::vector<uint8_t>& tail = *read;
    size_t at = 0;
    while (at < tail.size() && !framesFollow(tail, at, kFramesInARow))
        ++at;
    if (at == tail.size())
        return std::nullopt;
    // From frame to frame until the bytes end or stop being frames.
    while (at + Mp3FrameHeader::kBytes <= tail.size()) {
        const std::optional<Mp3FrameHeader> header = Mp3FrameHeader::at(tail.data() + at);
        if (!header)
            return false;
        if (at + header->length > tail.size())
            return true;
        at += header->length;
    }
    // A few bytes left: the start of a header the cut took the rest of, or not a frame at all.
    return at < tail.size() && tail[at] == 0xff;
}

} // namespace sonvale::engine
