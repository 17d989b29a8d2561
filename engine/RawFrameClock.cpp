#include "engine/RawFrameClock.h"

#include <algorithm>
#include <cmath>

#include "engine/Mp3FrameHeader.h"

namespace sonvale::engine {
namespace {

constexpr int kAdtsHeaderBytes = 7;
constexpr int kAdtsFrameSamples = 1024;
// How far past where a packet should lie the reader may have skipped to find it, and how much of
// the packet identifies it there.
constexpr int64_t kLongestSkip = 256 * 1024;
constexpr int kSignatureBytes = 64;

} // namespace

std::optional<RawFrameClock::Frame> RawFrameClock::headerOf(const uint8_t* data, int size) const
{
    if (kind_ == Kind::Mp3) {
        if (size < int(Mp3FrameHeader::kBytes))
            return std::nullopt;
        const std::optional<Mp3FrameHeader> header = Mp3FrameHeader::at(data);
        if (!header)
            return std::nullopt;
        return Frame{header->fixed, int(header->length), header->samples};
    }
    // ADTS: a 12-bit sync word, the layer 0, then the profile, sample rate and channels, and the
    // frame's length in 13 bits.
    if (size < kAdtsHeaderBytes || data[0] != 0xff || (data[1] & 0xf6) != 0xf0)
        return std::nullopt;
    const uint32_t fixed = uint32_t(data[1]) << 16 | uint32_t(data[2] & 0xfd) << 8 | (data[3] & 0xc0);
    const int length = (data[3] & 0x03) << 11 | data[4] << 3 | data[5] >> 5;
    return Frame{fixed, length, kAdtsFrameSamples};
}

std::optional<int64_t> RawFrameClock::find(const uint8_t* data, int size, int64_t from, int64_t within)
{
    const int signature = std::min(size, kSignatureBytes);
    window_.resize(size_t(within + signature));
    file_.clear();
    file_.seekg(from);
    file_.read(window_.data(), std::streamsize(window_.size()));
    const auto end = window_.begin() + file_.gcount();
    const auto found = std::search(window_.begin(), end, data, data + signature,
                                   [](char a, uint8_t b) { return uint8_t(a) == b; });
    return found == end ? std::nullopt : std::optional(from + (found - window_.begin()));
}

int64_t RawFrameClock::skippedBefore(const uint8_t* data, int size, int64_t position)
{
    // Whatever lies before the first packet (tags, the coder's info frame) is not audio.
    if (!expectedAt_) {
        expectedAt_ = std::max<int64_t>(0, position) + size;
        return 0;
    }
    const int64_t from = *expectedAt_;
    const std::optional<int64_t> at = find(data, size, from, 0).has_value() ? std::optional(from)
                                                                             : find(data, size, from, kLongestSkip);
    expectedAt_ = at.value_or(from) + size;
    return at.value_or(from) - from;
}

int64_t RawFrameClock::framesIn(int64_t bytes) const
{
    if (intactFrames_ == 0)
        return 0;
    return std::llround(double(bytes) * double(intactFrames_) / double(intactBytes_));
}

int64_t RawFrameClock::stamp(const uint8_t* data, int size, int64_t position)
{
    damagedBytes_ += skippedBefore(data, size, position);
    const std::optional<Frame> frame = headerOf(data, size);
    if (!fixed_ && frame) {
        fixed_ = frame->fixed;
        samplesPerFrame_ = frame->samples;
    }
    const bool intact = frame && frame->fixed == fixed_ && frame->length == size;
    if (intact) {
        next_ += std::max<int64_t>(0, framesIn(damagedBytes_) - damagedPackets_) * samplesPerFrame_;
        damagedBytes_ = 0;
        damagedPackets_ = 0;
        intactBytes_ += size;
        ++intactFrames_;
    } else {
        // Part of a damaged stretch: counted once an intact frame ends it.
        damagedBytes_ += size;
        ++damagedPackets_;
    }
    const int64_t at = next_;
    next_ += samplesPerFrame_;
    return at;
}

} // namespace sonvale::engine
