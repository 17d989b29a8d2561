#include "engine/RawFrameClock.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/Mp3FrameHeader.h"

namespace sonvale::engine {
namespace {

constexpr int kAdtsHeaderBytes = 7;
constexpr int kAdtsFrameSamples = 1024;
// How far past where a packet should lie the reader may have skipped to find it, and how much of
// the packet identifies it there.
constexpr int64_t kLongestSkip = 256 * 1024;
constexpr int kSignatureBytes = 64;
// The file is read this much at a time: packets are looked for mostly in order.
constexpr int64_t kWindowBytes = 2 * kLongestSkip;
// Headers checked after a resumption: random bytes rarely chain as two frames.
constexpr int kLongestHeader = kAdtsHeaderBytes;
// Frames on each side of a damaged stretch whose mean length measures it: enough that a frame
// much longer than the rest moves the mean little, few enough to follow the music; and the few
// right at it, which measure it instead where they are alike (a silence, a constant rate) or far
// shorter or longer than the mean.
constexpr size_t kNearFrames = 256;
constexpr size_t kCloseFrames = 8;

} // namespace

std::optional<RawFrameClock::Frame> RawFrameClock::headerOf(const uint8_t* data, int64_t size) const
{
    if (kind_ == Kind::Mp3) {
        if (size < int64_t(Mp3FrameHeader::kBytes))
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

const uint8_t* RawFrameClock::bytesAt(int64_t at, int64_t count, int64_t& available)
{
    const int64_t windowEnd = windowStart_ + int64_t(window_.size());
    if (at < windowStart_ || at + count > windowEnd) {
        window_.resize(size_t(std::max(count, kWindowBytes)));
        file_.clear();
        file_.seekg(at);
        file_.read(reinterpret_cast<char*>(window_.data()), std::streamsize(window_.size()));
        window_.resize(size_t(std::max<std::streamsize>(0, file_.gcount())));
        windowStart_ = at;
    }
    available = std::clamp<int64_t>(windowStart_ + int64_t(window_.size()) - at, 0, count);
    return window_.data() + (at - windowStart_);
}

std::optional<RawFrameClock::Frame> RawFrameClock::streamFrameAt(int64_t at)
{
    int64_t available = 0;
    const uint8_t* bytes = bytesAt(at, kLongestHeader, available);
    const std::optional<Frame> frame = available > 0 && bytes[0] == 0xff ? headerOf(bytes, available) : std::nullopt;
    return frame && frame->fixed == fixed_ && frame->length > 0 ? frame : std::nullopt;
}

int64_t RawFrameClock::framesChained(int64_t from, int64_t to)
{
    int64_t frames = 0;
    for (; from < to; ++frames) {
        const std::optional<Frame> frame = streamFrameAt(from);
        if (!frame)
            return 0;
        from += frame->length;
    }
    return from == to ? frames : 0;
}

bool RawFrameClock::chainedFrameAt(int64_t at)
{
    int64_t available = 0;
    const uint8_t* bytes = bytesAt(at, kLongestHeader, available);
    const std::optional<Frame> frame = headerOf(bytes, available);
    if (!frame || frame->length <= 0)
        return false;
    bytes = bytesAt(at + frame->length, kLongestHeader, available);
    const std::optional<Frame> after = headerOf(bytes, available);
    return available == 0 || (after && after->fixed == frame->fixed);
}

bool RawFrameClock::followedAt(int64_t at)
{
    if (chainedFrameAt(at))
        return true;
    // Audio resumes after the damage when two chained frames lie somewhere past it.
    for (int64_t from = at + 1; from < at + kLongestSkip; ++from) {
        int64_t available = 0;
        const uint8_t* bytes = bytesAt(from, kLongestHeader, available);
        if (available == 0)
            return true;
        if (bytes[0] == 0xff && chainedFrameAt(from))
            return false;
    }
    return true;
}

std::optional<int64_t> RawFrameClock::find(const uint8_t* data, int size, int64_t from, int64_t within)
{
    const int signature = std::min(size, kSignatureBytes);
    int64_t available = 0;
    const uint8_t* bytes = bytesAt(from, within + signature, available);
    const uint8_t* found = std::search(bytes, bytes + available, data, data + signature);
    return found == bytes + available ? std::nullopt : std::optional(from + (found - bytes));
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

int64_t RawFrameClock::framesLost(int64_t resumesAt)
{
    if (damagedBytes_ == 0)
        return 0;
    // The intact frames on both sides, the nearest first on each.
    std::vector<int> before(nearLengths_.rbegin(), nearLengths_.rend()), after;
    for (int64_t at = resumesAt; after.size() < kNearFrames;) {
        const std::optional<Frame> frame = streamFrameAt(at);
        if (!frame)
            break;
        after.push_back(frame->length);
        at += frame->length;
    }
    const auto nearest = [&](size_t count) {
        std::vector<int> lengths(before.begin(), before.begin() + ptrdiff_t(std::min(count, before.size())));
        lengths.insert(lengths.end(), after.begin(), after.begin() + ptrdiff_t(std::min(count, after.size())));
        return lengths;
    };
    const std::vector<int> near = nearest(kNearFrames);
    std::vector<int> close = nearest(kCloseFrames);
    if (near.empty())
        return 0;
    const double mean = std::accumulate(near.begin(), near.end(), 0.0) / double(near.size());
    std::nth_element(close.begin(), close.begin() + ptrdiff_t(close.size() / 2), close.end());
    const double typical = close[close.size() / 2];
    // Where most frames at the stretch are alike (a silence, a constant rate), their own mean
    // measures it, a rare other one left out; elsewhere the mean of the many around it.
    double alikeBytes = 0;
    size_t alike = 0;
    for (const int frame : close)
        if (std::abs(frame - typical) * 64 <= typical) {
            alikeBytes += frame;
            ++alike;
        }
    const double length = alike * 4 >= close.size() * 3 ? alikeBytes / double(alike)
                          : typical < mean / 2 || typical > mean * 2 ? typical
                                                                      : mean;
    const auto [shortest, longest] = std::minmax_element(near.begin(), near.end());
    // The whole frames that start the stretch count one each where the header after is whole too,
    // and the last one where its length is like those around: damage that starts in its header
    // may have hit its length.
    int64_t at = resumesAt - damagedBytes_, frames = 0;
    while (const std::optional<Frame> frame = streamFrameAt(at)) {
        const bool followed = streamFrameAt(at + frame->length).has_value();
        if (at + frame->length > resumesAt || (!followed && (frame->length < *shortest || frame->length > *longest)))
            break;
        ++frames;
        at += frame->length;
        if (!followed)
            break;
    }
    // So do intact frames the reader lost in a packet it took from the damage, that chain to where
    // audio resumes.
    int64_t end = resumesAt;
    for (int64_t from = at; from < resumesAt && end == resumesAt; ++from)
        if (const int64_t chained = framesChained(from, resumesAt); chained > 0) {
            frames += chained;
            end = from;
        }
    return frames + std::llround(double(end - at) / length);
}

RawFrameClock::Stamp RawFrameClock::stamp(const uint8_t* data, int size, int64_t position)
{
    const bool first = !expectedAt_;
    damagedBytes_ += skippedBefore(data, size, position);
    const std::optional<Frame> frame = headerOf(data, size);
    // A stream may change its format on the way (an MP3 from stereo to mono): where the frames go on
    // in the new one.
    if (frame && (!fixed_ || (frame->fixed != *fixed_ && chainedFrameAt(*expectedAt_ - size)))) {
        fixed_ = frame->fixed;
        samplesPerFrame_ = frame->samples;
    }
    const bool intact = frame && frame->fixed == fixed_ && frame->length == size && (first || followedAt(*expectedAt_));
    if (intact) {
        next_ += std::max<int64_t>(0, framesLost(*expectedAt_ - size) - damagedPackets_) * samplesPerFrame_;
        damagedBytes_ = 0;
        damagedPackets_ = 0;
        nearLengths_.push_back(size);
        if (nearLengths_.size() > kNearFrames)
            nearLengths_.pop_front();
    } else {
        // Part of a damaged stretch: counted once an intact frame ends it.
        damagedBytes_ += size;
        ++damagedPackets_;
    }
    const int64_t at = next_;
    next_ += samplesPerFrame_;
    return {at, intact};
}

} // namespace sonvale::engine
